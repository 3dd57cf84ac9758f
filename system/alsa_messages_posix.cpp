#include "system/alsa_messages_posix.h"

#include <alsa/asoundlib.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace pellow {
namespace {

// Each thread's own, so that no thread reads another's and no lock is needed.
thread_local std::array<char, 256> last_message{};

void KeepMessage(const char*, int, const char*, int, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(last_message.data(), last_message.size(), format, arguments);
  va_end(arguments);
}

}  // namespace

void KeepAlsaMessagesOffTheScreen() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&KeepMessage); });
}

void ClearAlsaMessage() {
  last_message[0] = '\0';
}

std::string LastAlsaMessage() {
  std::string line = last_message.data();
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace pellow
