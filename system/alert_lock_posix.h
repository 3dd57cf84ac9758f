// The lock that lets one run of a user alert at a time, on Linux: a file in the user's runtime
// folder ($XDG_RUNTIME_DIR where it is a folder of the user's own, which a run without it takes
// from /run/user/<uid>), else in a folder of the user's own under the temporary folder
// ($TMPDIR or /tmp), pellow-<uid>, made with mode 0700; a folder of that name that another user
// made first is never used. The run holding the alert holds a write lock on the file
// (fcntl), which the kernel gives back when the run ends in any way; the file names the run that
// took it last, the terminal it draws on, and when its alert ended (CLOCK_MONOTONIC), once it
// has.
// The notifier's thread only.
#pragma once

#include <optional>
#include <string>

#include "base/alert_lock.h"

namespace pellow {

/// The lock file's name in its folder.
inline constexpr char kAlertLockFileName[] = "pellow-alert.lock";

/// The folder the lock lives in for the run's user, or why there is none (`fault`).
std::optional<std::string> AlertLockFolder(std::string* fault);

class PosixAlertLock : public AlertLock {
 public:
  /// Opens (or makes) the lock file in AlertLockFolder; a lock that cannot be had says so in
  /// every state it gives.
  PosixAlertLock();
  ~PosixAlertLock() override;
  PosixAlertLock(const PosixAlertLock&) = delete;
  PosixAlertLock& operator=(const PosixAlertLock&) = delete;

  AlertLockState Look() override;
  AlertLockState Take() override;
  void MarkEnded() override;
  void Release() override;
  int64_t NowNs() override;

 private:
  /// The file's record of the last alert's end, and the holder the kernel names.
  AlertLockState Read(bool taken);
  /// Writes the record of this run: its alert under way (`ended_ns` 0) or ended.
  void Write(int64_t ended_ns);

  int fd_ = -1;
  std::string fault_;
  bool taken_ = false;
};

}  // namespace pellow
