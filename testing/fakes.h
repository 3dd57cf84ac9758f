// Shared test doubles: a virtual monotonic clock that advances only when the code under test
// waits, an in-memory byte source, a wall clock that hands out scripted readings, and a tone
// sink that records what the tone service told it. Whole alerts run on them in microseconds.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/run_events.h"
#include "base/system_services.h"
#include "base/tone_sink.h"

namespace pellow::testing {

/// A monotonic clock that stands still until the code under test waits: WaitUntil jumps to the
/// deadline (or to the next scripted event, if that comes first) and runs the events due.
class VirtualWaiter : public EventWaiter {
 public:
  int64_t NowNs() override { return now_ns_; }
  void Collect() override { RunDueEvents(); }
  void WaitUntil(int64_t deadline_ns) override {
    ++waits_;
    int64_t next = deadline_ns;
    if (!events_.empty() && events_.begin()->first < next) next = events_.begin()->first;
    if (next == INT64_MAX) {
      stalled_ = true;  // nothing would ever wake this wait
      throw EndRequested{};
    }
    if (next > now_ns_) now_ns_ = next;
    RunDueEvents();
  }

  /// Runs `event` (for instance: raise a flag, as a keystroke would) once the clock reaches `at_ns`.
  void At(int64_t at_ns, std::function<void()> event) { events_.emplace(at_ns, std::move(event)); }
  void Advance(int64_t by_ns) { now_ns_ += by_ns; }
  int waits() const { return waits_; }
  /// True when the code waited with no deadline and no event to come: a hang in real life.
  bool stalled() const { return stalled_; }

 private:
  void RunDueEvents() {
    while (!events_.empty() && events_.begin()->first <= now_ns_) {
      auto event = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      event();
    }
  }

  int64_t now_ns_ = 1'000'000'000;
  int waits_ = 0;
  bool stalled_ = false;
  std::multimap<int64_t, std::function<void()>> events_;
};

/// Bytes from memory, handed out in blocks of at most `max_block` (to show block boundaries).
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string bytes, size_t max_block = SIZE_MAX)
      : bytes_(std::move(bytes)), max_block_(max_block) {}
  size_t ReadBlock(uint8_t* buffer, size_t capacity) override {
    ++reads_;
    size_t n = std::min({capacity, max_block_, bytes_.size() - offset_});
    std::memcpy(buffer, bytes_.data() + offset_, n);
    offset_ += n;
    return n;
  }
  int reads() const { return reads_; }

 private:
  std::string bytes_;
  size_t max_block_;
  size_t offset_ = 0;
  int reads_ = 0;
};

/// A wall clock that returns the scripted readings in turn (the last one again when they run out).
class ScriptedWallClock : public WallClock {
 public:
  explicit ScriptedWallClock(std::vector<ClockReading> readings) : readings_(std::move(readings)) {}
  ClockReading TimeOfDay() override {
    const ClockReading r = readings_[std::min(next_, readings_.size() - 1)];
    ++next_;
    return r;
  }
  size_t readings_taken() const { return next_; }

 private:
  std::vector<ClockReading> readings_;
  size_t next_ = 0;
};

/// Records what the tone service told its sink.
class RecordingToneSink : public ToneSink {
 public:
  struct Run {
    int64_t origin_ns;
    std::vector<ScheduledTone> tones;
    int64_t silenced_at_ns = -1;  // -1: never silenced while this run lasted
  };
  /// Tick 0 is `now_ns`, plus `start_delay_ns` when a test sets it (a device getting ready).
  int64_t Start(int64_t now_ns) override {
    runs.push_back(Run{now_ns + start_delay_ns, {}, -1});
    return runs.back().origin_ns;
  }
  void Append(const ScheduledTone& tone) override { runs.back().tones.push_back(tone); }
  void Silence(int64_t now_ns) override {
    ++silences;
    if (!runs.empty() && runs.back().silenced_at_ns < 0) runs.back().silenced_at_ns = now_ns;
  }

  std::vector<Run> runs;
  int silences = 0;
  int64_t start_delay_ns = 0;
};

}  // namespace pellow::testing

// The configuration file from memory.
#include <memory>
#include <optional>

#include "base/error.h"

namespace pellow::testing {

/// Opens a byte string as pellow.cfg (handed out in blocks of at most `max_block`), or fails the
/// open with a chosen error; tells how often it opened and whether a file it opened is still open.
class MemoryConfigFileOpener : public ConfigFileOpener {
 public:
  explicit MemoryConfigFileOpener(std::string bytes, size_t max_block = SIZE_MAX)
      : bytes_(std::move(bytes)), max_block_(max_block) {}
  static MemoryConfigFileOpener Failing(ErrorNumber error) {
    MemoryConfigFileOpener opener("");
    opener.open_error_ = error;
    return opener;
  }

  std::unique_ptr<ByteSource> OpenConfigFile() override {
    ++opens_;
    if (open_error_) RaiseError(*open_error_);
    return std::make_unique<File>(*this);
  }

  int opens() const { return opens_; }
  int open_files() const { return open_files_; }
  /// Bytes handed out by the files opened so far.
  size_t bytes_read() const { return bytes_read_; }

 private:
  class File : public ByteSource {
   public:
    explicit File(MemoryConfigFileOpener& opener)
        : opener_(opener), bytes_(opener.bytes_, opener.max_block_) {
      ++opener_.open_files_;
    }
    ~File() override { --opener_.open_files_; }
    size_t ReadBlock(uint8_t* buffer, size_t capacity) override {
      const size_t count = bytes_.ReadBlock(buffer, capacity);
      opener_.bytes_read_ += count;
      return count;
    }

   private:
    MemoryConfigFileOpener& opener_;
    MemoryByteSource bytes_;
  };

  std::string bytes_;
  size_t max_block_;
  std::optional<ErrorNumber> open_error_;
  int opens_ = 0;
  int open_files_ = 0;
  size_t bytes_read_ = 0;
};

}  // namespace pellow::testing

// The terminal and the failure log as the orderly end and the error trap meet them.
#include <string>
#include <string_view>
#include <vector>

namespace pellow::testing {

/// Tells whether standard input and output are the terminal, and counts the prompt's calls.
class FakeTerminalServices : public TerminalServices {
 public:
  bool InputAndOutputAreTerminal() override { return is_terminal; }
  void DiscardTypedAhead() override { ++discards; }
  void AwaitAnswerKey() override { ++answers_awaited; }

  bool is_terminal = true;
  int discards = 0;
  int answers_awaited = 0;
};

/// Keeps every recorded line, in order.
class RecordingFailureLog : public FailureLog {
 public:
  void Record(std::string_view line) noexcept override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

}  // namespace pellow::testing
