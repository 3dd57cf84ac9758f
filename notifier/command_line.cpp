#include "notifier/command_line.h"

namespace pellow {
namespace {

constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";
constexpr std::string_view kCheck = "--check";
constexpr std::string_view kPush = "--push";

}  // namespace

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
  return mode;
}

std::string HelpText() {
  return "Usage: pellow [--help | --version | --check [--push]]\n"
         "\n"
         "Tells the sysop that the last caller has logged off. Run by the board with no\n"
         "arguments (any it passes are ignored), pellow clears the terminal, reads its\n"
         "three values from pellow.cfg in the current directory (start hour, end hour,\n"
         "mode), and within those hours fills a progress bar while chimes sound through\n"
         "ALSA's default device; outside them it says that its audio is disabled.\n"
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
  return "pellow " PELLOW_VERSION
         "\n"
         "The pellow project: a notifier for the operator of a bulletin-board system.\n";
}

std::string UsageErrorText(std::span<const std::string_view> arguments) {
  const std::string command(arguments.front());
  const std::string where =
      command == kCheck ? " but --push (it reads pellow.cfg of the current directory)" : "";
  return "pellow: " + command + " takes no arguments" + where + "\nTry 'pellow --help'.\n";
}

}  // namespace pellow
