// Reading a URL's parts as libcurl reads them, and its host as written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_http/url.h"

namespace vesk_http {
namespace {

// The scheme comes back lowercased while the host keeps its case as written.
TEST(ParseUrl, GivesThePartsOfAnAbsoluteUrl) {
  const auto parts = parse_url("HTTPS://me:pw@Host.example:8443/a/b?q=1#f");
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "Host.example");
  EXPECT_EQ(parts->user, "me");
  EXPECT_EQ(parts->password, "pw");
  EXPECT_TRUE(parts->has_query);
  EXPECT_TRUE(parts->has_fragment);

  // An IPv6 literal keeps its brackets, and missing credentials are nullopt rather than empty
  // strings.
  const auto bare = parse_url("http://[::1]:9/chat");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->host, "[::1]");
  EXPECT_EQ(bare->user, std::nullopt);
  EXPECT_EQ(bare->password, std::nullopt);
  EXPECT_FALSE(bare->has_query);
  EXPECT_FALSE(bare->has_fragment);

  // Each input lacks a scheme or a host: empty text, a host with no scheme, a bare path, a scheme
  // with nothing after it, and free text.
  for (const char* refused : {"", "host.example/path", "/chat/completions", "https://", "not a url"})
    EXPECT_FALSE(parse_url(refused).has_value()) << refused;
}

TEST(HostAsWritten, TakesTheTextBetweenUserInformationAndPort) {
  struct Case {
    const char* url;
    const char* host;
  };
  // The host ends at a port colon, a slash, '?' or '#'; "127.1" is kept unexpanded, and text with
  // no scheme gives an empty host.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080/chat", "127.0.0.1"},
      {"http://127.1/chat", "127.1"},
      {"http://[::1]:9/chat", "[::1]"},
      {"http://u:p@127.0.0.1/", "127.0.0.1"},
      {"https://Example.COM?q", "Example.COM"},
      {"https://example.com#f", "example.com"},
      {"no scheme here", ""},
  };
  for (const Case& c : cases) {
    // Tags any failure with the URL of the failing case.
    SCOPED_TRACE(c.url);
    EXPECT_EQ(host_as_written(c.url), c.host);
  }
}

}  // namespace
}  // namespace vesk_http
