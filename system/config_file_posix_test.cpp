#include "system/config_file_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/error.h"
#include "testing/step_error.h"

namespace pellow {
namespace {

namespace fs = std::filesystem;

// What opening pellow.cfg of the current directory gave: the error number, or the bytes read.
struct Opened {
  int error = 0;
  std::string bytes;
};

Opened OpenAndRead() {
  Opened opened;
  opened.error = testing::ErrorNumberOf([&] {
    const std::unique_ptr<ByteSource> file = PosixConfigFileOpener().OpenConfigFile();
    uint8_t block[512];
    while (const size_t count = file->ReadBlock(block, sizeof block)) {
      opened.bytes.append(reinterpret_cast<const char*>(block), count);
    }
  });
  return opened;
}

// The lowest free descriptor: the same before and after an open means nothing was left open.
int LowestFreeFd() {
  const int fd = dup(0);
  close(fd);
  return fd;
}

// Each test runs in a scratch directory of its own, made current for the test.
class ConfigFilePosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = (fs::temp_directory_path() / "pellow-config-XXXXXX").string();
    ASSERT_NE(mkdtemp(path.data()), nullptr);
    scratch_ = path;
    saved_cwd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(saved_cwd_, 0);
    ASSERT_EQ(chdir(scratch_.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(fchdir(saved_cwd_), 0);
    close(saved_cwd_);
    fs::remove_all(scratch_);
  }

  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  fs::path scratch_;
  int saved_cwd_ = -1;
};

TEST_F(ConfigFilePosixTest, FindsAndRefuses) {
  const int not_found = static_cast<int>(ErrorNumber::kFileNotFound);
  const int refused = static_cast<int>(ErrorNumber::kPathFileAccessError);
  struct Case {
    const char* what;
    std::function<void()> make;
    Opened expected;
  };
  const Case cases[] = {
      {"no file", [] {}, {not_found, ""}},
      {"the exact name", [] { Write("pellow.cfg", "8\r\n22\r\nS\r\n"); }, {0, "8\r\n22\r\nS\r\n"}},
      {"an empty file", [] { Write("pellow.cfg", ""); }, {0, ""}},
      {"in capitals", [] { Write("PELLOW.CFG", "upper"); }, {0, "upper"}},
      {"first spelling in byte order",
       [] {
         Write("Pellow.cfg", "b");
         Write("pellow.CFG", "c");
         Write("PELLOW.CFG", "a");
       },
       {0, "a"}},
      {"the exact name before others",
       [] {
         Write("PELLOW.CFG", "a");
         Write("pellow.cfg", "exact");
       },
       {0, "exact"}},
      {"only near names",
       [] {
         Write("pellow.cfg.bak", "x");
         Write("pellow.cf", "x");
       },
       {not_found, ""}},
      {"a dangling link", [] { symlink("absent", "pellow.cfg"); }, {not_found, ""}},
      {"a directory", [] { mkdir("pellow.cfg", 0755); }, {refused, ""}},
      {"a directory in capitals", [] { mkdir("PELLOW.CFG", 0755); }, {refused, ""}},
      {"a FIFO without a writer", [] { mkfifo("pellow.cfg", 0644); }, {refused, ""}},
      {"a link to /dev/zero", [] { symlink("/dev/zero", "pellow.cfg"); }, {refused, ""}},
      {"a link to a directory",
       [] {
         mkdir("d", 0755);
         symlink("d", "pellow.cfg");
       },
       {refused, ""}},
  };
  for (const Case& c : cases) {
    fs::remove_all(scratch_);
    fs::create_directory(scratch_);
    ASSERT_EQ(chdir(scratch_.c_str()), 0);
    c.make();
    const int free_fd = LowestFreeFd();
    const Opened opened = OpenAndRead();
    EXPECT_EQ(opened.error, c.expected.error) << c.what;
    EXPECT_EQ(opened.bytes, c.expected.bytes) << c.what;
    EXPECT_EQ(LowestFreeFd(), free_fd) << c.what << ": a descriptor was left open";
  }
}

// Run in a child without root's privileges where the test runs as root, which reads anything.
int OpenErrorWithoutPrivileges() {
  if (geteuid() != 0) return OpenAndRead().error;
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(255);
    }
    _exit(OpenAndRead().error);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ConfigFilePosixTest, UnreadableFileIsRefused) {
  ASSERT_EQ(chmod(scratch_.c_str(), 0755), 0);
  Write("pellow.cfg", "8,22,S");
  ASSERT_EQ(chmod("pellow.cfg", 0), 0);
  EXPECT_EQ(OpenErrorWithoutPrivileges(), static_cast<int>(ErrorNumber::kPathFileAccessError));
}

TEST_F(ConfigFilePosixTest, CurrentDirectoryRemovedIsPathNotFound) {
  ASSERT_EQ(mkdir("gone", 0755), 0);
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir((scratch_ / "gone").c_str()), 0);
  EXPECT_EQ(OpenAndRead().error, static_cast<int>(ErrorNumber::kPathNotFound));
}

}  // namespace
}  // namespace pellow
