#include "system/line_printer_posix.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "base/error.h"
#include "testing/scratch_folder.h"
#include "testing/step_error.h"

namespace pellow {
namespace {

// Stand-in print commands in a scratch folder. "lp" writes its arguments to args.txt and copies
// its input to job.txt beside it.
struct LinePrinterTest : ::testing::Test {
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // as the program runs: a command that quits is a failed write
    WriteCommand("lp",
                 "d=$(dirname \"$0\"); echo \"$@\" >> \"$d/args.txt\"; cat >> \"$d/job.txt\"");
  }

  std::string WriteCommand(const std::string& name, const std::string& script) {
    testing::WriteWholeFile(folder.Path(name), "#!/bin/sh\n" + script + "\n");
    chmod(folder.Path(name).c_str(), 0755);
    return folder.Path(name);
  }
  std::string Read(const std::string& name) const {
    return testing::ReadWholeFile(folder.Path(name));
  }

  testing::ScratchFolder folder;
};

TEST_F(LinePrinterTest, EachSpanThatEchoesIsOneTitledJobWithCrLf) {
  const std::string command = folder.Path("lp");
  LinePrinter printer(command.c_str());
  printer.CloseJob();  // a span that echoed nothing
  EXPECT_EQ(Read("args.txt"), "") << "a span with no text started a job";
  printer.EchoLine("The last caller has logged off.");
  printer.EchoLine("    Pellow is ");
  printer.CloseJob();
  printer.EchoLine("100% ");
  printer.CloseJob();
  EXPECT_EQ(Read("args.txt"), "-t pellow\n-t pellow\n");
  EXPECT_EQ(Read("job.txt"), "The last caller has logged off.\r\n    Pellow is \r\n100% \r\n");
}

TEST_F(LinePrinterTest, AFailingPrinterIsADeviceErrorWithHowTheCommandFailed) {
  constexpr int k57 = testing::NumberOf(ErrorNumber::kDeviceIoError);
  const auto echo = [](LinePrinter& p) { p.EchoLine("text"); };
  const auto echo_and_close = [](LinePrinter& p) {
    p.EchoLine("text");
    p.CloseJob();
  };
  const struct {
    const char* name;
    const char* script;  // null: no such command
    std::function<void(LinePrinter&)> action;
    testing::RaisedError error;  // its detail "": the command's path
  } cases[] = {
      {"not-installed", nullptr, echo, {k57, FailureFact::kCommandNotStarted, ENOENT, ""}},
      // Refused before the input is read: the first line fails.
      {"no-destination",
       "echo 'lp: Error - No default destination.' >&2; exit 1",
       echo,
       {k57, FailureFact::kCommandSaid, 0, "lp: Error - No default destination."}},
      // Refused once the input is read: the end of the job fails, with the first line it said.
      {"refused-at-the-end",
       "cat >/dev/null; printf '\\nlp: queue\\tgone\\nmore\\n' >&2; exit 1",
       echo_and_close,
       {k57, FailureFact::kCommandSaid, 0, "lp: queue gone"}},
      {"silent-failure", "cat >/dev/null; exit 3", echo_and_close,
       {k57, FailureFact::kCommandExitStatus, 3, ""}},
      {"killed", "cat >/dev/null; kill -TERM $$", echo_and_close,
       {k57, FailureFact::kCommandSignalled, SIGTERM, ""}},
      // Ended well without taking the first line.
      {"took-nothing", "exit 0", echo, {k57, FailureFact::kCommandStoppedReading, 0, ""}},
  };
  for (const auto& c : cases) {
    const std::string command = c.script ? WriteCommand(c.name, c.script) : folder.Path(c.name);
    testing::RaisedError expected = c.error;
    if (expected.detail.empty()) expected.detail = command;
    LinePrinter printer(command.c_str());
    EXPECT_EQ(testing::RaisedBy([&] { c.action(printer); }), expected) << c.name;
  }
}

}  // namespace
}  // namespace pellow
