#include "notifier/push_notice.h"

#include <gtest/gtest.h>

namespace pellow {
namespace {

constexpr const char* kTime = "2026-12-22T21:30:00+01:00";

TEST(PushNoticeTest, EachEndingHasItsPriorityTagsAndText) {
  const struct {
    PushNotice notice;
    int ntfy_priority;
    const char* tags;
    const char* text;
  } cases[] = {
      {EndingNotice(AlertChoice::FullAlert, kTime, "bbs"), 3, "bell",
       "The last caller has logged off. (21:30)"},
      {EndingNotice(AlertChoice::ShortAlert, kTime, "bbs"), 3, "bell",
       "The last caller has logged off. (21:30)"},
      {EndingNotice(AlertChoice::AudioDisabled, kTime, "bbs"), 1, "no_bell",
       "The last caller has logged off. The chimes are off at this hour. (21:30)"},
      {FailureNotice("pellow.cfg: File not found (53)", kTime, "bbs"), 4, "warning",
       "The last caller has logged off, but nothing sounded: pellow.cfg: File not found (53) "
       "(21:30)"},
      {TestNotice(kTime, "bbs"), 3, "test_tube",
       "A test notice from pellow --check on bbs: this address works. (21:30)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NtfyPriority(c.notice.priority), c.ntfy_priority) << c.text;
    EXPECT_EQ(NtfyTags(c.notice), c.tags) << c.text;
    EXPECT_EQ(NoticeText(c.notice), c.text);
    EXPECT_EQ(NoticeTitle(c.notice),
              c.notice.ending == PushEnding::kTest ? "pellow (test)" : "pellow");
  }
}

TEST(PushNoticeTest, TheMqttPayloadIsOneJsonObjectWithEveryTextEscaped) {
  EXPECT_EQ(MqttPayload(EndingNotice(AlertChoice::AudioDisabled, kTime, "bbs")),
            "{\"sentence\":\"The last caller has logged off. The chimes are off at this hour.\","
            "\"time\":\"2026-12-22T21:30:00+01:00\",\"ending\":\"audio disabled\","
            "\"priority\":\"lowest\",\"host\":\"bbs\"}");
  EXPECT_EQ(JsonString("a \"b\" \\ c\nd\te\x01 \xC3\xA9"),
            "\"a \\\"b\\\" \\\\ c\\nd\\u0009e\\u0001 \xC3\xA9\"");
}

}  // namespace
}  // namespace pellow
