// Provider credentials: the main database first, the keychain with a short wait, and the move of a
// keychain credential into the database.
#include <gtest/gtest.h>

#include "keychain_fixture.h"
#include "store_fixture.h"
#include "vesk_daemon/credentials.h"
#include "vesk_platform/keychain_file.h"
#include "vesk_testing/temp_home.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon {
namespace {

using vesk_daemon_test::HangingKeychain;
using vesk_daemon_test::KeychainWorld;
using Kind = CredentialLookup::Kind;
using From = CredentialLookup::From;

// The service name every test in this file stores under, in the database and in the fake keychain,
// with "default" as the keychain account.
constexpr std::string_view kService = "vesk.relate.provider";
// The one line said when a keychain credential is moved into the database; the move test checks
// that a second lookup does not say it again.
constexpr std::string_view kMoved =
    "vesk.relate.provider: moved into the encrypted store \u2014 the keychain will not ask about this one again";

class Credentials : public ::testing::Test {
 protected:
  vesk_testing::TempDir dir;
  // Declared after dir so that dir is built first: members are initialized in declaration order,
  // and open_test_store needs the folder to exist.
  vesk_store::Store store = vesk_daemon_test::open_test_store(dir);
  KeychainWorld world;
};

TEST_F(Credentials, OneInTheDatabaseIsTakenFromThereAndTheKeychainIsNotAsked) {
  ASSERT_TRUE(store.set_provider_credential(kService, "sk-db", 1));
  // The keychain holds a different value, so the result shows which tier answered.
  world.keychain->put(kService, "default", "sk-keychain");
  const auto found = credential_within(store, kService, world.access());
  EXPECT_EQ(found.kind(), Kind::found);
  EXPECT_EQ(found.from(), From::store);
  EXPECT_EQ(found.credential(), "sk-db");
  // A read count of zero proves the keychain was never consulted, and the item still being there
  // proves nothing was moved.
  EXPECT_EQ(world.keychain->reads(), 0);
  EXPECT_TRUE(world.keychain->item(kService, "default"));
  EXPECT_TRUE(world.lines.empty());
}

TEST_F(Credentials, OneOnlyInTheKeychainIsMovedOnceAndReadFromTheDatabaseAfter) {
  // The stored value has blanks and a newline around it; the expected "sk-keychain", both returned
  // and stored, shows the lookup trims it before using it.
  world.keychain->put(kService, "default", "  sk-keychain \n");
  const auto first = credential_within(store, kService, world.access());
  EXPECT_EQ(first.kind(), Kind::found);
  EXPECT_EQ(first.from(), From::keychain);
  EXPECT_EQ(first.credential(), "sk-keychain");
  EXPECT_EQ(store.provider_credential(kService), "sk-keychain");
  EXPECT_FALSE(world.keychain->item(kService, "default"));
  EXPECT_EQ(world.lines, std::vector<std::string>{std::string(kMoved)});

  // Reads are counted before the second lookup. An unchanged count, From::store, and still one
  // line together show that the moved credential is now served from the database alone.
  const int reads = world.keychain->reads();
  const auto second = credential_within(store, kService, world.access());
  EXPECT_EQ(second.from(), From::store);
  EXPECT_EQ(second.credential(), "sk-keychain");
  EXPECT_EQ(world.keychain->reads(), reads);
  EXPECT_EQ(world.lines.size(), 1u);
}

TEST_F(Credentials, AReaderFindsAKeychainCredentialWithoutMovingIt) {
  world.keychain->put(kService, "default", "sk-keychain");
  // The writer's handle taken as a reader: the reader's overload never writes.
  vesk_store::StoreReader& as_reader = store;
  const auto found = credential_within(as_reader, kService, world.access());
  EXPECT_EQ(found.from(), From::keychain);
  EXPECT_EQ(found.credential(), "sk-keychain");
  // The reader found it in the keychain, yet the item stays there and the database still has no
  // credential.
  EXPECT_TRUE(world.keychain->item(kService, "default"));
  EXPECT_EQ(store.provider_credential(kService), std::nullopt);
  EXPECT_TRUE(world.lines.empty());
}

TEST_F(Credentials, NothingAnywhereIsAbsent) {
  // The first pass leaves the keychain empty. The second stores only blanks, which still counts as
  // absent. That blank item stays in the keychain for the refusing-keychain check below.
  for (std::string_view blank : {"", "   "}) {
    if (!blank.empty()) world.keychain->put(kService, "default", blank);
    const auto lookup = credential_within(store, kService, world.access());
    EXPECT_EQ(lookup.kind(), Kind::absent);
    EXPECT_EQ(lookup.credential(), std::nullopt);
  }
  // A keychain that refuses counts as holding nothing.
  world.keychain->fail_all_reads(vesk_platform::keychain::status::auth_failed);
  // A refusal such as auth_failed gives absent, not unanswered, and says no line.
  EXPECT_EQ(credential_within(store, kService, world.access()).kind(), Kind::absent);
  EXPECT_TRUE(world.lines.empty());
}

TEST_F(Credentials, AKeychainThatDoesNotAnswerLeavesTheTierOffAndSaysSo) {
  world.keychain->put(kService, "default", "sk-keychain");
  // HangingKeychain wraps the fake keychain for kService and does not answer until released. The
  // access waits only 50 ms for it.
  auto hanging = std::make_shared<HangingKeychain>(world.keychain, std::string(kService));
  auto access = world.access(std::chrono::milliseconds(50));
  access.keychain = hanging;
  const auto lookup = credential_within(store, kService, access);
  // Released only after the lookup has returned unanswered, so the late answer arrives when nobody
  // waits for it.
  hanging->release();
  EXPECT_EQ(lookup.kind(), Kind::unanswered);
  EXPECT_EQ(lookup.credential(), std::nullopt);
  ASSERT_EQ(world.lines.size(), 1u);
  // The 50 ms wait shows in the message as 0s.
  EXPECT_EQ(world.lines[0],
            "vesk.relate.provider: the keychain did not answer within 0s \u2014 it is almost certainly waiting for "
            "you to unlock it or authorize this program in a prompt. This tier is OFF until then; everything else "
            "runs. Answer the prompt and restart, or run `veskd doctor` to see the state.");
  // The late answer is dropped: nothing is moved.
  EXPECT_EQ(store.provider_credential(kService), std::nullopt);
}

// This test uses a real file keychain under a temporary HOME through KeychainAccess::system(). The
// item is written under the earlier name "qiv.embed.provider", and the lookup asks for
// "vesk.embed.provider".
TEST(CredentialsFileKeychain, AnEarlierReleasesItemMovesThroughTheFileKeychain) {
  vesk_testing::TempHome home;
  vesk_testing::TempDir dir;
  auto store = vesk_daemon_test::open_test_store(dir);
  {
    vesk_platform::keychain::FileKeychain file(home.keychain_dir());
    ASSERT_TRUE(file.write("qiv.embed.provider", "default", std::vector<std::uint8_t>{'s', 'k', '-', '1'}));
  }
  std::vector<std::string> lines;
  auto access = KeychainAccess::system();
  // Replaces say so that the test collects the lines itself; the one line expected is the move
  // message.
  access.say = [&](std::string_view line) { lines.emplace_back(line); };

  const auto found = credential_within(store, "vesk.embed.provider", access);
  EXPECT_EQ(found.from(), From::keychain);
  EXPECT_EQ(found.credential(), "sk-1");
  EXPECT_EQ(store.provider_credential("vesk.embed.provider"), "sk-1");
  // The current-name copy is deleted; the earlier-name item stays for the uninstaller.
  vesk_platform::keychain::FileKeychain file(home.keychain_dir());
  EXPECT_FALSE(file.read("vesk.embed.provider", "default"));
  EXPECT_TRUE(file.read("qiv.embed.provider", "default"));
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace vesk_daemon
