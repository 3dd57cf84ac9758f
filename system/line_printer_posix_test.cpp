#include "system/line_printer_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/error.h"
#include "testing/step_error.h"

namespace pellow {
namespace {

// A stand-in print command in a scratch folder: it copies its input to a file beside it.
struct LinePrinterTest : ::testing::Test {
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // as the program runs: a command that quits is a failed write
    char folder[] = "/tmp/pellow-lp-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir = folder;
    WriteCommand("lp", "#!/bin/sh\ncat > \"$(dirname \"$0\")/job.txt\"\n");
    WriteCommand("lp-refusing", "#!/bin/sh\ncat > /dev/null\nexit 1\n");
  }
  void TearDown() override { system(("rm -rf '" + dir + "'").c_str()); }

  void WriteCommand(const std::string& name, const std::string& script) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << script;
    chmod(path.c_str(), 0755);
  }
  std::string Job() const {
    std::ifstream in(dir + "/job.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  int ErrorOf(void (*action)(LinePrinter&), const std::string& command) {
    const std::string path = dir + "/" + command;
    LinePrinter printer(path.c_str());
    return pellow::testing::ErrorNumberOf([&] { action(printer); });
  }

  std::string dir;
};

TEST_F(LinePrinterTest, EchoedLinesReachTheJobWithCrLf) {
  const std::string command = dir + "/lp";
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
