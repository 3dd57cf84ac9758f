#include "notifier/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace pellow {
namespace {

TEST(CommandLineTest, OnlyACommandAsTheFirstArgumentLeavesTheRun) {
  using M = ProgramMode;
  const struct {
    std::vector<std::string_view> arguments;
    ProgramMode expected;
  } cases[] = {
      {{}, M::kRun},
      {{"--help"}, M::kHelp},
      {{"--version"}, M::kVersion},
      {{"--check"}, M::kCheck},
      {{"--check", "--push"}, M::kCheckPush},
      // What boards pass: a node number, a user name, a path; and whatever else is no command.
      {{"3"}, M::kRun},
      {{"John Doe", "--help"}, M::kRun},
      {{"/bbs/node1"}, M::kRun},
      {{"--unknown"}, M::kRun},
      {{"-n", "3"}, M::kRun},
      {{""}, M::kRun},
      // A command takes nothing after it.
      {{"--check", "pellow.cfg"}, M::kUsageError},
      {{"--check", "--push", "x"}, M::kUsageError},
      {{"--push"}, M::kRun},
      {{"--help", "--version"}, M::kUsageError},
      // A near miss of a command is a usage error as the first argument, and ignored after it.
      {{"--chek"}, M::kUsageError},
      {{"-c", "3"}, M::kUsageError},
      {{"3", "--chek"}, M::kRun},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string_view argument : c.arguments) shown += "[" + std::string(argument) + "]";
    EXPECT_EQ(ParseCommandLine(c.arguments), c.expected) << shown;
  }
}

TEST(CommandLineTest, NearMissesNameTheCommandMeant) {
  const struct {
    std::string_view argument;
    std::string_view meant;
  } cases[] = {
      // Slips within two edits, letters compared without case.
      {"--chek", "--check"},
      {"--chekc", "--check"},
      {"--hepl", "--help"},
      {"--verison", "--version"},
      {"--HELP", "--help"},
      {"-help", "--help"},
      {"-check", "--check"},
      {"---check", "--check"},
      {"--check=", "--check"},
      {"--cehck", "--check"},
      // The first letter of a command as a short option, either case.
      {"-c", "--check"},
      {"-h", "--help"},
      {"-v", "--version"},
      {"-V", "--version"},
      // A command cut short.
      {"--c", "--check"},
      {"--vers", "--version"},
      // The commands themselves, and what boards pass: nothing like a command.
      {"--check", ""},
      {"--help", ""},
      {"--version", ""},
      {"check", ""},
      {"chek", ""},
      {"-", ""},
      {"--", ""},
      {"-n", ""},
      {"-p3", ""},
      {"-ch", ""},
      {"--node", ""},
      {"--node=3", ""},
      {"--user=John", ""},
      {"--quiet", ""},
      {"--checksum", ""},
      {"--checkpoint", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NearMissedCommand(c.argument), c.meant) << c.argument;
  }
}

TEST(CommandLineTest, Texts) {
  const std::string help = HelpText();
  for (const char* named :
       {"--help", "--version", "--check", "--push", "pellow.cfg", "man pellow"}) {
    EXPECT_NE(help.find(named), std::string::npos) << named;
  }
  for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 80u) << "a line wider than a terminal: "
                                << help.substr(start, end - start);
  }
  // The version itself comes from the build; here only its form.
  EXPECT_TRUE(
      std::regex_match(VersionText(), std::regex("pellow [0-9]+\\.[0-9]+\\.[0-9]+\n[^\n]+\n")))
      << VersionText();
  const std::vector<std::string_view> arguments = {"--check", "x"};
  EXPECT_EQ(UsageErrorText(arguments),
            "pellow: --check takes no arguments but --push (it reads pellow.cfg of the current "
            "directory)\n"
            "Try 'pellow --help'.\n");
  const std::vector<std::string_view> slip = {"--chek", "3"};
  EXPECT_EQ(UsageErrorText(slip),
            "pellow: unknown option '--chek'; did you mean '--check'?\nTry 'pellow --help'.\n");
}

}  // namespace
}  // namespace pellow
