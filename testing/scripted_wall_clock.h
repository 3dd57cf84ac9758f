// A wall clock for tests that hands out scripted times of day, so that a test chooses the hour a
// run sees and how the time moves between two readings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/system_services.h"

namespace pellow::testing {

/// Returns the scripted readings in turn (the last one again when they run out).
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

}  // namespace pellow::testing
