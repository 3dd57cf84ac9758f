/*
 * Matches a setting against four lower-case words, whole and without trimming: "OFF" passes, while
 * "off " and an empty setting do not.
 */
#include "notifier/off_setting.h"

namespace pellow {

bool IsOffSetting(std::string_view setting) {
  for (std::string_view word : {"0", "no", "off", "false"}) {
    if (setting.size() != word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size(); ++i) {
      const char c = setting[i];
      same = same && (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == word[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace pellow
