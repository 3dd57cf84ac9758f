/*
 * Runs ParseServerAddress over a table of address strings and compares the four fields of what it
 * returns with those of a hand-built ServerAddress.
 */
#include "sound/server_address.h"

#include <gtest/gtest.h>

namespace pellow {
namespace {

TEST(ServerAddressTest, ReadsTheFirstServerAsTheClientLibraryDoes) {
  // The host and port stay empty here, which also pins that the parser returns before it fills in
  // the default port for a socket.
  const auto socket = [](const char* path) { return ServerAddress{true, path, "", ""}; };
  const auto tcp = [](const char* host, const char* port) {
    return ServerAddress{false, "", host, port};
  };
  const struct {
    const char* text;
    ServerAddress address;
  } cases[] = {
      {"unix:/run/user/1000/pulse/native", socket("/run/user/1000/pulse/native")},
      {"/home/bbs/chime.sock", socket("/home/bbs/chime.sock")},
      {"{4c2a1e}unix:/home/bbs/chime.sock", socket("/home/bbs/chime.sock")},
      {"tcp:192.168.1.20:4713", tcp("192.168.1.20", "4713")},
      {"tcp4:10.0.0.2:1234", tcp("10.0.0.2", "1234")},
      {"tcp:desktop", tcp("desktop", "4713")},
      {"desktop", tcp("desktop", "4713")},
      {"tcp::4714", tcp("localhost", "4714")},
      {"tcp6:[::1]:4714", tcp("::1", "4714")},
      {"[fe80::1]", tcp("fe80::1", "4713")},
      {"tcp:desktop:4713 unix:/run/user/1000/pulse/native", tcp("desktop", "4713")},
      {"unix:/home/bbs/chime.sock\ttcp:desktop", socket("/home/bbs/chime.sock")},
  };
  for (const auto& c : cases) {
    const ServerAddress address = ParseServerAddress(c.text);
    // ServerAddress defines no operator==, so the fields are compared one at a time; the input
    // text is printed to tell the failing row.
    EXPECT_EQ(address.is_unix, c.address.is_unix) << c.text;
    EXPECT_EQ(address.path, c.address.path) << c.text;
    EXPECT_EQ(address.host, c.address.host) << c.text;
    EXPECT_EQ(address.port, c.address.port) << c.text;
  }
}

}  // namespace
}  // namespace pellow
