#include "config/config_traps.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "config/config_bytes.h"
#include "config/number_field.h"

namespace pellow {
namespace {

using config_bytes::kCr;
using config_bytes::kEndOfFileMark;
using config_bytes::kLf;
using config_bytes::kNul;
using config_bytes::kSpace;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kMendLineEnds =
    "save pellow.cfg with CR LF line ends (unix2dos pellow.cfg)";

// Bytes that never make a value by themselves: the blanks the scanner and the conversions pass
// over, and the 00h bytes the scanner drops.
constexpr auto IsBlank = config_bytes::IsBlankOrNul;

bool HasValueBytes(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char byte) { return !IsBlank(byte); });
}

// `bytes` without its blanks at either end.
std::string_view TrimBlanks(std::string_view bytes) {
  while (!bytes.empty() && IsBlank(bytes.front())) bytes.remove_prefix(1);
  while (!bytes.empty() && IsBlank(bytes.back())) bytes.remove_suffix(1);
  return bytes;
}

bool IsLetter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Where other files have comments: pellow.cfg has none, so such a line is read as values.
bool IsCommentMark(char byte) {
  return byte == '#' || byte == ';';
}

// The bytes of value `index` as the reader took them: from where its scan began to where the
// next one began, or where the read stopped; its leading blanks and its separator included, a
// byte-order mark before the first value left out (it has a trap of its own).
std::string_view ValueSpan(const ConfigReadProgress& progress, int index) {
  const std::string_view bytes = progress.bytes;
  const size_t begin = std::min(progress.value_offsets_bytes[index], bytes.size());
  const size_t end = index + 1 < progress.values_begun ? progress.value_offsets_bytes[index + 1]
                                                       : progress.stopped_at_bytes;
  std::string_view span = bytes.substr(begin, std::max(begin, std::min(end, bytes.size())) - begin);
  if (begin == 0 && span.starts_with(kByteOrderMark)) span.remove_prefix(kByteOrderMark.size());
  return span;
}

// The bytes the file handed out before the 1Ah that ends the data, or all of them.
std::string_view DataBytes(const ConfigReadProgress& progress) {
  const std::string_view bytes = progress.bytes;
  return bytes.substr(0, std::min(bytes.find(kEndOfFileMark), bytes.size()));
}

std::string Quoted(std::string_view text) {
  return "\"" + PrintableBytes(text) + "\"";
}

// The lines of `bytes` that hold something, without their blanks at either end.
std::vector<std::string_view> FilledLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= bytes.size()) {
    const size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    const std::string_view line = TrimBlanks(bytes.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// "\"8\", \"22\" and \"S\"".
std::string ListOfQuoted(const std::vector<std::string_view>& items) {
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) list += i + 1 == items.size() ? " and " : ", ";
    list += Quoted(items[i]);
  }
  return list;
}

// The value whose bytes hold an LF that ends no line: something before it and after it within the
// same value, so that two lines ran into one.
std::optional<int> ValueJoinedByLf(const ConfigReadProgress& progress) {
  for (int index = 0; index < progress.values_begun; ++index) {
    const std::string_view span = ValueSpan(progress, index);
    for (size_t lf = span.find(kLf); lf != std::string_view::npos; lf = span.find(kLf, lf + 1)) {
      const bool after_cr = lf > 0 && span[lf - 1] == kCr;
      if (!after_cr && HasValueBytes(span.substr(0, lf)) && HasValueBytes(span.substr(lf + 1))) {
        return index;
      }
    }
  }
  return std::nullopt;
}

std::optional<ConfigTrap> LfLineEnds(const ConfigReadProgress& progress) {
  const std::optional<int> index = ValueJoinedByLf(progress);
  if (!index) return std::nullopt;
  std::string_view span = ValueSpan(progress, *index);
  // The comma that ended the value is no line of it.
  while (!span.empty() && IsBlank(span.back())) span.remove_suffix(1);
  if (span.ends_with(',')) span.remove_suffix(1);
  std::string line =
      "lines end with LF alone, which does not end a value: " + ListOfQuoted(FilledLines(span)) +
      " ran into one value";
  if (*index < progress.values_read) line += ", read as " + ConfigValueText(progress, *index);
  if (progress.values_read < 3) line += ", and fewer than three values were found";
  line += "; " + std::string(kMendLineEnds);
  std::string_view data = DataBytes(progress);
  if (data.starts_with(kByteOrderMark)) data.remove_prefix(kByteOrderMark.size());
  const std::vector<std::string_view> lines = FilledLines(data);
  const size_t first_begin = std::min(progress.value_offsets_bytes[0], progress.bytes.size());
  const size_t mode_begin = std::min(progress.value_offsets_bytes[2], progress.bytes.size());
  const bool values_share_a_line = progress.values_begun == 3 && first_begin <= mode_begin &&
                                   std::string_view(progress.bytes)
                                           .substr(first_begin, mode_begin - first_begin)
                                           .find_first_of("\r\n") == std::string_view::npos;
  if (values_share_a_line) {
    line += ", or end the file after the mode";
  } else if (lines.size() == 3) {
    line += ", or write the values on one line: " + std::string(lines[0]) + "," +
            std::string(lines[1]) + "," + std::string(lines[2]);
  } else {
    line += ", or write the three values on one line, separated by commas";
  }
  return ConfigTrap{ConfigTrapKind::kLfLineEnds, line,
                    "lines end with LF alone: " + std::string(kMendLineEnds)};
}

// UTF-16 text, little- or big-endian, has a byte-order mark of two bytes; the reader drops the
// 00h bytes that come with every character, but the mark stays before the first hour.
std::optional<ConfigTrap> Utf16(const ConfigReadProgress& progress) {
  const std::string_view bytes = progress.bytes;
  if (!bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF")) return std::nullopt;
  std::string line =
      "the file is saved as UTF-16 (an editor's \"Unicode\"), two bytes for each character and a "
      "byte-order mark before the first hour";
  if (progress.values_read >= 1) {
    line += ": the start hour reads as " + ConfigValueText(progress, 0);
  }
  return ConfigTrap{ConfigTrapKind::kUtf16,
                    line + "; save pellow.cfg as plain text (ANSI or ASCII)",
                    "the file is saved as UTF-16: save pellow.cfg as plain text"};
}

// A value's bytes up to the end of its line or its comma, without blanks at either end.
std::string_view OnItsLine(std::string_view span) {
  return TrimBlanks(span.substr(0, std::min(span.find_first_of(",\r\n"), span.size())));
}

// A number passes over the TABs inside it: values separated by TABs run into one.
std::optional<ConfigTrap> TabBetween(const ConfigReadProgress& progress) {
  for (int index = 0; index < 2 && index < progress.values_begun; ++index) {
    const std::string_view written = OnItsLine(ValueSpan(progress, index));
    if (written.find('\t') == std::string_view::npos) continue;
    std::string line =
        "a TAB does not separate values: inside a number it is passed over, so " + Quoted(written);
    line += index < progress.values_read ? " reads as " + ConfigValueText(progress, index)
                                         : " runs into one value";
    if (progress.values_read < 3) line += ", and fewer than three values were found";
    std::string commas(written);
    std::replace(commas.begin(), commas.end(), '\t', ',');
    return ConfigTrap{ConfigTrapKind::kTabBetween,
                      line + "; separate the values with commas: " + PrintableBytes(commas),
                      "a TAB does not separate values: separate them with commas"};
  }
  return std::nullopt;
}

// An empty line where an hour was looked for is that hour's field: it reads as 0, and each value
// written after it is read one place later.
std::optional<ConfigTrap> BlankLine(const ConfigReadProgress& progress) {
  for (int index = 0; index < 2 && index < progress.values_read; ++index) {
    const std::string_view span = ValueSpan(progress, index);
    if (HasValueBytes(span) || span.find_first_of("\r\n") == std::string_view::npos) continue;
    std::string line = "a blank line stands where the " + std::string(kConfigValueNames[index]) +
                       " was looked for: it reads as 0";
    for (int later = index + 1; later < progress.values_read; ++later) {
      line +=
          (later == index + 1 ? ", and the values after it move one place on: the " : ", the ") +
          std::string(kConfigValueNames[later]) + " reads as " + ConfigValueText(progress, later);
    }
    return ConfigTrap{ConfigTrapKind::kBlankLine, line + "; remove the blank line", {}};
  }
  return std::nullopt;
}

// The first hour as its author wrote it, the mark left out; nullopt when it does not convert.
std::optional<int32_t> HourWithoutMark(std::string_view span) {
  span = span.substr(0, span.find_first_of(config_bytes::kNumberFieldEnds));
  try {
    return ConvertNumberField(span);
  } catch (const NotifierError&) {
    return std::nullopt;
  }
}

std::optional<ConfigTrap> ByteOrderMark(const ConfigReadProgress& progress) {
  if (!std::string_view(progress.bytes).starts_with(kByteOrderMark)) return std::nullopt;
  std::string line = "the file begins with a UTF-8 byte-order mark, which hides the first hour";
  if (progress.values_read >= 1) {
    line += ": it reads as " + ConfigValueText(progress, 0);
    const std::optional<int32_t> meant = HourWithoutMark(ValueSpan(progress, 0));
    if (meant && *meant != progress.values.StartHour) line += ", not " + std::to_string(*meant);
  }
  return ConfigTrap{
      ConfigTrapKind::kByteOrderMark, line + "; save the file as plain text, without the mark", {}};
}

// The number at the start of `span` and whether a space ends it with only spaces after it, so
// that the next value begins on the same line.
std::optional<std::string_view> NumberEndedBySpace(std::string_view span) {
  while (!span.empty() && (span.front() == kSpace || span.front() == kNul)) span.remove_prefix(1);
  const size_t end = span.find_first_of(config_bytes::kNumberFieldEnds);
  if (end == std::string_view::npos || span[end] != kSpace) return std::nullopt;
  if (span.find_first_not_of(kSpace, end) != std::string_view::npos) return std::nullopt;
  return span.substr(0, end);
}

// The word a value begins with: up to its first blank or comma.
std::string_view FirstWord(std::string_view span) {
  while (!span.empty() && IsBlank(span.front())) span.remove_prefix(1);
  return span.substr(0, std::min(span.find_first_of(" \t\r\n,"), span.size()));
}

std::optional<ConfigTrap> WordAfterNumber(const ConfigReadProgress& progress) {
  const std::string_view bytes = progress.bytes;
  const size_t data_end = DataBytes(progress).size();
  const bool unread_values =
      progress.stopped_at_bytes < data_end &&
      HasValueBytes(bytes.substr(progress.stopped_at_bytes, data_end - progress.stopped_at_bytes));
  for (int index = 0; index < 2 && index < progress.values_read; ++index) {
    if (index + 1 >= progress.values_begun) break;
    const std::optional<std::string_view> number = NumberEndedBySpace(ValueSpan(progress, index));
    const std::string_view word = FirstWord(ValueSpan(progress, index + 1));
    if (!number || word.empty() || (!IsLetter(word.front()) && !IsCommentMark(word.front()))) {
      continue;
    }
    // A line that begins with a comment mark is a trap of its own.
    if (!number->empty() && IsCommentMark(number->front())) continue;
    const bool comment = IsCommentMark(word.front());
    // A word after the end hour is the mode itself where the values share one line; it is a
    // trap where the author wrote a value a line.
    if (index == 1 && ValueSpan(progress, 0).find_first_of("\r\n") == std::string_view::npos) {
      continue;
    }
    std::string line = std::string(comment ? "a mark" : "a word") + " follows the number " +
                       std::string(*number) + " on its line (" +
                       Quoted(std::string(*number) + " " + std::string(word)) +
                       ") and becomes the next value: ";
    if (index == 0) {
      line += progress.values_read >= 2 ? "the end hour reads as " + ConfigValueText(progress, 1) +
                                              ", from " + Quoted(word)
                                        : "the end hour is read from " + Quoted(word);
      if (progress.values_read == 3) line += ", and the mode as " + ConfigValueText(progress, 2);
    } else {
      line += progress.values_read == 3 ? "the mode reads as " + ConfigValueText(progress, 2)
                                        : "the mode is read from " + Quoted(word);
      if (unread_values) line += ", and what follows it is never read";
    }
    line += "; write " + std::string(*number) + " alone on its line";
    line += comment ? " (pellow.cfg has no comments: what follows a value on its line is read)"
                    : " (or " + std::string(*number) + std::string(word) + ")";
    return ConfigTrap{ConfigTrapKind::kWordAfterNumber, line, {}};
  }
  return std::nullopt;
}

std::optional<ConfigTrap> LongMode(const ConfigReadProgress& progress) {
  const std::string& mode = progress.values.AlertMode;
  if (progress.values_read < 3 || mode.size() < 2 || (mode[0] != 'S' && mode[0] != 's')) {
    return std::nullopt;
  }
  return ConfigTrap{ConfigTrapKind::kLongMode,
                    "the mode " + Quoted(mode) + " is more than the one letter " +
                        mode.substr(0, 1) + ", so a run gives the full alert; write " +
                        mode.substr(0, 1) +
                        " alone, with nothing after it on its line, for the short alert",
                    {}};
}

// The first filled line the reader took whose first byte is a comment mark, and which values it
// gave: they begin in it.
std::optional<ConfigTrap> CommentLine(const ConfigReadProgress& progress) {
  const std::string_view bytes = progress.bytes;
  const size_t taken = std::min(progress.stopped_at_bytes, DataBytes(progress).size());
  size_t start = 0;
  while (start < taken) {
    const size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    const std::string_view line = TrimBlanks(bytes.substr(start, end - start));
    // Only a mark the reader reached: bytes past where the read stopped were never taken.
    const size_t mark_at = static_cast<size_t>(line.data() - bytes.data());
    if (!line.empty() && IsCommentMark(line.front()) && mark_at < taken) {
      std::string given;
      int given_count = 0;
      int last_given = -1;
      for (int index = 0; index < progress.values_read; ++index) {
        const size_t begin = progress.value_offsets_bytes[index];
        if (begin < start || begin > end) continue;
        given += (given.empty() ? "" : ", ") + std::string(kConfigValueNames[index]) + " " +
                 ConfigValueText(progress, index);
        ++given_count;
        last_given = index;
      }
      std::string text =
          "the line " + Quoted(line) + " is no comment (pellow.cfg has none): it is read as values";
      if (!given.empty()) text += " (" + given + ")";
      if (given_count == 3) {
        text += ", and the values written after it are never read";
      } else if (last_given < 2) {
        text += ", and the values after it move on";
      }
      return ConfigTrap{ConfigTrapKind::kCommentLine, text + "; remove the line",
                        "pellow.cfg has no comments: remove the line " + Quoted(line)};
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The 1Ah that ended the data where a value was looked for: the scan of that value met the mark
// with nothing but blanks before it.
std::optional<ConfigTrap> EarlyEndMark(const ConfigReadProgress& progress) {
  const size_t mark = progress.bytes.find(kEndOfFileMark);
  if (mark == std::string::npos || progress.stopped_at_bytes != mark) return std::nullopt;
  const int looked_for = progress.values_read;
  if (looked_for == 3 || looked_for >= progress.values_begun) return std::nullopt;
  if (HasValueBytes(ValueSpan(progress, looked_for))) return std::nullopt;
  const std::string before = looked_for == 0 ? "no value comes before it"
                             : looked_for == 1
                                 ? "only 1 value comes before it"
                                 : "only " + std::to_string(looked_for) + " values come before it";
  const std::string text = "a 1Ah byte (Ctrl-Z, an old end-of-file mark) at offset " +
                           std::to_string(mark) +
                           " ends the data before the third value: " + before;
  return ConfigTrap{ConfigTrapKind::kEarlyEndMark, text + "; remove it, or move it after the mode",
                    text};
}

}  // namespace

std::vector<ConfigTrap> FindConfigTraps(const ConfigReadProgress& progress) {
  std::vector<ConfigTrap> traps;
  for (auto find : {&LfLineEnds, &CommentLine, &Utf16, &ByteOrderMark, &TabBetween, &BlankLine,
                    &WordAfterNumber, &LongMode, &EarlyEndMark}) {
    if (std::optional<ConfigTrap> trap = find(progress)) traps.push_back(std::move(*trap));
  }
  return traps;
}

std::string ReadFailureHint(ErrorNumber number, const ConfigReadProgress& progress) {
  if (number != ErrorNumber::kInputPastEndOfFile) return {};
  for (ConfigTrap& trap : FindConfigTraps(progress)) {
    if (!trap.hint.empty()) return std::move(trap.hint);
  }
  return {};
}

std::string ConfigValueText(const ConfigReadProgress& progress, int index) {
  if (index == 0) return std::to_string(progress.values.StartHour);
  if (index == 1) return std::to_string(progress.values.EndHour);
  return Quoted(progress.values.AlertMode);
}

std::string PrintableBytes(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value == '\t') {
      text += "<TAB>";
    } else if (value < 0x20 || value > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02Xh>", value);
      text += hex;
    } else {
      text += byte;
    }
  }
  return text;
}

}  // namespace pellow
