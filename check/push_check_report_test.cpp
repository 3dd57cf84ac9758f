/*
 * Compares the push lines word for word for hand-built checks: addresses reached, failed and
 * refused, then a push file in three states.
 */
#include "check/push_check_report.h"

#include <gtest/gtest.h>

namespace pellow {
namespace {

using Lines = std::vector<std::string>;
using Kind = PushOutcome::Kind;

TEST(PushCheckReportTest, EachAddressIsNamedWithWhatReachingItShowed) {
  PushCheck check;
  // A default PushOutcome is worded as reached, so its kind starts as done. The empty kind in the
  // last row marks an address that no route takes; its missing outcome does not turn into "no
  // answer".
  check.addresses = {
      {"https://:***@ntfy.example/b", "ntfy or plain HTTP", PushOutcome{}},
      {"mqtt://u:***@h:1883/t", "MQTT",
       PushOutcome{Kind::kMayPass, "connecting: Connection refused"}},
      {"gopher://***@c/d", "", std::nullopt},
  };
  EXPECT_EQ(
      PushCheckLines(check),
      (Lines{"Push      https://:***@ntfy.example/b (ntfy or plain HTTP): reached (nothing sent)",
             "Push      mqtt://u:***@h:1883/t (MQTT): not reached: connecting: Connection refused",
             "Push      gopher://***@c/d: not an address pellow sends to (https://, http://, "
             "mqtt:// or mqtts://)"}));
  check.tested = true;
  check.outside = false;
  // Drops the refused address and leaves the two whose words depend on tested.
  check.addresses.resize(2);
  EXPECT_EQ(PushCheckLines(check),
            (Lines{"Push      https://:***@ntfy.example/b (ntfy or plain HTTP): test notice sent",
                   "Push      mqtt://u:***@h:1883/t (MQTT): test notice not sent: connecting: "
                   "Connection refused",
                   "Push      outside the hours nothing is sent (PELLOW_PUSH_OUTSIDE)"}));
  EXPECT_EQ(PushCheckLines(PushCheck{}), Lines{}) << "no pushes, no lines";
}

TEST(PushCheckReportTest, APushFileOthersMayReadIsNamedWithTheChmodThatFixesIt) {
  // The mode is printed back in octal, and error number 2 gets its words from the generic error
  // category. These checks have no addresses, so the file line stands alone, with no note about
  // the hours.
  const struct {
    int error_number;
    bool others_may_read;
    unsigned mode;
    const char* line;
  } cases[] = {
      {0, false, 0600, "Push file /home/bbs/push, read by its owner alone"},
      {0, true, 0644,
       "Push file /home/bbs/push: others may read it (mode 0644), and every token in it; chmod 600 "
       "/home/bbs/push"},
      {2, false, 0,
       "Push file /home/bbs/push: No such file or directory; its addresses are not "
       "pushed to"},
  };
  for (const auto& c : cases) {
    PushCheck check;
    check.file_path = "/home/bbs/push";
    check.file_error_number = c.error_number;
    check.file_others_may_read = c.others_may_read;
    check.file_mode = c.mode;
    EXPECT_EQ(PushCheckLines(check), Lines{c.line});
  }
}

}  // namespace
}  // namespace pellow
