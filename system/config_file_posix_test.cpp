/*
 * Exercises the opener on real directory entries: plain files, links, a socket, a FIFO,
 * directories and a removed current directory. OpenAndRead turns one open and read into a
 * comparable record, which the table test checks together with the count of open descriptors. The
 * remaining tests cover a file without read permission, the listing of spellings, and the vanished
 * directory. The tests use relative names, so they depend on the fixture having made the scratch
 * folder current.
 */
#include "system/config_file_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "testing/child_process.h"
#include "testing/scratch_folder.h"
#include "testing/step_error.h"

namespace pellow {
namespace {

namespace fs = std::filesystem;
using testing::WriteWholeFile;

// What opening pellow.cfg of the current directory gave: the error number, or the bytes read,
// and what the open met where it failed.
struct Opened {
  int error = 0;
  std::string bytes;
  ConfigOpenCause cause = ConfigOpenCause::kUnknown;
  std::string link_target = {};
};

// The opener lives outside the lambda so that its facts can still be asked for after a failed
// open. The file lives inside it, so its descriptor is closed before the function returns, as the
// leak check in FindsAndRefuses needs.
Opened OpenAndRead() {
  Opened opened;
  PosixConfigFileOpener opener;
  opened.error = testing::ErrorNumberOf([&] {
    const std::unique_ptr<ByteSource> file = opener.OpenConfigFile();
    uint8_t block[512];
    // ReadBlock gives 0 at the end of the file, which ends the loop; an empty file leaves bytes
    // empty with error 0.
    while (const size_t count = file->ReadBlock(block, sizeof block)) {
      opened.bytes.append(reinterpret_cast<const char*>(block), count);
    }
  });
  opened.cause = opener.OpenFacts().cause;
  opened.link_target = opener.OpenFacts().link_target;
  return opened;
}

// The lowest free descriptor: the same before and after an open means nothing was left open.
int LowestFreeFd() {
  // dup returns the lowest number not in use, so a leaked descriptor below or at the old value
  // shifts the result. Descriptor 0 must be open.
  const int fd = dup(0);
  close(fd);
  return fd;
}

// Each test runs in a scratch directory of its own, made current for the test.
class ConfigFilePosixTest : public ::testing::Test {
 protected:
  testing::CurrentScratchFolder folder_;
  // Declared after folder_, from which it is initialised; members are initialised in the order of
  // declaration.
  const fs::path scratch_ = folder_.path();
};

TEST_F(ConfigFilePosixTest, FindsAndRefuses) {
  const int not_found = static_cast<int>(ErrorNumber::kFileNotFound);
  const int refused = static_cast<int>(ErrorNumber::kPathFileAccessError);
  struct Case {
    const char* what;
    std::function<void()> make;
    Opened expected;
  };
  using Cause = ConfigOpenCause;
  // Fields left out of an expected value keep their defaults, so a row that opens also demands
  // cause kUnknown and no link target.
  const Case cases[] = {
      {"no file", [] {}, {not_found, "", Cause::kNoSuchName}},
      {"the exact name",
       [] { WriteWholeFile("pellow.cfg", "8\r\n22\r\nS\r\n"); },
       {0, "8\r\n22\r\nS\r\n"}},
      {"an empty file", [] { WriteWholeFile("pellow.cfg", ""); }, {0, ""}},
      {"in capitals", [] { WriteWholeFile("PELLOW.CFG", "upper"); }, {0, "upper"}},
      {"first spelling in byte order",
       [] {
         // Capitals sort before small letters in byte order: PELLOW.CFG precedes Pellow.cfg at its
         // second letter, and both precede pellow.CFG. The files are created in another order, so
         // "a" can't win by being first made.
         WriteWholeFile("Pellow.cfg", "b");
         WriteWholeFile("pellow.CFG", "c");
         WriteWholeFile("PELLOW.CFG", "a");
       },
       {0, "a"}},
      {"the exact name before others",
       [] {
         WriteWholeFile("PELLOW.CFG", "a");
         WriteWholeFile("pellow.cfg", "exact");
       },
       {0, "exact"}},
      {"only near names",
       [] {
         WriteWholeFile("pellow.cfg.bak", "x");
         WriteWholeFile("pellow.cf", "x");
       },
       {not_found, "", Cause::kNoSuchName}},
      {"a dangling link",
       [] { symlink("absent", "pellow.cfg"); },
       {not_found, "", Cause::kDanglingLink, "absent"}},
      {"a loop of links",
       [] {
         // The open fails with ELOOP, and the target reported is one step of the chain, "other",
         // not a resolved path.
         symlink("other", "pellow.cfg");
         symlink("pellow.cfg", "other");
       },
       {not_found, "", Cause::kLinkLoop, "other"}},
      {"a link to itself in capitals",
       [] { symlink("PELLOW.CFG", "PELLOW.CFG"); },
       {not_found, "", Cause::kLinkLoop, "PELLOW.CFG"}},
      {"a socket",
       [] {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "pellow.cfg");
         bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         // Closing the socket leaves its name in the directory, so the open meets a socket nobody
         // listens on.
         close(fd);
       },
       {refused, "", Cause::kSocket}},
      {"a directory", [] { mkdir("pellow.cfg", 0755); }, {refused, "", Cause::kDirectory}},
      {"a directory in capitals",
       [] { mkdir("PELLOW.CFG", 0755); },
       {refused, "", Cause::kDirectory}},
      {"a FIFO without a writer", [] { mkfifo("pellow.cfg", 0644); }, {refused, "", Cause::kFifo}},
      {"a link to /dev/zero",
       [] { symlink("/dev/zero", "pellow.cfg"); },
       {refused, "", Cause::kOtherType, "/dev/zero"}},
      {"a link to a directory",
       [] {
         mkdir("d", 0755);
         symlink("d", "pellow.cfg");
       },
       {refused, "", Cause::kDirectory, "d"}},
  };
  for (const Case& c : cases) {
    // This deletes the process's current directory too; the new one is a different directory under
    // the same path, so chdir must follow before make uses relative names.
    fs::remove_all(scratch_);
    fs::create_directory(scratch_);
    ASSERT_EQ(chdir(scratch_.c_str()), 0);
    c.make();
    // Taken after make, so that only descriptors left by the open itself count.
    const int free_fd = LowestFreeFd();
    const Opened opened = OpenAndRead();
    EXPECT_EQ(opened.error, c.expected.error) << c.what;
    EXPECT_EQ(opened.bytes, c.expected.bytes) << c.what;
    EXPECT_EQ(opened.cause, c.expected.cause) << c.what;
    EXPECT_EQ(opened.link_target, c.expected.link_target) << c.what;
    EXPECT_EQ(LowestFreeFd(), free_fd) << c.what << ": a descriptor was left open";
  }
}

// Run in a child without root's privileges where the test runs as root, which reads anything:
// the error number, or 254 when the open did not say the file may not be read.
int OpenErrorWithoutPrivileges() {
  const auto unreadable_error = [] {
    const Opened opened = OpenAndRead();
    return opened.cause == ConfigOpenCause::kNotReadable ? opened.error : 254;
  };
  if (geteuid() != 0) return unreadable_error();
  return testing::RunInChild([&] {
    constexpr uid_t kNobody = 65534;
    // Groups and group id go first: once the user id is given up, the process may no longer change
    // them. It cannot regain root either, hence the child.
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      return 255;
    }
    return unreadable_error();
  });
}

TEST_F(ConfigFilePosixTest, UnreadableFileIsRefusedAsNotReadable) {
  // Lets the unprivileged child enter the folder, so that the refusal comes from the file's own
  // mode.
  ASSERT_EQ(chmod(scratch_.c_str(), 0755), 0);
  for (const char* name : {"pellow.cfg", "PELLOW.CFG"}) {
    // On the second pass the exact name must be gone, or it would be opened first and the search
    // by letter case never reached.
    fs::remove(scratch_ / "pellow.cfg");
    WriteWholeFile(name, "8,22,S");
    ASSERT_EQ(chmod(name, 0), 0);
    EXPECT_EQ(OpenErrorWithoutPrivileges(), static_cast<int>(ErrorNumber::kPathFileAccessError))
        << name;
  }
}

TEST_F(ConfigFilePosixTest, SpellingsAreListedInByteOrder) {
  EXPECT_EQ(ConfigFileSpellingsHere(), std::vector<std::string>{});
  for (const char* name :
       {"Pellow.Cfg", "pellow.cfg", "PELLOW.CFG", "pellow.cfg.bak", "pellowcfg"}) {
    WriteWholeFile(name, "8,22,S");
  }
  EXPECT_EQ(ConfigFileSpellingsHere(),
            (std::vector<std::string>{"PELLOW.CFG", "Pellow.Cfg", "pellow.cfg"}));
}

TEST_F(ConfigFilePosixTest, CurrentDirectoryRemovedIsPathNotFound) {
  ASSERT_EQ(mkdir("gone", 0755), 0);
  ASSERT_EQ(chdir("gone"), 0);
  // The absent name leads to the search of ".", which still opens; its link count of 0 then gives
  // the directory's error instead of file not found.
  ASSERT_EQ(rmdir((scratch_ / "gone").c_str()), 0);
  EXPECT_EQ(OpenAndRead().error, static_cast<int>(ErrorNumber::kPathNotFound));
}

}  // namespace
}  // namespace pellow
