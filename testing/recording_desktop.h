// A desktop for tests that keeps the notices it is given and answers as the test scripts it, so
// that a test sees what a run would have shown and how it takes a notice that did not go out.
#pragma once

#include <functional>
#include <vector>

#include "base/desktop_notices.h"

namespace pellow::testing {

/// Keeps the notices it is given, calls `on_send` with each, and answers with `answer`.
class RecordingDesktop : public DesktopNotices {
 public:
  NoticeDelivery Send(const DesktopNotice& notice) noexcept override {
    sent.push_back(notice);
    if (on_send) on_send();
    return answer;
  }
  NoticeDelivery answer{NoticeDelivery::Outcome::kSent, "unix:path=/run/user/1000/bus", 0, 300};
  std::function<void()> on_send;
  std::vector<DesktopNotice> sent;
};

}  // namespace pellow::testing
