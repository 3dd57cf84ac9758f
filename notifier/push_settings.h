// Which addresses a run pushes to, from the environment's values as main reads them:
// PELLOW_PUSH (addresses separated by spaces), the file PELLOW_PUSH_FILE names (one address a
// line, so that a token need not sit in a script others can read) and PELLOW_PUSH_OUTSIDE.
// Portable; called on the notifier's thread, and by the check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellow {

struct PushSettings {
  std::vector<std::string> addresses;  // PELLOW_PUSH's, then the file's
  bool outside = true;                 // whether the audio-disabled ending pushes too
};

/// The addresses of PELLOW_PUSH's value, separated by spaces, TABs or line ends.
std::vector<std::string> SplitPushAddresses(std::string_view value);

/// The addresses of a push file's content: one a line (LF or CR LF), spaces around it dropped;
/// blank lines and lines that start with "#" are passed over.
std::vector<std::string> PushFileAddresses(std::string_view content);

/// The settings of `push` (PELLOW_PUSH), `file_content` (the push file's, "" for none) and
/// `outside` (PELLOW_PUSH_OUTSIDE; each null when unset): the audio-disabled ending pushes unless
/// `outside` is 0, no, off or false.
PushSettings ReadPushSettings(const char* push, std::string_view file_content, const char* outside);

/// The failure log's line for a push file that could not be read: its path and errno's text.
std::string PushFileFailureLine(std::string_view path, int error_number);

}  // namespace pellow
