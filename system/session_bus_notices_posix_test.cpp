/*
 * Checks how the session bus address is chosen, using real sockets, files and links in scratch
 * folders. The fixtures are made first, then a table pairs address values with runtime
 * directories, and two last calls cover a null directory and another uid. No bus is contacted:
 * only the returned address is compared.
 */
#include "system/session_bus_notices_posix.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "testing/scratch_folder.h"

namespace pellow {
namespace {

// A listening unix socket at `path`, as a bus daemon leaves one; false when it cannot be made.
bool MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // Closing the descriptor leaves the socket's name in the file system, which is all that lstat
  // needs to see.
  close(fd);
  return made;
}

TEST(SessionBusAddress, TheSetAddressElseTheUsersOwnSocketInTheRuntimeDirectory) {
  const uid_t uid = geteuid();
  testing::ScratchFolder with_bus;
  ASSERT_TRUE(MakeSocket(with_bus.Path("bus")));
  testing::ScratchFolder with_file;
  std::ofstream(with_file.Path("bus")) << "not a socket";
  testing::ScratchFolder with_link;
  // The link's target would pass on its own, so a refusal here comes from the link itself.
  ASSERT_EQ(symlink(with_bus.Path("bus").c_str(), with_link.Path("bus").c_str()), 0);
  testing::ScratchFolder spaced;
  // A space and a percent sign both need escaping: they become %20 and %25 in the expected
  // address.
  ASSERT_EQ(mkdir(spaced.Path("a b%").c_str(), 0700), 0);
  ASSERT_TRUE(MakeSocket(spaced.Path("a b%/bus")));
  const std::string dir = with_bus.path();

  const struct {
    const char* name;
    const char* bus_address;
    std::string runtime_dir;
    std::optional<std::string> expected;
  } cases[] = {
      {"address set", "unix:path=/elsewhere/bus", dir, "unix:path=/elsewhere/bus"},
      {"address empty", "", dir, "unix:path=" + dir + "/bus"},
      {"no bus, as a session says it", "disabled:", dir, std::nullopt},
      {"runtime directory's socket", nullptr, dir, "unix:path=" + dir + "/bus"},
      {"no runtime directory", nullptr, "", std::nullopt},
      {"a file, not a socket", nullptr, with_file.path(), std::nullopt},
      {"a link to a socket", nullptr, with_link.path(), std::nullopt},
      // The scratch folder's own name has only bytes that an address spells as they are.
      {"bytes spelt out", nullptr, spaced.Path("a b%"), "unix:path=" + spaced.Path("a%20b%25/bus")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionBusAddress(c.bus_address, c.runtime_dir.c_str(), uid), c.expected) << c.name;
  }
  EXPECT_EQ(SessionBusAddress(nullptr, nullptr, uid), std::nullopt);
  // The socket belongs to the run's user, so asking for uid + 1 gives an owner mismatch without
  // needing root.
  EXPECT_EQ(SessionBusAddress(nullptr, dir.c_str(), uid + 1), std::nullopt)
      << "another user's socket";
}

}  // namespace
}  // namespace pellow
