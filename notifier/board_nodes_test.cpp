#include "notifier/board_nodes.h"

#include <gtest/gtest.h>

namespace pellow {
namespace {

std::string Record(unsigned char status) {
  std::string record(kNodeRecordBytes, '\0');
  record[0] = static_cast<char>(status);
  record[3] = '\x07';  // the user on the node: never read as a status
  return record;
}

TEST(BoardNodesTest, ReadsEachNodesStatusFromTheNodeFile) {
  const std::string file = Record(0) + Record(3) + Record(10) + Record(5) + "\x03\x00";
  EXPECT_EQ(NodeStatusesFromFile(file), (std::map<int, int>{{1, 0}, {2, 3}, {3, 10}, {4, 5}}));
  EXPECT_TRUE(NodeStatusesFromFile("").empty());
}

TEST(BoardNodesTest, CountsTheCallersOnButTheOneLoggingOffFromThisNode) {
  std::map<int, int> every_status;
  for (int status = 0; status <= 12; ++status) every_status[status + 1] = status;
  // A caller is on in statuses 1 to 4 and 10 (nodes 2 to 5 and 11).
  const CallerReading all = CallersOnNodes(every_status, std::nullopt);
  EXPECT_EQ(all.callers, 5);
  ASSERT_EQ(all.at.size(), 5u);
  EXPECT_EQ(all.at[4].place, 11);
  EXPECT_EQ(all.at[4].value, 10);
  EXPECT_EQ(all.places, CallerPlaces::kNodes);

  const struct {
    std::map<int, int> statuses;
    std::optional<int> own_node;
    int callers;
  } cases[] = {
      {{{1, 10}, {2, 0}}, 1, 0},   // this node's caller is the one leaving
      {{{1, 10}, {2, 10}}, 1, 1},  // another node is still logging out
      {{{1, 3}, {2, 0}}, 1, 1},    // this node in use: no log-off of its own yet
      {{{1, 10}, {2, 0}}, 2, 1},  {{{1, 0}, {2, 0}}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallersOnNodes(c.statuses, c.own_node).callers, c.callers)
        << "own node " << c.own_node.value_or(0);
  }
}

TEST(BoardNodesTest, ReadsTheBrokersStatusTopicsAndMessages) {
  EXPECT_EQ(NodeOfStatusTopic("sbbs/VERT", "sbbs/VERT/node/12/status"), 12);
  for (const char* topic :
       {"sbbs/VERT/node/12", "sbbs/VERT/node/x/status", "sbbs/VERT/node/0/status",
        "sbbs/VERTX/node/1/status", "sbbs/OTHER/node/1/status", "sbbs/VERT/node/1/status/more"}) {
    EXPECT_EQ(NodeOfStatusTopic("sbbs/VERT", topic), std::nullopt) << topic;
  }
  EXPECT_EQ(NodeStatusFromMessage("3\t1\t12\t65535\t0\t0\t0\t0"), 3);
  EXPECT_EQ(NodeStatusFromMessage("10"), 10);
  EXPECT_EQ(NodeStatusFromMessage(""), std::nullopt);
  EXPECT_EQ(NodeStatusFromMessage("in use\t1"), std::nullopt);
  EXPECT_EQ(OwnNodeFrom("4"), 4);
  EXPECT_EQ(OwnNodeFrom("0"), std::nullopt);
  EXPECT_EQ(OwnNodeFrom("4a"), std::nullopt);
  EXPECT_EQ(OwnNodeFrom(nullptr), std::nullopt);
}

}  // namespace
}  // namespace pellow
