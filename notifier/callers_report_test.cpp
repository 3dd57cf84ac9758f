#include "notifier/callers_report.h"

#include <gtest/gtest.h>

#include "testing/source_looks.h"

namespace pellow {
namespace {

using testing::Nodes;
using testing::Ports;
using testing::Unread;

TEST(CallersReportTest, OneLogLineSaysWhyARunGaveNoAlertOrWhatFailed) {
  const SourceFault missing{"/srv/ctrl/node.dab", 2, ""};
  const SourceFault refused{"", 0, "connecting: Connection refused"};
  AlertLockState held;
  held.held_by_other = true;
  held.holder_pid = 4242;
  AlertLockState ended;
  ended.holder_pid = 4242;
  ended.ended_ns = 1;
  AlertLockState unusable;
  unusable.usable = false;
  unusable.fault = "/tmp/pellow-1000 belongs to uid 1001";
  const struct {
    GateOutcome outcome;
    const char* line;
  } cases[] = {
      {{GateVerdict::kCallersOn, {}, -1, {Ports("tcp:23", {{23, 2}})}, {}, 3000, ""},
       "2 callers still on (tcp:23); no alert"},
      {{GateVerdict::kCallersOn,
        {},
        -1,
        {Ports("tcp:23,22", {{23, 1}}), Unread("sbbs:/srv/ctrl", missing),
         Nodes("mqtt://broker:1883/sbbs/VERT", {{2, 3}})},
        {},
        3000,
        ""},
       "2 callers still on (tcp:23,22, mqtt://broker:1883/sbbs/VERT); no alert; sbbs:/srv/ctrl "
       "could not be read (/srv/ctrl/node.dab: No such file or directory)"},
      {{GateVerdict::kAlertUnderWay, held, -1, {}, {}, 0, ""},
       "another run's alert is under way (pid 4242); no alert"},
      {{GateVerdict::kAlertJustEnded, ended, 1250, {}, {}, 0, ""},
       "another run's alert (pid 4242) ended 1.2 s ago; no alert"},
      {{GateVerdict::kAlertJustEnded, ended, 40, {}, {}, 0, ""},
       "another run's alert (pid 4242) ended 40 ms ago; no alert"},
      {{GateVerdict::kAlert, {}, -1, {Ports("tcp:23", {})}, {}, 40, ""}, ""},
      {{GateVerdict::kAlert,
        unusable,
        -1,
        {Unread("mqtt://broker:1883/sbbs/VERT", refused)},
        {{"telnet:23", "tcp:PORT[,PORT...]"}},
        3000,
        "seconds from 0 to 600, such as 3 or 1.5"},
       "the alert goes ahead; mqtt://broker:1883/sbbs/VERT could not be read (connecting: "
       "Connection refused); PELLOW_CALLERS: \"telnet:23\" is no source (expected "
       "tcp:PORT[,PORT...]); PELLOW_CALLERS_WAIT is not used (expected seconds from 0 to 600, "
       "such as 3 or 1.5); no lock for one alert at a time (/tmp/pellow-1000 belongs to uid "
       "1001)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GateLogLine(c.outcome), c.line);
    EXPECT_EQ(GateHoldsBack(c.outcome), c.outcome.verdict != GateVerdict::kAlert) << c.line;
  }
}

}  // namespace
}  // namespace pellow
