#include "notifier/audio_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "testing/alert_choice_printer.h"
#include "testing/scripted_wall_clock.h"
#include "testing/step_error.h"
#include "testing/virtual_waiter.h"

namespace pellow {
namespace {

using testing::ScriptedWallClock;

ClockReading At(int hour, int minute, int second = 0, int hundredths = 0) {
  return ClockReading{hour, minute, second, hundredths};
}

std::string Text(const ClockReading& r) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", r.hour, r.minute, r.second, r.hundredths);
  return text;
}

struct AudioWindowTest : ::testing::Test {
  RunFlags flags;
  testing::VirtualWaiter waiter;
  BreakCheck check{flags, waiter};

  /// The choice with the clock showing `first`, then `second`.
  AlertChoice Choose(int32_t start_hour, int32_t end_hour, const std::string& mode,
                     ClockReading first, ClockReading second) {
    ScriptedWallClock clock({first, second});
    const AlertChoice choice = ChooseAlert({start_hour, end_hour, mode}, clock, check);
    EXPECT_EQ(clock.readings_taken(), 2u);
    return choice;
  }
  AlertChoice Choose(int32_t start_hour, int32_t end_hour, const std::string& mode,
                     ClockReading time) {
    return Choose(start_hour, end_hour, mode, time, time);
  }
};

TEST_F(AudioWindowTest, SpansOfHoursIncludeBothWholeHourBounds) {
  struct Case {
    int32_t start_hour;
    int32_t end_hour;
    ClockReading time;
    bool alert;
  };
  const Case cases[] = {
      {8, 22, At(0, 0), false},
      {8, 22, At(7, 59, 59, 99), false},
      {8, 22, At(8, 0), true},
      {8, 22, At(22, 0), true},
      {8, 22, At(22, 0, 0, 1), false},
      {8, 22, At(23, 59, 59, 99), false},
      // Past midnight: 22 to 6 of the next morning.
      {22, 6, At(21, 59, 59, 99), false},
      {22, 6, At(22, 0), true},
      {22, 6, At(23, 30), true},
      {22, 6, At(23, 59, 59, 99), true},
      {22, 6, At(0, 0), true},
      {22, 6, At(3, 0), true},
      {22, 6, At(6, 0), true},
      {22, 6, At(6, 0, 0, 1), false},
      {22, 6, At(12, 0), false},
      {0, 24, At(0, 0), true},
      {0, 24, At(23, 59, 59, 99), true},
      {0, 23, At(23, 0), true},
      {0, 23, At(23, 0, 0, 1), false},
      // Equal hours: only the whole hour itself, not a midnight window.
      {7, 7, At(7, 0), true},
      {7, 7, At(6, 59, 59, 99), false},
      {7, 7, At(7, 0, 0, 1), false},
      // An end past 23 that is not below the start does not reach past midnight.
      {10, 30, At(9, 59, 59, 99), false},
      {10, 30, At(10, 0), true},
      {10, 30, At(23, 59, 59, 99), true},
      {10, 30, At(0, 0), false},
      {10, 30, At(3, 0), false},
      // 22 to -5 becomes 22 to 19: empty. 25 to 30 lies beyond the day.
      {22, -5, At(22, 0), false},
      {22, -5, At(23, 59, 59, 99), false},
      {22, -5, At(0, 0), false},
      {22, -5, At(12, 0), false},
      {25, 30, At(0, 0), false},
      {25, 30, At(23, 59, 59, 99), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Choose(c.start_hour, c.end_hour, "F", c.time),
              c.alert ? AlertChoice::FullAlert : AlertChoice::AudioDisabled)
        << c.start_hour << " to " << c.end_hour << " at " << Text(c.time);
  }
}

TEST_F(AudioWindowTest, LowerBoundOnTheFirstReadingUpperOnTheSecond) {
  struct Case {
    int32_t start_hour;
    int32_t end_hour;
    ClockReading first;
    ClockReading second;
    AlertChoice expected;
  };
  const Case cases[] = {
      {8, 22, At(22, 0), At(22, 0, 0, 5), AlertChoice::AudioDisabled},
      {8, 22, At(7, 59, 59, 99), At(8, 0), AlertChoice::AudioDisabled},
      {8, 22, At(8, 0), At(7, 59, 59, 99), AlertChoice::FullAlert},
      {22, 6, At(23, 59, 59, 99), At(0, 0), AlertChoice::FullAlert},
      {22, 6, At(6, 0), At(6, 0, 0, 1), AlertChoice::AudioDisabled},
  };
  for (const Case& c : cases) {
    const AlertChoice choice = Choose(c.start_hour, c.end_hour, "F", c.first, c.second);
    EXPECT_EQ(choice, c.expected) << c.start_hour << " to " << c.end_hour << " at " << Text(c.first)
                                  << " then " << Text(c.second) << ": " << AlertChoiceName(choice);
  }
}

TEST_F(AudioWindowTest, OnlyExactlyOneCapitalOrSmallSGivesTheShortAlert) {
  struct Case {
    std::string mode;
    AlertChoice expected;
  };
  const Case cases[] = {
      {"S", AlertChoice::ShortAlert},    {"s", AlertChoice::ShortAlert},
      {"", AlertChoice::FullAlert},      {"x", AlertChoice::FullAlert},
      {"SS", AlertChoice::FullAlert},    {"ss", AlertChoice::FullAlert},
      {"S ", AlertChoice::FullAlert},    {" S", AlertChoice::FullAlert},
      {"SHORT", AlertChoice::FullAlert}, {std::string("S\0", 2), AlertChoice::FullAlert},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Choose(8, 22, c.mode, At(12, 0)), c.expected) << "mode \"" << c.mode << "\"";
  }
  EXPECT_EQ(Choose(8, 22, "S", At(23, 0)), AlertChoice::AudioDisabled) << "outside the span";
}

int ErrorOf(const NotifierConfig& config, WallClock& clock, BreakCheck& check) {
  return testing::ErrorNumberOf([&] { ChooseAlert(config, clock, check); });
}

TEST_F(AudioWindowTest, RaisingTheEndHourPast32BitsIsAnOverflowBeforeTheClockIsRead) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  ScriptedWallClock clock({At(12, 0)});
  EXPECT_EQ(ErrorOf({kMax, kMax - 23, "F"}, clock, check), 6);
  EXPECT_EQ(ErrorOf({kMax, kMax - 1, "F"}, clock, check), 6);
  EXPECT_EQ(clock.readings_taken(), 0u);
  // The largest end hour that can still be raised: a window, if one that is never open.
  EXPECT_EQ(ErrorOf({kMax, kMax - 24, "F"}, clock, check), 0);
  EXPECT_EQ(Choose(kMax, kMax - 24, "F", At(12, 0)), AlertChoice::AudioDisabled);
}

// Logs the break checks (each begins by collecting input) and the clock readings in one order.
struct LoggingWaiter : testing::VirtualWaiter {
  std::vector<std::string>* log;
  void Collect() override {
    log->push_back("check");
    VirtualWaiter::Collect();
  }
};
struct LoggingClock : WallClock {
  std::vector<std::string>* log;
  ClockReading reading;
  ClockReading TimeOfDay() override {
    log->push_back("clock");
    return reading;
  }
};

TEST(AudioWindowBreakChecks, BeforeTheSpanTheWindowTestAndTheChoiceOfAlert) {
  std::vector<std::string> log;
  RunFlags flags;
  LoggingWaiter waiter;
  waiter.log = &log;
  BreakCheck check{flags, waiter};
  LoggingClock clock;
  clock.log = &log;

  clock.reading = At(12, 0);
  EXPECT_EQ(ChooseAlert({8, 22, "S"}, clock, check), AlertChoice::ShortAlert);
  EXPECT_EQ(log, (std::vector<std::string>{"check", "check", "clock", "clock", "check"}));

  // Outside the span there is no choice between the alerts to make.
  log.clear();
  clock.reading = At(23, 0);
  EXPECT_EQ(ChooseAlert({8, 22, "S"}, clock, check), AlertChoice::AudioDisabled);
  EXPECT_EQ(log, (std::vector<std::string>{"check", "check", "clock", "clock"}));

  // A pending break is taken before the span is looked at, even one that would overflow.
  log.clear();
  flags.break_requested = true;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  EXPECT_THROW(ChooseAlert({kMax, kMax - 1, "F"}, clock, check), UserBreak);
  EXPECT_EQ(log, (std::vector<std::string>{"check"}));
}

// Every hundredth of the day: the current hour is exactly H at H:00:00.00 and below it at every
// earlier time, and the time of day grows with every hundredth. This is what the single-precision
// time of day must hold for the whole-hour bounds to be exact.
TEST(AudioWindowHours, WholeHoursAreExactAtEveryHundredthOfTheDay) {
  struct SetClock : WallClock {
    ClockReading reading;
    ClockReading TimeOfDay() override { return reading; }
  } clock;
  float previous_seconds = -1.0f;
  int failures = 0;
  for (int hour = 0; hour < 24; ++hour) {
    for (int minute = 0; minute < 60; ++minute) {
      for (int second = 0; second < 60; ++second) {
        for (int hundredths = 0; hundredths < 100; ++hundredths) {
          clock.reading = At(hour, minute, second, hundredths);
          const float seconds = SecondsSinceMidnight(clock);
          const double current_hour = HourOfDay(seconds);
          const bool whole_hour = minute == 0 && second == 0 && hundredths == 0;
          const bool ok = seconds > previous_seconds && current_hour < hour + 1 &&
                          (whole_hour ? current_hour == hour : current_hour > hour);
          if (!ok && ++failures <= 5) {
            ADD_FAILURE() << Text(clock.reading) << ": " << seconds << " s, hour " << current_hour;
          }
          previous_seconds = seconds;
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(AudioWindowHours, TimeOfDayFromTheClockFields) {
  ScriptedWallClock clock({At(9, 30), At(0, 0, 0, 50), At(23, 59, 59, 99)});
  EXPECT_EQ(HourOfDay(SecondsSinceMidnight(clock)), 9.5);
  EXPECT_EQ(SecondsSinceMidnight(clock), 0.5f);
  EXPECT_NEAR(SecondsSinceMidnight(clock), 86399.99, 0.005);
}

}  // namespace
}  // namespace pellow
