#pragma once
// Tables of reply lines with the reply they read as, or the exact text their reading fails with;
// the line a reply is written as.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_proto/response.h"

namespace proto_reply_cases {

using vesk_server::proto::Response;

struct Reads {
  std::string line;
  Response expected;
};

struct Fails {
  std::string line;
  std::string text;
};

inline std::string written(const Response& r) { return r.serialize(); }

inline void expect_reads(const std::vector<Reads>& cases) {
  for (const Reads& c : cases) {
    auto r = Response::deserialize(c.line);
    ASSERT_TRUE(r.has_value()) << c.line << " : " << r.error().text();
    EXPECT_EQ(*r, c.expected) << c.line << "\n got: " << r->debug() << "\n want: " << c.expected.debug();
  }
}

inline void expect_fails(const std::vector<Fails>& cases) {
  for (const Fails& c : cases) {
    auto r = Response::deserialize(c.line);
    ASSERT_FALSE(r.has_value()) << c.line << " read as " << r->debug();
    EXPECT_EQ(r.error().text(), c.text) << c.line;
  }
}

}  // namespace proto_reply_cases
