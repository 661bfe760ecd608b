// The fake keychain's scripting and counting, which the key tests rely on.

#include <gtest/gtest.h>

#include "vesk_platform/keychain_fake.h"

namespace {

using namespace vesk_platform::keychain;

const std::vector<std::uint8_t> kData{1, 2, 3};

// Counts track calls, not successes: the failed first read and the remove that finds nothing are
// counted too, giving reads 2, writes 1, removes 2.
TEST(FakeKeychain, StoresAndCountsCalls) {
  FakeKeychain kc;
  EXPECT_EQ(kc.read("s", "a").error().status, status::item_not_found);
  ASSERT_TRUE(kc.write("s", "a", kData));
  EXPECT_EQ(kc.read("s", "a").value(), kData);
  EXPECT_EQ(kc.item("s", "a"), kData);
  EXPECT_EQ(kc.remove("s", "a").has_value(), true);
  EXPECT_EQ(kc.remove("s", "a").error().status, status::item_not_found);
  EXPECT_EQ(kc.reads(), 2);
  EXPECT_EQ(kc.writes(), 1);
  EXPECT_EQ(kc.removes(), 2);

  // put places the item directly, so writes() stays at 1 while size() shows the one item.
  kc.put("s", "a", "text");  // arranging is not counted
  EXPECT_EQ(kc.writes(), 1);
  EXPECT_EQ(kc.size(), 1u);
}

TEST(FakeKeychain, ScriptedFailures) {
  FakeKeychain kc;
  kc.put("s", "a", kData);

  // A scripted failure given no message carries the generic status_text of its status.
  kc.fail_next_read(status::interaction_not_allowed);
  auto first = kc.read("s", "a");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().status, status::interaction_not_allowed);
  EXPECT_EQ(first.error().message, status_text(status::interaction_not_allowed));
  EXPECT_TRUE(kc.read("s", "a")) << "a next-failure answers once";

  // Scoped to service "other": reads of "s" still succeed, and the given status and message come
  // back unchanged.
  kc.fail_reads_for("other", -1, "scripted text");
  EXPECT_TRUE(kc.read("s", "a"));
  EXPECT_EQ(kc.read("other", "a").error().message, "scripted text");
  EXPECT_EQ(kc.read("other", "a").error().status, -1);

  // Unlike the next-failure scripts, this one holds for every later write until it is cleared.
  kc.fail_all_writes(status::auth_failed);
  EXPECT_EQ(kc.write("s", "a", {}).error().status, status::auth_failed);
  EXPECT_EQ(kc.write("s", "a", {}).error().status, status::auth_failed);
  EXPECT_EQ(kc.item("s", "a"), kData) << "a failed write changes nothing";

  kc.fail_next_remove(-2);
  EXPECT_EQ(kc.remove("s", "a").error().status, -2);

  kc.clear_failures();
  EXPECT_TRUE(kc.write("s", "a", {}));
  // With the scripts gone, "other" was never stored, so its read is a plain item_not_found.
  EXPECT_TRUE(kc.read("other", "a").error().status == status::item_not_found);
}

// is_asleep is true for exactly these four codes. The false list includes 0 and -25309 and -60006,
// which lie one away from two of them.
TEST(KeychainStatus, AsleepStatusesAreExactlyTheFour) {
  for (std::int32_t s : {-25308, -25320, -60007, -60008}) EXPECT_TRUE(is_asleep(s)) << s;
  for (std::int32_t s : {-25300, -25291, -25293, -36, -50, 0, -25309, -60006}) EXPECT_FALSE(is_asleep(s)) << s;
}

}  // namespace
