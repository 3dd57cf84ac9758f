/*
 * Compares the check's whole output, text and order, with lines written out by hand for three sets
 * of facts: a board in use, an empty board with a refused wait, and no setting at all. The
 * settings go through the real parser, so the refused word's "expected" text is tested too, while
 * the looks are built by hand and nothing is read from a system.
 */
#include "check/callers_check.h"

#include <gtest/gtest.h>

#include "testing/source_looks.h"

namespace pellow {
namespace {

using testing::Nodes;
using testing::Ports;
using testing::Unread;

TEST(CallersCheckTest, TheCheckNamesEachSourceWhatItReadsAndWhatARunWouldDo) {
  const CallersSetting setting =
      ParseCallersSetting("tcp:23,22 sbbs:/srv/ctrl mqtt://broker/sbbs/VERT telnet:23");
  const std::vector<SourceLook> looks = {
      Ports("tcp:23,22", {{23, 2}, {22, 1}}),
      Nodes("sbbs:/srv/ctrl", {{2, 3}, {4, 10}}),
      Unread("mqtt://broker:1883/sbbs/VERT", {"", 0, "connecting: Connection refused"}),
  };
  // Ports give 2 + 1 callers and the two nodes 2 more, hence 5; the unread broker adds none. 1500
  // ms is worded as 1.5 s.
  EXPECT_EQ(CallersCheckLines({setting, looks, CallersWait{1500, ""}}),
            (std::vector<std::string>{
                "Callers   tcp:23,22: 3 callers on now: 2 on port 23, 1 on port 22",
                "Callers   sbbs:/srv/ctrl: 2 callers on now: node 2 in use, node 4 logging out",
                "Callers   mqtt://broker:1883/sbbs/VERT: cannot be read: connecting: Connection "
                "refused",
                "Callers   \"telnet:23\" is no source: expected tcp:PORT[,PORT...], "
                "sbbs:CTRL_FOLDER or mqtt[s]://[user[:password]@]host[:port]/TOPIC",
                "Board     5 callers on now: a run waits up to 1.5 s for the board to empty, and "
                "gives no alert if it does not",
            }));
  // A non-empty second field of CallersWait is what brings the Wait line.
  EXPECT_EQ(CallersCheckLines({ParseCallersSetting("tcp:23"),
                               {Ports("tcp:23", {})},
                               CallersWait{3000, "seconds from 0 to 600, such as 3 or 1.5"}}),
            (std::vector<std::string>{
                "Callers   tcp:23: no caller on now",
                "Wait      PELLOW_CALLERS_WAIT is not used: expected seconds from 0 to 600, such "
                "as 3 or 1.5; a run waits up to 3 s",
                "Board     empty now: a run alerts at once",
            }));
  EXPECT_EQ(CallersCheckLines({ParseCallersSetting(nullptr), {}, CallersWait{}}),
            (std::vector<std::string>{"Callers   none named (PELLOW_CALLERS): a run alerts at "
                                      "once, whoever is still on"}));
}

}  // namespace
}  // namespace pellow
