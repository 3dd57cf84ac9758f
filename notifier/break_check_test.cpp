/*
 * Drives the break check through keys and directly set flags on a virtual clock, so that holds of
 * several seconds need no real waiting. Keys reach the check only through the request flags that
 * the watcher sets, and each test then calls the check to see which requests it takes. Events
 * planned with the waiter fire while a hold is waiting, which is how a test ends a hold from
 * inside a single call.
 */
#include "notifier/break_check.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "notifier/keyboard_watcher.h"
#include "testing/virtual_waiter.h"

namespace pellow {
namespace {

class RecordingEcho : public EchoSwitch {
 public:
  void SetPrinterEcho(bool on) override { switches.push_back(on); }
  std::vector<bool> switches;
};

// The check and the watcher share one RunFlags, so it must be declared before both, as must the
// waiter and the echo before the check.
struct BreakCheckTest : ::testing::Test {
  RunFlags flags;
  testing::VirtualWaiter waiter;
  RecordingEcho echo;
  BreakCheck check{flags, waiter, &echo};
  KeyboardWatcher watcher{flags};

  void Type(uint8_t key) { watcher.OnKey(key); }
};

TEST_F(BreakCheckTest, QuietWithoutRequests) {
  check();
  EXPECT_EQ(waiter.waits(), 0);
  EXPECT_FALSE(flags.break_taken);
}

TEST_F(BreakCheckTest, TwoBreakKeysBetweenChecksCountAsOne) {
  Type(kBreakKey);
  Type(kBreakKey);
  EXPECT_THROW(check(), UserBreak);
  // The first check cleared the flag as it threw, so nothing is left for this one.
  EXPECT_NO_THROW(check());
}

TEST_F(BreakCheckTest, PrinterEchoKeySwitchesAtTheNextCheck) {
  Type(kPrinterEchoKey);
  Type(kPrinterEchoKey);  // one switch, not two
  EXPECT_TRUE(echo.switches.empty());
  // The check inverts the recorded state, so this one switches echo on and the next switches it
  // off.
  check();
  Type(kPrinterEchoKey);
  check();
  EXPECT_EQ(echo.switches, (std::vector<bool>{true, false}));
  EXPECT_FALSE(flags.printer_echo);
}

TEST_F(BreakCheckTest, HoldWaitsUntilTheNextKeyWhichDoesNothingElse) {
  Type(kHoldKey);
  const int64_t start = waiter.NowNs();
  waiter.At(start + 5'000'000'000, [&] { Type(kPrinterEchoKey); });
  check();
  EXPECT_EQ(waiter.NowNs(), start + 5'000'000'000);
  EXPECT_FALSE(flags.held);
  // A second check is needed because an echo request left over from the ending key would only show
  // here.
  check();
  EXPECT_TRUE(echo.switches.empty()) << "the key that ended the hold was taken as Ctrl-P";
}

TEST_F(BreakCheckTest, BreakDuringHoldOnlyEndsTheHold) {
  Type(kHoldKey);
  waiter.At(waiter.NowNs() + 1'000'000'000, [&] { Type(kBreakKey); });
  EXPECT_NO_THROW(check());
  waiter.At(waiter.NowNs() + 1'000'000'000, [&] { flags.break_requested = true; });  // SIGINT
  Type(kHoldKey);
  EXPECT_NO_THROW(check());
  // Had the hold left the break pending, this check would throw it.
  EXPECT_NO_THROW(check());
}

TEST_F(BreakCheckTest, TerminatingSignalEndsEvenAHold) {
  Type(kHoldKey);
  waiter.At(waiter.NowNs() + 1'000'000'000, [&] { flags.end_requested = true; });
  EXPECT_THROW(check(), EndRequested);
}

TEST_F(BreakCheckTest, AHangUpOrAStillClockFailsOneStepWithError57ThenEndsTheRun) {
  const struct {
    std::atomic<bool> RunFlags::*raised;
    FailureFact fact;
  } cases[] = {
      {&RunFlags::hung_up, FailureFact::kTerminalHungUp},
      {&RunFlags::clock_stood_still, FailureFact::kClockStoodStill},
  };
  for (const auto& c : cases) {
    for (const bool in_hold : {false, true}) {
      SCOPED_TRACE(static_cast<int>(c.fact));
      RunFlags raised;
      BreakCheck raised_check(raised, waiter);
      // Both flags go up together to pin the order inside the check: the failure is looked at
      // before the end request, or it would never be reported.
      const auto raise = [&] { (raised.*c.raised) = raised.end_requested = true; };
      if (in_hold) {
        raised.hold_requested = true;
        waiter.At(waiter.NowNs() + 1'000'000'000, raise);
      } else {
        raise();
      }
      try {
        raised_check();
        ADD_FAILURE() << "not taken; in a hold: " << in_hold;
      } catch (const NotifierError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::kDeviceIoError) << in_hold;
        EXPECT_EQ(error.fact(), c.fact) << in_hold;
      }
      // Taken once: the trap's own check then ends the run quietly.
      EXPECT_THROW(raised_check(), EndRequested) << in_hold;
    }
  }
}

TEST_F(BreakCheckTest, WatcherLeavesOtherKeysAlone) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int key = 0; key < 256; ++key) {
    const bool used = watcher.OnKey(static_cast<uint8_t>(key));
    const bool expected = key == kBreakKey || key == kHoldKey || key == kPrinterEchoKey;
    EXPECT_EQ(used, expected) << "key " << key;
  }
}

}  // namespace
}  // namespace pellow
