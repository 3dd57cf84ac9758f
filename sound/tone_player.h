// The tone service's timeline made audible through a sound device (base/sound_device.h).
//
// A sound thread of its own does all the work: it opens the device in the background from
// construction and runs the feeder (sound/tone_feeder.h), which renders the timeline and feeds
// the device in step with the clock. A run's start waits for the device to be heard: a sound
// server takes tens of milliseconds to connect and start a stream, a sink to resume, so the
// run's tick 0 is put where the device's first frame is heard, and the first tone is heard
// whole. That wait is bounded (kReadyLimit, longer across a network); past it, or without a device,
// the run goes on and the sound joins it where it can, or stays silent: the run's timing never
// depends on a device that does not answer.
//
// Threads: Start, Append and Silence are called on the notifier's thread. Append and Silence only
// leave their request in `requests_` under `mutex_`, for a moment, and wake the sound thread;
// Start does the same and then waits, at most its ready limit, for the sound thread to say where
// the run's tick 0 lies. None of them calls into the device. The notifier's thread waits for the
// sound thread (Start, Shutdown) through the ThreadWake it is given (base/thread_wake.h): bounded
// in real time whatever the clock reads, and cut short by a signal that ends or breaks the run. The
// sound thread owns everything else. Silence drops what the device has queued (never drains it), so
// the sound stops within a few milliseconds. TakeFailure and Shutdown may be called from any
// thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/sound_device.h"
#include "base/thread_annotations.h"
#include "base/thread_wake.h"
#include "base/tone_sink.h"
#include "sound/sound_thread_sleep.h"
#include "sound/tone_feeder.h"

namespace pellow {

class TonePlayer : public ToneSink {
 public:
  /// The longest a run's start waits for the device to be heard.
  static constexpr std::chrono::milliseconds kReadyLimit{250};
  /// The same for a sound server named for the run, which may lie across a network: its
  /// connection and its stream take a few round trips to open and start (about 450 ms where each
  /// way takes 50 ms).
  static constexpr std::chrono::milliseconds kNetworkReadyLimit{1000};

  /// Starts the sound thread, which opens the device with `open`; returns at once. `now_ns`
  /// reads the monotonic clock the tone service runs on; a run's start waits at most
  /// `ready_limit` for the device, through `wake`, and the sound thread sleeps on that clock
  /// through `sleep` (both must outlive the player; without them, waits on the steady clock that
  /// no signal cuts short).
  TonePlayer(SoundDeviceOpener open, std::function<int64_t()> now_ns,
             std::chrono::milliseconds ready_limit = kReadyLimit, ThreadWake* wake = nullptr,
             SoundThreadSleep* sleep = nullptr);
  /// Cuts whatever sounds, closes the device and joins the sound thread (unless Shutdown did).
  ~TonePlayer() override;
  /// Cuts whatever sounds, closes the device and joins the sound thread, waiting at most
  /// `limit`. False when the thread is still inside the sound system (a server that accepted the
  /// connection and never answers), or a signal cut the wait short: then the player must be left
  /// alive until the process ends.
  bool Shutdown(std::chrono::milliseconds limit);
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  /// Waits, at most the ready limit, until the device is heard; returns the run's tick 0, which
  /// lies at most the ready limit after `now_ns` whatever the device reports.
  int64_t Start(int64_t now_ns) override;
  void Append(const ScheduledTone& tone) override;
  void EndAt(int64_t end_tick) override;
  /// Cuts the sound at once: the timeline ends at `now_ns`, and the device drops what it holds.
  void Silence(int64_t now_ns) override;
  /// Why a run could not sound, once: the device did not open or failed while playing; nullopt
  /// when every run could. Call it after Shutdown to see every run's.
  std::optional<SoundFailure> TakeFailure();

 private:
  void RunSoundThread();
  void FeedUntilQuit();
  /// Waits through wake_notifier_, with mutex_ let go meanwhile, until `done` holds, `limit` has
  /// passed or a signal cuts it short; whether `done` holds.
  template <typename Done>
  bool AwaitNotified(std::chrono::milliseconds limit, Done done) REQUIRES(mutex_);

  SoundDeviceOpener open_;
  std::function<int64_t()> now_ns_;
  std::chrono::milliseconds ready_limit_;
  std::unique_ptr<ThreadWake> own_wake_;         // where none is given
  ThreadWake* wake_notifier_;                    // the notifier's thread's waits for this thread
  std::unique_ptr<SoundThreadSleep> own_sleep_;  // where none is given
  SoundThreadSleep* sleep_;                      // the sound thread's sleeps
  Mutex mutex_;
  std::condition_variable_any wake_;  // the sound thread's: a request has come
  FeedRequests requests_ GUARDED_BY(mutex_);
  bool run_open_ GUARDED_BY(mutex_) = false;  // tones count from a Start until a Silence
  uint64_t run_ GUARDED_BY(mutex_) = 0;       // counts the Starts
  int64_t start_ns_ GUARDED_BY(mutex_) = 0;   // when the newest Start came
  // The current run's tick 0 once the sound thread or a Start that waited long enough has set it.
  std::optional<int64_t> origin_ns_ GUARDED_BY(mutex_);
  std::optional<SoundFailure> failure_ GUARDED_BY(mutex_);  // see TakeFailure
  bool finished_ GUARDED_BY(mutex_) = false;  // the sound thread has closed the device
  std::condition_variable_any finished_wake_;
  std::thread thread_;  // last, so that it starts once everything above exists
};

}  // namespace pellow
