// What the runs of one user share so that only one of them alerts at a time: a lock that the
// kernel gives back when its holder ends, however it ends, and the time the last alert ended.
// The Linux one is a file in the user's runtime folder (system/alert_lock_posix.h); the rules of
// what a run does on what it finds are in notifier/callers_gate.h. The notifier's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pellow {

/// What a run found when it looked at the lock.
struct AlertLockState {
  bool usable = true;               // false: no lock could be had (see `fault`)
  std::string fault;                // why not: the folder's or the file's fact
  bool held_by_other = false;       // another run holds it: its alert is under way
  std::optional<int> holder_pid;    // that run, or the one whose alert ended last
  std::optional<int64_t> ended_ns;  // when the last alert ended (CLOCK_MONOTONIC)
  uint64_t holder_terminal = 0;     // the terminal that run draws or drew on; 0 for none
  bool taken = false;               // this run holds it now
};

class AlertLock {
 public:
  virtual ~AlertLock() = default;
  /// Looks at the lock without taking it.
  virtual AlertLockState Look() = 0;
  /// Takes the lock if no other run holds it, and says what was found; once taken, it is held
  /// until MarkEnded or the run's end.
  virtual AlertLockState Take() = 0;
  /// Records that this run's alert has ended now, and gives the lock back.
  virtual void MarkEnded() = 0;
  /// Gives the lock back without recording an alert (a run that took it and then bowed out).
  virtual void Release() = 0;
  /// The system's monotonic clock that `ended_ns` is read on, in nanoseconds.
  virtual int64_t NowNs() = 0;
};

}  // namespace pellow
