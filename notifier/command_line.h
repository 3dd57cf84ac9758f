// The command line. A board passes whatever it passes (a user name, a node number, nothing), and
// a run takes no notice of it; only the sysop's own commands, as the first argument, make the
// program do something else: print its usage or its version, or check its set-up.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pellow {

/// What the program was asked to do.
enum class ProgramMode {
  kRun,         // the normal run, whatever the arguments
  kHelp,        // --help: the usage text on standard output, exit 0
  kVersion,     // --version: the version lines on standard output, exit 0
  kCheck,       // --check: the set-up report on standard output, exit 0 or 1
  kCheckPush,   // --check --push: the report, and a test notice sent to each push address
  kUsageError,  // a command with something after it, or a near miss of one: exit 2
};

/// The exit status of a usage error.
inline constexpr int kUsageErrorStatus = 2;

/// The mode for the arguments after the program's name. Only a first argument that is exactly one
/// of the commands selects it, and a first argument that is a near miss of one is a usage error;
/// any other argument, or none, is the normal run.
ProgramMode ParseCommandLine(std::span<const std::string_view> arguments);

/// The command that `argument` misses narrowly ("--check" for "--chek", "-c" or "--CHECK"), or
/// empty when it is a command itself or nothing like one. A near miss starts with '-' and is a
/// single letter that begins a command, a prefix of a command of at least one letter after "--",
/// or within two edits (a letter added, dropped, changed, or two neighbours swapped) of a
/// command, letters compared without case.
std::string_view NearMissedCommand(std::string_view argument);

/// The usage text of --help, ending with a line end.
std::string HelpText();

/// The text of --version: "pellow <version>" and a line naming the project.
std::string VersionText();

/// The lines written on standard error for a usage error.
std::string UsageErrorText(std::span<const std::string_view> arguments);

}  // namespace pellow
