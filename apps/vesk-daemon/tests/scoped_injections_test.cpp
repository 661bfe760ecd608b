// The store of scoped contexts and the record of packages awaiting acknowledgement.
#include <gtest/gtest.h>

#include "vesk_daemon/context/issued_packages.h"
#include "vesk_daemon/context/scoped_injections.h"

namespace vesk_daemon {
namespace {

vesk_graph::inject::Injection context(std::string text) {
  vesk_graph::inject::Injection injection;
  injection.text = std::move(text);
  return injection;
}

TEST(ScopedInjections, KeepsTheEightPlacesPutMostRecentlyEachForItsGeneration) {
  ScopedInjections scoped;
  for (int i = 0; i < 8; ++i) scoped.put("p" + std::to_string(i), 1, context("c" + std::to_string(i)));
  scoped.put("p0", 2, context("c0 again"));  // moves to the end
  scoped.put("p8", 2, context("c8"));        // the ninth place drops the oldest, now p1
  EXPECT_EQ(scoped.place_keys(), (std::vector<std::string>{"p2", "p3", "p4", "p5", "p6", "p7", "p0", "p8"}));

  struct Case {
    const char* place;
    std::uint64_t generation;
    const char* served;  // nullptr: nothing
  };
  const Case cases[] = {
      {"p0", 2, "c0 again"}, {"p0", 1, nullptr}, {"p1", 1, nullptr}, {"p7", 1, "c7"}, {"p7", 2, nullptr},
      {"nowhere", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.place) + "@" + std::to_string(c.generation));
    const auto* found = scoped.find(c.place, c.generation);
    if (c.served == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->text, c.served);
    }
  }
}

TEST(IssuedPackages, EachHandOutIsAcknowledgedOnceWithinTheWindow) {
  constexpr std::int64_t t = 1'000'000;
  IssuedPackages issued;
  issued.issue("ctx_a", t);
  issued.issue("ctx_a", t + 10);  // handed out twice
  issued.issue("ctx_b", t);
  EXPECT_TRUE(issued.claim("ctx_a", t + 20));
  EXPECT_TRUE(issued.claim("ctx_a", t + 20));
  EXPECT_FALSE(issued.claim("ctx_a", t + 20));
  EXPECT_FALSE(issued.claim("ctx_unknown", t + 20));
  // Past the window the hand-out is forgotten.
  EXPECT_FALSE(issued.claim("ctx_b", t + IssuedPackages::kAckWindowMs + 1));
  EXPECT_EQ(issued.size(), 0u);

  for (std::size_t i = 0; i <= IssuedPackages::kCapacity; ++i) issued.issue("ctx_" + std::to_string(i), t);
  EXPECT_EQ(issued.size(), IssuedPackages::kCapacity);
  EXPECT_FALSE(issued.claim("ctx_0", t)) << "the oldest goes first";
  EXPECT_TRUE(issued.claim("ctx_1", t));
}

}  // namespace
}  // namespace vesk_daemon
