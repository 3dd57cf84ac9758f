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
  kUsageError,  // one of the commands above with something after it: exit 2
};

/// The exit status of a usage error.
inline constexpr int kUsageErrorStatus = 2;

/// The mode for the arguments after the program's name. Only a first argument that is exactly one
/// of the commands selects it; any other argument, or none, is the normal run.
ProgramMode ParseCommandLine(std::span<const std::string_view> arguments);

/// The usage text of --help, ending with a line end.
std::string HelpText();

/// The text of --version: "pellow <version>" and a line naming the project.
std::string VersionText();

/// The lines written on standard error for a usage error.
std::string UsageErrorText(std::span<const std::string_view> arguments);

}  // namespace pellow
