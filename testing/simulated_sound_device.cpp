/*
 * Compares a recording with the expected sound after lining both up at their first sounding frame.
 * Gaps inside the recording are counted and removed, so they alone do not make it differ.
 */
#include "testing/simulated_sound_device.h"

#include <algorithm>

namespace pellow::testing {
namespace {

bool Sounds(int32_t frame) {
  return frame != 0 && frame != kGap;
}

}  // namespace

HeardJudgement JudgeHeard(const std::vector<int32_t>& heard, std::vector<int32_t> expected) {
  HeardJudgement judged;
  judged.first =
      static_cast<size_t>(std::find_if(heard.begin(), heard.end(), Sounds) - heard.begin());
  // With no sounding frame this is 0 while first is heard.size(), so the loop below does not run.
  judged.last =
      heard.size() -
      static_cast<size_t>(std::find_if(heard.rbegin(), heard.rend(), Sounds) - heard.rbegin());
  std::vector<int32_t> sounded;
  for (size_t i = judged.first; i < judged.last; ++i) {
    if (heard[i] == kGap) {
      // Counts a gap at its first frame: 0, 5, kGap, kGap, 7, 0 gives first 1, last 5, one gap and
      // sounded 5, 7.
      if (i == judged.first || heard[i - 1] != kGap) ++judged.gaps;
      continue;
    }
    sounded.push_back(heard[i]);
  }
  while (!sounded.empty() && sounded.back() == 0) sounded.pop_back();
  while (!expected.empty() && expected.back() == 0) expected.pop_back();
  judged.leading = static_cast<size_t>(std::find_if(expected.begin(), expected.end(), Sounds) -
                                       expected.begin());
  expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(judged.leading));
  while (judged.same_frames < std::min(sounded.size(), expected.size()) &&
         sounded[judged.same_frames] == expected[judged.same_frames]) {
    ++judged.same_frames;
  }
  judged.whole = sounded == expected;
  judged.sounded_frames = sounded.size();
  judged.expected_frames = expected.size();
  return judged;
}

}  // namespace pellow::testing
