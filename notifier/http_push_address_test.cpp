#include "notifier/http_push_address.h"

#include <gtest/gtest.h>

namespace pellow {
namespace {

TEST(HttpPushAddressTest, CredentialsLeaveTheAddressForTheHeaderAndAreShownHidden) {
  const struct {
    const char* address;
    const char* url;
    const char* authorization;
    const char* shown;
  } cases[] = {
      {"https://ntfy.sh/my-board", "https://ntfy.sh/my-board", "", "https://ntfy.sh/my-board"},
      {"HTTPS://Ntfy.Example:8443/board#x", "https://Ntfy.Example:8443/board", "",
       "https://Ntfy.Example:8443/board"},
      {"https://:tk_abc@ntfy.example/board", "https://ntfy.example/board", "Bearer tk_abc",
       "https://:***@ntfy.example/board"},
      {"https://phil:s3cr%40t@ntfy.example/board", "https://ntfy.example/board",
       "Basic cGhpbDpzM2NyQHQ=", "https://phil:***@ntfy.example/board"},
      {"http://phil@10.0.0.2:8080/b", "http://10.0.0.2:8080/b",
       "Basic cGhpbDo=", "http://phil@10.0.0.2:8080/b"},
      // ntfy's auth= holds the base64 of the whole header value, padded or not, URL-safe or not.
      {"https://ntfy.example/board?auth=QmVhcmVyIHRrX3h5eg&x=1", "https://ntfy.example/board?x=1",
       "Bearer tk_xyz", "https://ntfy.example/board?auth=***&x=1"},
      {"https://ntfy.example/b?auth=QmFzaWMgY0docGJEcHo=", "https://ntfy.example/b",
       "Basic cGhpbDpz", "https://ntfy.example/b?auth=***"},
      // A bare token there is taken as one.
      {"https://ntfy.example/b?auth=tk_plain", "https://ntfy.example/b", "Bearer tk_plain",
       "https://ntfy.example/b?auth=***"},
      {"http://[::1]:8080", "http://[::1]:8080", "", "http://[::1]:8080"},
  };
  for (const auto& c : cases) {
    const std::optional<HttpPushAddress> parsed = ParseHttpPushAddress(c.address);
    ASSERT_TRUE(parsed) << c.address;
    EXPECT_EQ(parsed->url, c.url) << c.address;
    EXPECT_EQ(parsed->authorization, c.authorization) << c.address;
    EXPECT_EQ(parsed->shown, c.shown) << c.address;
    for (const std::string& secret : parsed->secrets) {
      EXPECT_EQ(parsed->shown.find(secret), std::string::npos) << c.address;
      EXPECT_EQ(parsed->url.find(secret), std::string::npos) << c.address;
    }
  }
  EXPECT_EQ(ParseHttpPushAddress("http://[::1]:8080")->path, "/");
}

TEST(HttpPushAddressTest, WhatIsNoHttpAddressOrWouldAddHeadersIsRefused) {
  for (const char* address :
       {"ntfy.sh/board", "ftp://host/x", "https://", "https:///path", "https://user:pw@/x",
        "https://:tk%0d%0aX-Evil:%201@host/x", "https://host/x?auth=a%0d%0aX-Evil:1"}) {
    EXPECT_FALSE(ParseHttpPushAddress(address)) << address;
  }
}

TEST(HttpPushAddressTest, SecretsAreHiddenInAnyTextAndInAddressesNoRouteTakes) {
  std::optional<HttpPushAddress> webhook =
      ParseHttpPushAddress("https://discord.com/api/webhooks/123/tOkEn/");
  ASSERT_TRUE(webhook);
  HideLastPathPart(*webhook);
  EXPECT_EQ(webhook->shown, "https://discord.com/api/webhooks/123/***/");
  EXPECT_EQ(HideSecrets("POST to /api/webhooks/123/tOkEn failed; tOkEn", webhook->secrets),
            "POST to /api/webhooks/123/*** failed; ***");
  // A token that the rest of the address also holds is hidden where it is the token alone.
  std::optional<HttpPushAddress> short_token =
      ParseHttpPushAddress("https://discord.com/api/webhooks/9/o?wait=o");
  HideLastPathPart(*short_token);
  EXPECT_EQ(short_token->shown, "https://discord.com/api/webhooks/9/***?wait=o");

  EXPECT_EQ(ShownUnknownAddress("gopher://u:pw@host/x?key=v1&t=v2"),
            "gopher://***@host/x?key=***&t=***");
  EXPECT_EQ(ShownUnknownAddress("ntfy.sh/board"), "ntfy.sh/board");
}

}  // namespace
}  // namespace pellow
