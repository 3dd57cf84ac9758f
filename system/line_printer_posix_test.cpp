#include "system/line_printer_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/error.h"
#include "testing/scratch_folder.h"
#include "testing/step_error.h"

namespace pellow {
namespace {

// A stand-in print command in a scratch folder: it copies its input to a file beside it.
struct LinePrinterTest : ::testing::Test {
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // as the program runs: a command that quits is a failed write
    WriteCommand("lp", "#!/bin/sh\ncat > \"$(dirname \"$0\")/job.txt\"\n");
    WriteCommand("lp-refusing", "#!/bin/sh\ncat > /dev/null\nexit 1\n");
  }

  void WriteCommand(const std::string& name, const std::string& script) {
    testing::WriteWholeFile(folder.Path(name), script);
    chmod(folder.Path(name).c_str(), 0755);
  }
  std::string Job() const { return testing::ReadWholeFile(folder.Path("job.txt")); }
  int ErrorOf(void (*action)(LinePrinter&), const std::string& command) {
    const std::string path = folder.Path(command);
    LinePrinter printer(path.c_str());
    return pellow::testing::ErrorNumberOf([&] { action(printer); });
  }

  testing::ScratchFolder folder;
};

TEST_F(LinePrinterTest, EchoedLinesReachTheJobWithCrLf) {
  const std::string command = folder.Path("lp");
  LinePrinter printer(command.c_str());
  printer.EchoLine("not in any job");
  printer.OpenJob();
  printer.EchoLine("The last caller has logged off.");
  printer.EchoLine("    Pellow is ");
  printer.CloseJob();
  EXPECT_EQ(Job(), "The last caller has logged off.\r\n    Pellow is \r\n");
}

TEST_F(LinePrinterTest, APrinterThatCannotTakeTheTextIsADeviceError) {
  const struct {
    const char* command;
    void (*action)(LinePrinter&);
  } cases[] = {
      {"missing-lp", [](LinePrinter& p) { p.OpenJob(); }},
      {"lp-refusing",
       [](LinePrinter& p) {
         p.OpenJob();
         p.EchoLine("text");
         p.CloseJob();
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.action, c.command), 57) << c.command;
  }
}

}  // namespace
}  // namespace pellow
