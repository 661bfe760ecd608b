// URL query stripping borrows a prefix of its input.

#include "vesk_types/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vesk_types::strip_url_query;

TEST(StripUrlQuery, CutsBeforeTheFirstQueryOrFragmentMark) {
  const std::pair<const char*, const char*> table[] = {
      {"https://a.example/path/x?q=1#frag", "https://a.example/path/x"},
      {"https://a.example/p#top?not=query", "https://a.example/p"},
      {"https://a.example/p", "https://a.example/p"},
      {"https://a.example/p?", "https://a.example/p"},
      {"?only", ""},
      {"#", ""},
      {"", ""},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(strip_url_query(in), out) << in;
}

TEST(StripUrlQuery, BorrowsFromItsInput) {
  std::string url = "https://a.example/p?q";
  auto stripped = strip_url_query(url);
  EXPECT_EQ(stripped.data(), url.data());
  static_assert(strip_url_query("x?y") == "x");
}

TEST(StripUrlCredentials, DropsUserNameAndPasswordOnly) {
  const std::pair<const char*, const char*> table[] = {
      {"https://user:secret@a.example/p", "https://a.example/p"},
      {"https://user@a.example:8443/p", "https://a.example:8443/p"},
      {"https://a:b@c@a.example/", "https://a.example/"},
      {"https://a.example/p@q", "https://a.example/p@q"},
      {"https://a.example/?to=x@y", "https://a.example/?to=x@y"},
      {"https://a.example#me@x", "https://a.example#me@x"},
      {"mailto:me@a.example", "mailto:me@a.example"},
      {"ftp://u:p@host", "ftp://host"},
      {"", ""},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(vesk_types::strip_url_credentials(in), out) << in;
}

}  // namespace
