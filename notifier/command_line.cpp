#include "notifier/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace pellow {
namespace {

constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";
constexpr std::string_view kCheck = "--check";
constexpr std::string_view kPush = "--push";
constexpr std::array<std::string_view, 3> kCommands = {kHelp, kVersion, kCheck};

// Two edits catch a typing slip or two ("--chekc", "--verison", "-help") while a board's own
// options ("--node", "-p3", "--user=...") stay far from every command.
constexpr size_t kNearMissEdits = 2;

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The edits (insertions, deletions, substitutions and swaps of neighbours) that turn `a` into `b`,
// letters compared without case: the optimal string alignment distance.
size_t EditsBetween(std::string_view a, std::string_view b) {
  const size_t width = b.size() + 1;
  std::vector<size_t> d((a.size() + 1) * width);
  const auto at = [&](size_t i, size_t j) -> size_t& { return d[i * width + j]; };
  for (size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t changed = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + changed});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
          Lower(a[i - 2]) == Lower(b[j - 1])) {
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(a.size(), b.size());
}

bool IsPrefixOf(std::string_view part, std::string_view command) {
  return part.size() <= command.size() && EditsBetween(part, command.substr(0, part.size())) == 0;
}

}  // namespace

std::string_view NearMissedCommand(std::string_view argument) {
  if (argument.size() < 2 || argument.front() != '-') return {};
  for (const std::string_view command : kCommands) {
    if (argument == command) return {};
  }
  // "-c", "-V": the first letter of a command, as a short option.
  if (argument.size() == 2 && argument[1] != '-') {
    for (const std::string_view command : kCommands) {
      if (Lower(argument[1]) == command[2]) return command;
    }
    return {};
  }
  // "--che", "--vers": a command cut short, as long options may be abbreviated.
  if (argument.size() > 2 && argument.starts_with("--")) {
    for (const std::string_view command : kCommands) {
      if (IsPrefixOf(argument, command)) return command;
    }
  }
  std::string_view nearest;
  size_t nearest_edits = kNearMissEdits + 1;
  for (const std::string_view command : kCommands) {
    const size_t edits = EditsBetween(argument, command);
    if (edits < nearest_edits) {
      nearest = command;
      nearest_edits = edits;
    }
  }
  return nearest;
}

ProgramMode ParseCommandLine(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return ProgramMode::kRun;
  const std::string_view first = arguments.front();
  ProgramMode mode = ProgramMode::kRun;
  if (first == kHelp) mode = ProgramMode::kHelp;
  if (first == kVersion) mode = ProgramMode::kVersion;
  if (first == kCheck) mode = ProgramMode::kCheck;
  if (mode == ProgramMode::kCheck && arguments.size() == 2 && arguments[1] == kPush) {
    return ProgramMode::kCheckPush;
  }
  // The commands take nothing after them; a board never passes one of them first.
  if (mode != ProgramMode::kRun && arguments.size() > 1) return ProgramMode::kUsageError;
  // A sysop's slip ("--chek", "-c") must not sound the full alert at 3 a.m.
  if (mode == ProgramMode::kRun && !NearMissedCommand(first).empty()) {
    return ProgramMode::kUsageError;
  }
  return mode;
}

std::string HelpText() {
  return "Usage: pellow [--help | --version | --check [--push]]\n"
         "\n"
         "Tells the sysop that the last caller has logged off. Run by the board with no\n"
         "arguments (any it passes are ignored, but for a near miss of an option below,\n"
         "such as -c or --chek, which is a usage error), pellow clears the terminal, reads\n"
         "its three values from pellow.cfg in the current directory (start hour, end hour,\n"
         "mode), and within those hours fills a progress bar while chimes sound through\n"
         "PipeWire's own stream where the user has a PipeWire server, else through ALSA's\n"
         "default device; outside them it says that its audio is disabled.\n"
         "\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n"
         "  --check    read pellow.cfg of the current directory as a run would, and report\n"
         "             the values, the traps found in the file, what a run would do now\n"
         "             and whether the sound device opens; nothing is drawn or sounded.\n"
         "             Exit status 0 when a run would sound or say that its audio is\n"
         "             disabled, 1 when it would fail or stay silent, 2 for a usage error.\n"
         "             Each push address (PELLOW_PUSH, PELLOW_PUSH_FILE) is reached\n"
         "             without sending anything.\n"
         "  --push     after --check: also send each push address a test notice\n"
         "\n"
         "A run always exits 0; a failure is recorded in the system log\n"
         "(journalctl -t pellow). See man pellow.\n";
}

std::string VersionText() {
  // PELLOW_VERSION is joined to its neighbours as adjacent literals, so the build has to define it
  // as a quoted string.
  return "pellow " PELLOW_VERSION
         "\n"
         "The pellow project: a notifier for the operator of a bulletin-board system.\n";
}

std::string UsageErrorText(std::span<const std::string_view> arguments) {
  const std::string_view meant = NearMissedCommand(arguments.front());
  if (!meant.empty()) {
    return "pellow: unknown option '" + std::string(arguments.front()) + "'; did you mean '" +
           std::string(meant) + "'?\nTry 'pellow --help'.\n";
  }
  const std::string command(arguments.front());
  const std::string where =
      command == kCheck ? " but --push (it reads pellow.cfg of the current directory)" : "";
  return "pellow: " + command + " takes no arguments" + where + "\nTry 'pellow --help'.\n";
}

}  // namespace pellow
