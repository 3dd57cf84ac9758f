/*
 * Words failures for the sysop in two styles. The Format functions print with snprintf into a
 * buffer the caller owns and return the length really stored there, while the two functions on
 * ConfigOpenFacts build a std::string and so allocate. A fact or hint worded here can be passed to
 * FormatFailureLine as its hint; an empty one leaves the activity, error text and number alone.
 * OpenFailureHint takes its nouns from OpenedThingWords, so both describe a link or a directory
 * alike.
 */
#include "notifier/failure_line.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/terminal_output.h"

namespace pellow {
namespace {

// The endings' texts reach column 62 (notifier/progress_screens.cpp): a 40-column screen cannot
// hold them.
constexpr int kAlertTextsColumns = 62;

}  // namespace

size_t FormatFailureLine(std::span<char> line, std::string_view activity, ErrorNumber number,
                         std::string_view hint) {
  if (line.empty()) return 0;
  // The string_views need not end in NUL, so each is printed with its size as the precision of
  // %.*s. The separator depends on the hint, so a line without one does not end in a dangling ";
  // ".
  const int length = std::snprintf(
      line.data(), line.size(), "%.*s: %s (%d)%s%.*s", static_cast<int>(activity.size()),
      activity.data(), ErrorText(number), static_cast<int>(number), hint.empty() ? "" : "; ",
      static_cast<int>(hint.size()), hint.data());
  return length < 0 ? 0 : std::min<size_t>(length, line.size() - 1);
}

size_t FormatStandardOutputFailure(std::span<char> words, int errno_value) {
  if (words.empty()) return 0;
  int length = 0;
  switch (errno_value) {
    case EPIPE:
      length = std::snprintf(words.data(), words.size(),
                             "the reader of standard output has gone (the pipe leads nowhere)");
      break;
    // ETIMEDOUT stands for a write that reached the stall limit, so it gets the limit in seconds
    // instead of strerror's general text.
    case ETIMEDOUT:
      length = std::snprintf(words.data(), words.size(),
                             "standard output took nothing for %d s (its reader stopped reading)",
                             kWriteStallLimitMs / 1000);
      break;
    default:
      length = std::snprintf(words.data(), words.size(), "standard output: %s",
                             std::strerror(errno_value));
      break;
  }
  return length < 0 ? 0 : std::min<size_t>(length, words.size() - 1);
}

size_t FormatFailureFact(std::span<char> words, const NotifierError& error) {
  if (words.empty()) return 0;
  // kNone prints nothing, so the terminator is set beforehand: the caller gets an empty string and
  // not the buffer's old bytes.
  words[0] = '\0';
  const std::string_view detail = error.detail();
  const int size = static_cast<int>(detail.size());
  // The meaning of the value depends on the fact: an errno, milliseconds, a signal, an exit
  // status, a column or seconds. Each case has to read it in its own unit.
  const int value = error.value();
  int length = 0;
  switch (error.fact()) {
    case FailureFact::kNone: break;
    case FailureFact::kCommandNotStarted:
      length = std::snprintf(words.data(), words.size(), "%.*s: %s", size, detail.data(),
                             std::strerror(value));
      break;
    case FailureFact::kCommandStoppedReading:
      length = std::snprintf(words.data(), words.size(), "%.*s stopped reading the job", size,
                             detail.data());
      break;
    case FailureFact::kCommandSaid:
      length = std::snprintf(words.data(), words.size(), "%.*s", size, detail.data());
      break;
    case FailureFact::kCommandDidNotEnd:
      // The value is in milliseconds here, so 5000 reads as "5 s"; kClockStoodStill below carries
      // whole seconds and is printed undivided.
      length = std::snprintf(words.data(), words.size(), "%.*s did not end within %d s", size,
                             detail.data(), value / 1000);
      break;
    case FailureFact::kCommandSignalled:
      length = std::snprintf(words.data(), words.size(), "%.*s was ended by signal %d", size,
                             detail.data(), value);
      break;
    case FailureFact::kCommandExitStatus:
      length = std::snprintf(words.data(), words.size(), "%.*s ended with exit status %d", size,
                             detail.data(), value);
      break;
    case FailureFact::kColumnPastNarrowScreen:
      length = std::snprintf(words.data(), words.size(),
                             "column %d lies past the 40-column screen of a terminal 40 columns "
                             "wide or less; the alert's texts need %d",
                             value, kAlertTextsColumns);
      break;
    // The value is the failed write's errno. The helper has already cut and measured its text, so
    // its length is returned as it is.
    case FailureFact::kStandardOutputFailed: return FormatStandardOutputFailure(words, value);
    case FailureFact::kClockStoodStill:
      length = std::snprintf(words.data(), words.size(),
                             "the monotonic clock stood still through %d s of waits (a tool "
                             "that holds it, as faketime does without "
                             "FAKETIME_DONT_FAKE_MONOTONIC=1)",
                             value);
      break;
    case FailureFact::kTerminalHungUp:
      length = std::snprintf(words.data(), words.size(),
                             "the terminal hung up (its window was closed or its line dropped)");
      break;
  }
  return length < 0 ? 0 : std::min<size_t>(length, words.size() - 1);
}

std::string OpenedThingWords(const ConfigOpenFacts& facts) {
  // Built before the switch because a link can precede either ending: what is wrong with the link
  // itself, or the type of thing it leads to.
  const std::string link = "a symbolic link to " + facts.link_target;
  std::string thing;
  switch (facts.cause) {
    case ConfigOpenCause::kDanglingLink: return link + ", which does not exist";
    case ConfigOpenCause::kLinkLoop: return link + ", which leads round in a loop of links";
    case ConfigOpenCause::kDirectory: thing = "a directory"; break;
    case ConfigOpenCause::kFifo: thing = "a FIFO (a named pipe)"; break;
    case ConfigOpenCause::kOtherType: thing = "a device"; break;
    case ConfigOpenCause::kSocket: thing = "a socket"; break;
    case ConfigOpenCause::kNoSuchName:
    case ConfigOpenCause::kNotReadable:
    case ConfigOpenCause::kUnknown: return {};
  }
  // With link_target "/dev/zero" and kOtherType this gives "a symbolic link to /dev/zero, a
  // device"; with no target, just "a device".
  return facts.link_target.empty() ? thing : link + ", " + thing;
}

std::string OpenFailureHint(const ConfigOpenFacts& facts) {
  // Where the facts carry no name, the configured spelling keeps the sentence whole.
  const std::string name = facts.name.empty() ? "pellow.cfg" : facts.name;
  switch (facts.cause) {
    case ConfigOpenCause::kNoSuchName:
      return "no pellow.cfg in " + (facts.folder.empty() ? "the current directory" : facts.folder) +
             ", in any letter case";
    case ConfigOpenCause::kNotReadable:
      return "the user of the run may not read " + name + " (chmod a+r " + name + ")";
    case ConfigOpenCause::kDanglingLink:
    case ConfigOpenCause::kLinkLoop: return name + " is " + OpenedThingWords(facts);
    case ConfigOpenCause::kDirectory:
    case ConfigOpenCause::kFifo:
    case ConfigOpenCause::kOtherType:
    case ConfigOpenCause::kSocket: return name + " is " + OpenedThingWords(facts) + ", not a file";
    // The empty result makes FormatFailureLine leave out its "; " as well.
    case ConfigOpenCause::kUnknown: break;
  }
  return {};
}

}  // namespace pellow
