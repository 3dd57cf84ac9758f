#include "notifier/callers_setting.h"

#include <gtest/gtest.h>

namespace pellow {
namespace {

TEST(CallersSettingTest, NamesEachSourceInItsOrder) {
  const CallersSetting setting = ParseCallersSetting(
      " tcp:23,2323,23\tsbbs:/srv/sbbs/ctrl  mqtts://bbs:pw@broker:8884/sbbs/VERT ");
  ASSERT_TRUE(setting.errors.empty());
  ASSERT_EQ(setting.sources.size(), 3u);
  EXPECT_EQ(setting.sources[0].kind, CallerSourceKind::kTcp);
  EXPECT_EQ(setting.sources[0].ports, (std::vector<uint16_t>{23, 2323}));
  EXPECT_EQ(setting.sources[0].word, "tcp:23,2323,23");
  EXPECT_EQ(setting.sources[1].kind, CallerSourceKind::kSbbs);
  EXPECT_EQ(setting.sources[1].folder, "/srv/sbbs/ctrl");
  EXPECT_EQ(setting.sources[2].kind, CallerSourceKind::kMqtt);
  EXPECT_EQ(setting.sources[2].broker.topic, "sbbs/VERT");
  // The password never reaches a log line or a report.
  EXPECT_EQ(setting.sources[2].word, "mqtts://bbs:***@broker:8884/sbbs/VERT");
  EXPECT_TRUE(setting.Named());
  for (const char* none : {static_cast<const char*>(nullptr), "", " \t "}) {
    EXPECT_FALSE(ParseCallersSetting(none).Named()) << (none ? none : "unset");
  }
}

TEST(CallersSettingTest, NamesAWordThatIsNoSourceWithWhatWasExpected) {
  const struct {
    const char* word;
    const char* shown;
    const char* expected;
  } cases[] = {
      {"tcp:", "tcp:", "ports from 1 to 65535 after tcp:, separated by commas"},
      {"tcp:23,", "tcp:23,", "ports from 1 to 65535 after tcp:, separated by commas"},
      {"tcp:0", "tcp:0", "ports from 1 to 65535 after tcp:, separated by commas"},
      {"tcp:telnet", "tcp:telnet", "ports from 1 to 65535 after tcp:, separated by commas"},
      {"sbbs:", "sbbs:", "the board's control folder after sbbs:"},
      {"mqtt://op:secret@broker", "mqtt://***@broker", "/TOPIC after the host"},
      {"telnet:23", "telnet:23",
       "tcp:PORT[,PORT...], sbbs:CTRL_FOLDER or mqtt[s]://[user[:password]@]host[:port]/TOPIC"},
  };
  for (const auto& c : cases) {
    const CallersSetting setting = ParseCallersSetting((std::string("tcp:23 ") + c.word).c_str());
    EXPECT_EQ(setting.sources.size(), 1u) << c.word;
    ASSERT_EQ(setting.errors.size(), 1u) << c.word;
    EXPECT_EQ(setting.errors[0].word, c.shown) << c.word;
    EXPECT_EQ(setting.errors[0].expected, c.expected) << c.word;
  }
}

TEST(CallersSettingTest, ReadsTheWaitInSecondsWithAFraction) {
  const struct {
    const char* text;
    int64_t wait_ms;
    bool used;
  } cases[] = {
      {nullptr, 3000, true}, {"", 3000, true},    {"0", 0, true},        {"1.5", 1500, true},
      {"10", 10000, true},   {"0.25", 250, true}, {"600", 600000, true}, {"600.1", 3000, false},
      {"-1", 3000, false},   {"1.", 3000, false}, {"1.5s", 3000, false}, {"three", 3000, false},
  };
  for (const auto& c : cases) {
    const CallersWait wait = ParseCallersWait(c.text);
    const char* shown = c.text ? c.text : "unset";
    EXPECT_EQ(wait.wait_ms, c.wait_ms) << shown;
    EXPECT_EQ(wait.expected.empty(), c.used) << shown;
  }
}

}  // namespace
}  // namespace pellow
