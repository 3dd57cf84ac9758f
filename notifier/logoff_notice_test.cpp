/*
 * Covers the notice from the decision to send it, through its wording, to the log line a failed
 * delivery leaves. The first two tests call the plain functions directly; the last runs
 * LogoffAnnouncer against a recording desktop, a scripted clock and a recording log, so no session
 * bus is needed.
 */
#include "notifier/logoff_notice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "testing/recording_failure_log.h"
#include "testing/recording_desktop.h"
#include "testing/scripted_wall_clock.h"

namespace pellow {
namespace {

// A terminal wins over the setting, even "1". Off words match in any letter case but only whole:
// "0 " with its space and "nope" leave the notice on.
TEST(LogoffNoticeTest, OnlyARunWhoseScreenIsNotATerminalSendsIt) {
  const struct {
    bool screen_is_terminal;
    const char* setting;
    bool wanted;
  } cases[] = {
      {true, nullptr, false},  {true, "1", false},   {false, nullptr, true},
      {false, "", true},       {false, "1", true},   {false, "yes", true},
      {false, "0", false},     {false, "no", false}, {false, "OFF", false},
      {false, "False", false}, {false, "0 ", true},  {false, "nope", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogoffNoticeWanted(c.screen_is_terminal, c.setting), c.wanted)
        << "terminal " << c.screen_is_terminal << ", PELLOW_NOTIFY "
        << (c.setting ? c.setting : "unset");
  }
}

TEST(LogoffNoticeTest, SaysTheLogOffAndTheTimeAndWhenTheChimesAreOff) {
  // The readings show that hours and minutes are padded to two digits, 0 and 5 giving "00:05", and
  // that seconds are dropped, 21:30:59 staying "21:30".
  const struct {
    AlertChoice choice;
    ClockReading time;
    const char* body;
  } cases[] = {
      {AlertChoice::FullAlert, {21, 30, 59, 99}, "The last caller has logged off. (21:30)"},
      {AlertChoice::ShortAlert, {0, 5, 0, 0}, "The last caller has logged off. (00:05)"},
      {AlertChoice::AudioDisabled,
       {6, 10, 0, 0},
       "The last caller has logged off. (06:10)\nThe chimes are off at this hour."},
  };
  for (const auto& c : cases) {
    const DesktopNotice notice = LogoffNotice(c.choice, c.time);
    EXPECT_EQ(notice.summary, "pellow");
    EXPECT_EQ(notice.body, c.body);
    EXPECT_EQ(notice.urgency, NoticeUrgency::kLow);
    EXPECT_TRUE(notice.silent) << "the daemon's own sound would play over the chimes";
  }
}

TEST(LogoffNoticeTest, OnlyANoticeThatCouldNotGoOutLeavesALine) {
  using Outcome = NoticeDelivery::Outcome;
  // The three outcomes, with failure split in two: a timeout is worded with the bound of 300 ms,
  // another error with the system's text for its number.
  const struct {
    NoticeDelivery delivery;
    std::vector<std::string> lines;
  } cases[] = {
      {{Outcome::kSent, "unix:path=/run/user/1000/bus", 0, 300}, {}},
      {{Outcome::kNoBus, "", 0, 300}, {}},
      {{Outcome::kFailed, "unix:path=/run/user/1000/bus", ECONNREFUSED, 300},
       {"desktop notice: session bus unix:path=/run/user/1000/bus: Connection refused"}},
      {{Outcome::kFailed, "unix:path=/run/user/1000/bus", ETIMEDOUT, 300},
       {"desktop notice: session bus unix:path=/run/user/1000/bus: no answer within 300 ms"}},
  };
  for (const auto& c : cases) {
    testing::RecordingDesktop desktop;
    // The desktop double is given the delivery to report, so each row reaches its outcome without
    // a real failure.
    desktop.answer = c.delivery;
    testing::ScriptedWallClock clock{{{23, 59, 0, 0}}};
    testing::RecordingFailureLog log;
    LogoffAnnouncer(desktop, clock, log).Announce(AlertChoice::FullAlert);
    // An ASSERT, not an EXPECT, because the next line reads sent[0]. The notice is sent once even
    // in the rows that fail: there is no second try.
    ASSERT_EQ(desktop.sent.size(), 1u);
    EXPECT_EQ(desktop.sent[0].body, "The last caller has logged off. (23:59)");
    EXPECT_EQ(log.lines, c.lines) << "error " << c.delivery.error_number;
  }
}

}  // namespace
}  // namespace pellow
