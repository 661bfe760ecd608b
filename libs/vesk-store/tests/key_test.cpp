// Database keys and the keychain primitives, against the fake keychain (and once against the file
// store through the plain overloads).

#include "vesk_store/key.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "vesk_base/log.h"
#include "vesk_platform/keychain.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"

namespace {

namespace kc = vesk_platform::keychain;
namespace status = vesk_platform::keychain::status;
using vesk_store::key::SqlKey;
using Bytes = std::vector<std::uint8_t>;

// Bytes run first, first + 1, and so on, wrapping through the uint8_t cast. For example,
// pattern(3, 254) gives 254, 255, 0.
Bytes pattern(std::size_t n, std::uint8_t first = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

Bytes bytes_of(const SqlKey& k) { return Bytes(k.bytes().begin(), k.bytes().end()); }

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// This builds the exact text expected for a non-asleep keychain status, with the service, system
// message and code substituted in. The text is four lines, which the check below confirms by
// counting three newlines.
std::string refusal_text(std::string_view service, std::string_view system_text, std::int32_t code) {
  return fmt::format(
      "{}: the secret store refused this process access to the key ({}, code {}).\n"
      "A Keychain item's ACL names the exact binary that created it, so rebuilding the daemon asks again "
      "\u2014 signing does not prevent this.\n"
      "Click \"Always Allow\" on the prompt if one is showing.\n"
      "Your database and its key are untouched.",
      service, system_text, code);
}

// Each test gets a fresh fake keychain. Records logged during the test are read back through log.
class Keys : public ::testing::Test {
 protected:
  kc::FakeKeychain keychain;
  vesk_base::log::Capture log;
};

TEST_F(Keys, CreatesOnceThenReusesWithoutWriting) {
  auto first = SqlKey::fetch_or_create("vesk.store.user", keychain);
  ASSERT_TRUE(first) << first.error().message();
  // The new key is 32 bytes, not all zeros. It is stored under the service with account "vesk",
  // using a single write.
  EXPECT_NE(bytes_of(*first), Bytes(32, 0));
  EXPECT_EQ(keychain.item("vesk.store.user", "vesk"), bytes_of(*first));
  EXPECT_EQ(keychain.writes(), 1);

  auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, vesk_base::log::Level::info);
  EXPECT_EQ(records[0].message, "generated a new store key and saved it to the keychain");
  ASSERT_EQ(records[0].fields.size(), 1u);
  EXPECT_EQ(records[0].fields[0].name, "service");
  EXPECT_EQ(records[0].fields[0].value, "vesk.store.user");

  // The second call finds the item and returns it without writing or logging again.
  auto again = SqlKey::fetch_or_create("vesk.store.user", keychain);
  ASSERT_TRUE(again);
  EXPECT_EQ(bytes_of(*again), bytes_of(*first));
  EXPECT_EQ(keychain.writes(), 1);
  EXPECT_EQ(log.records().size(), 1u);

  // Each database has its own key.
  auto engine = SqlKey::fetch_or_create("vesk.store.engine", keychain);
  ASSERT_TRUE(engine);
  EXPECT_NE(bytes_of(*engine), bytes_of(*first));
}

TEST_F(Keys, CopiesTheEarlierNameKeyAndLeavesItInPlace) {
  const Bytes earlier = pattern(32, 40);
  // The earlier item is keyed by both the earlier service name and the account "qiv".
  keychain.put("qiv.store.engine", "qiv", earlier);

  auto key = SqlKey::fetch_or_create("vesk.store.engine", keychain);
  ASSERT_TRUE(key) << key.error().message();
  EXPECT_EQ(bytes_of(*key), earlier);
  EXPECT_EQ(keychain.item("vesk.store.engine", "vesk"), earlier);
  EXPECT_EQ(keychain.item("qiv.store.engine", "qiv"), earlier);
  // The earlier item is copied to (vesk.store.engine, vesk) and never removed, so the count of
  // removes stays at zero.
  EXPECT_EQ(keychain.removes(), 0);

  auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, vesk_base::log::Level::info);
  EXPECT_EQ(records[0].message, "migrated legacy Vesk store key");
  ASSERT_NE(records[0].field("service"), nullptr);
  ASSERT_NE(records[0].field("legacy"), nullptr);
  EXPECT_EQ(*records[0].field("service"), "vesk.store.engine");
  EXPECT_EQ(*records[0].field("legacy"), "qiv.store.engine");
  EXPECT_EQ(records[0].fields.size(), 2u);

  // The second call reads the current item only.
  const int reads = keychain.reads();
  auto again = SqlKey::fetch_or_create("vesk.store.engine", keychain);
  ASSERT_TRUE(again);
  EXPECT_EQ(bytes_of(*again), earlier);
  EXPECT_EQ(keychain.reads(), reads + 1);
  EXPECT_EQ(keychain.writes(), 1);
  EXPECT_EQ(log.records().size(), 1u);
}

TEST_F(Keys, FetchFindsAKeyUnderEitherNameAndNeverMakesOne) {
  // The result wraps an optional: an empty optional means nothing was found. No key is generated
  // and nothing is written.
  auto none = SqlKey::fetch("vesk.store.user", keychain);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_FALSE(*none);
  EXPECT_EQ(keychain.writes(), 0);
  EXPECT_EQ(keychain.size(), 0u);

  const Bytes earlier = pattern(32, 70);
  keychain.put("qiv.store.user", "qiv", earlier);
  auto found = SqlKey::fetch("vesk.store.user", keychain);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(bytes_of(**found), earlier);
  // Found under the earlier name, it is copied to the current one as fetch_or_create does.
  EXPECT_EQ(keychain.item("vesk.store.user", "vesk"), earlier);

  // Once every read fails with the asleep status, fetch reports KeychainAsleep instead of an empty
  // optional.
  keychain.fail_all_reads(status::interaction_not_allowed);
  auto asleep = SqlKey::fetch("vesk.store.user", keychain);
  ASSERT_FALSE(asleep);
  EXPECT_TRUE(asleep.error().is<vesk_store::error::KeychainAsleep>());
}

TEST_F(Keys, EarlierNameIsOnlyConsultedForKnownServices) {
  // The earlier item matches on both service and account. With account "vesk" it is ignored, and a
  // fresh key is created instead.
  keychain.put("qiv.store.user", "vesk", pattern(32));  // wrong account for an earlier key
  auto key = SqlKey::fetch_or_create("vesk.store.user", keychain);
  ASSERT_TRUE(key);
  EXPECT_NE(bytes_of(*key), pattern(32)) << "only (qiv.store.user, qiv) is an earlier key";

  // The name vesk.other has no earlier name in legacy_service, so the qiv.other item is never
  // read.
  keychain.put("qiv.other", "qiv", pattern(32));
  auto other = SqlKey::fetch_or_create("vesk.other", keychain);
  ASSERT_TRUE(other);
  EXPECT_NE(bytes_of(*other), pattern(32));
}

TEST_F(Keys, RefusesAStoredKeyOfTheWrongLengthEveryTime) {
  // Short, long and empty keys are all refused. The second attempt shows a refused key is never
  // replaced by a new one, so every later call refuses it too.
  for (std::size_t n : {std::size_t{16}, std::size_t{33}, std::size_t{0}}) {
    SCOPED_TRACE(n);
    kc::FakeKeychain store;
    store.put("vesk.store.user", "vesk", pattern(n));
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto key = SqlKey::fetch_or_create("vesk.store.user", store);
      ASSERT_FALSE(key);
      ASSERT_TRUE(key.error().is<vesk_store::error::MalformedKey>());
      EXPECT_EQ(key.error().get<vesk_store::error::MalformedKey>().expected, 32u);
      EXPECT_EQ(key.error().get<vesk_store::error::MalformedKey>().found, n);
      EXPECT_EQ(key.error().message(), fmt::format("stored key is malformed: expected 32 bytes, found {}", n));
    }
    EXPECT_EQ(store.item("vesk.store.user", "vesk"), pattern(n));
    EXPECT_EQ(store.writes(), 0);
  }
}

TEST_F(Keys, MalformedEarlierKeyIsCopiedAndThenRefused) {
  keychain.put("qiv.store.user", "qiv", pattern(16));
  // The copy happens before the length check, so the bad earlier key lands under the current name
  // and is refused from there.
  auto key = SqlKey::fetch_or_create("vesk.store.user", keychain);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().message(), "stored key is malformed: expected 32 bytes, found 16");
  EXPECT_EQ(keychain.item("vesk.store.user", "vesk"), pattern(16));
  EXPECT_EQ(keychain.item("qiv.store.user", "qiv"), pattern(16));
}

TEST_F(Keys, AsleepStatusesGiveKeychainAsleepAndWriteNothing) {
  // These four codes count as asleep wherever they occur. In the earlier-name case, the current
  // read finds nothing and the read of qiv.store.user fails. Either way no key is generated while
  // asleep.
  for (std::int32_t code : {-25308, -25320, -60007, -60008}) {
    SCOPED_TRACE(code);
    // Asleep when reading the current item, and when reading the earlier one.
    for (bool at_earlier : {false, true}) {
      kc::FakeKeychain store;
      if (at_earlier)
        store.fail_reads_for("qiv.store.user", code, "the keyring is locked");
      else
        store.fail_next_read(code, "the keyring is locked");
      auto key = SqlKey::fetch_or_create("vesk.store.user", store);
      ASSERT_FALSE(key);
      ASSERT_TRUE(key.error().is<vesk_store::error::KeychainAsleep>()) << key.error().debug();
      EXPECT_EQ(key.error().get<vesk_store::error::KeychainAsleep>().code, code);
      EXPECT_EQ(key.error().get<vesk_store::error::KeychainAsleep>().msg, "the keyring is locked");
      EXPECT_EQ(key.error().message(), fmt::format("keychain not available yet ({}): the keyring is locked", code));
      EXPECT_EQ(store.writes(), 0);
      EXPECT_EQ(store.size(), 0u);
    }
  }
}

TEST_F(Keys, OtherStatusesGiveTheRefusalText) {
  // Any other status, including the positive 1, gives a Keychain error carrying the full refusal
  // text.
  for (std::int32_t code : {-25293, -25291, -36, -128, 1}) {
    SCOPED_TRACE(code);
    kc::FakeKeychain store;
    store.fail_next_read(code, "access denied");
    auto key = SqlKey::fetch_or_create("vesk.store.user", store);
    ASSERT_FALSE(key);
    ASSERT_TRUE(key.error().is<vesk_store::error::Keychain>()) << key.error().debug();
    EXPECT_EQ(key.error().get<vesk_store::error::Keychain>().text, refusal_text("vesk.store.user", "access denied", code));
    EXPECT_EQ(store.writes(), 0);
  }
  const std::string text = refusal_text("s", "t", -1);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST_F(Keys, FailedWritesAreKeychainErrorsAndNothingIsKept) {
  // When the save fails, the error reads "keychain: <service>: <message>". Nothing is stored, and
  // the creation message is not logged, since it follows only a saved key.
  keychain.fail_next_write(status::auth_failed, "write refused");
  auto key = SqlKey::fetch_or_create("vesk.store.user", keychain);
  ASSERT_FALSE(key);
  ASSERT_TRUE(key.error().is<vesk_store::error::Keychain>());
  EXPECT_EQ(key.error().message(), "keychain: vesk.store.user: write refused");
  EXPECT_EQ(keychain.size(), 0u);
  EXPECT_TRUE(log.records().empty());

  // The next call creates another key.
  auto next = SqlKey::fetch_or_create("vesk.store.user", keychain);
  ASSERT_TRUE(next);
  EXPECT_EQ(keychain.item("vesk.store.user", "vesk"), bytes_of(*next));

  // A failed copy of an earlier key: the same text, no migration logged, the earlier key kept.
  keychain.put("qiv.store.engine", "qiv", pattern(32));
  keychain.fail_writes_for("vesk.store.engine", status::interaction_not_allowed, "locked");
  auto copied = SqlKey::fetch_or_create("vesk.store.engine", keychain);
  ASSERT_FALSE(copied);
  ASSERT_TRUE(copied.error().is<vesk_store::error::Keychain>()) << copied.error().debug();
  EXPECT_EQ(copied.error().message(), "keychain: vesk.store.engine: locked");
  EXPECT_EQ(keychain.item("qiv.store.engine", "qiv"), pattern(32));
  EXPECT_EQ(keychain.item("vesk.store.engine", "vesk"), std::nullopt);
  for (const auto& r : log.records()) EXPECT_NE(r.message, "migrated legacy Vesk store key");
}

TEST_F(Keys, NoKeyBytesInErrorsOrLogs) {
  const Bytes secret = pattern(16, 0xA0);
  keychain.put("vesk.store.user", "vesk", secret);
  auto key = SqlKey::fetch_or_create("vesk.store.user", keychain);
  ASSERT_FALSE(key);
  // Both the hex form and the raw bytes are searched for in the error text. A prefix of 8 hex
  // characters or 4 raw bytes is enough to show a leak.
  const std::string hex = fmt::format("{:02x}", fmt::join(secret, ""));
  const std::string raw(secret.begin(), secret.end());
  for (const std::string& shown : {key.error().message(), key.error().debug()}) {
    EXPECT_EQ(shown.find(hex.substr(0, 8)), std::string::npos) << shown;
    EXPECT_EQ(shown.find(raw.substr(0, 4)), std::string::npos) << shown;
  }

  auto created = SqlKey::fetch_or_create("vesk.store.engine", keychain);
  ASSERT_TRUE(created);
  const Bytes made = bytes_of(*created);
  const std::string made_hex = fmt::format("{:02x}", fmt::join(made, ""));
  // The creation log record is checked field by field for the same hex and raw prefixes of the new
  // key.
  for (const auto& r : log.records())
    for (const auto& f : r.fields) {
      EXPECT_EQ(f.value.find(made_hex.substr(0, 8)), std::string::npos);
      EXPECT_EQ(f.value.find(std::string(made.begin(), made.begin() + 4)), std::string::npos);
    }
}

TEST_F(Keys, DroppedAndMovedFromKeysAreZeroed) {
  keychain.put("vesk.store.user", "vesk", pattern(32));
  auto key = SqlKey::fetch_or_create("vesk.store.user", keychain);
  ASSERT_TRUE(key);
  // A size of exactly 32 means the key has no members besides its bytes, so zeroing those bytes
  // leaves nothing behind.
  static_assert(sizeof(SqlKey) == 32, "a key holds its 32 bytes and nothing else");

  alignas(SqlKey) unsigned char storage[sizeof(SqlKey)];
  // Placement new into a local buffer lets the bytes be read back after the destructor runs,
  // without touching freed memory.
  auto* placed = ::new (storage) SqlKey(std::move(*key));
  EXPECT_EQ(bytes_of(*key), Bytes(32, 0)) << "the moved-from key is wiped";
  EXPECT_EQ(bytes_of(*placed), pattern(32));

  placed->~SqlKey();
  // The storage outlives the key, so reading it back is reading our own buffer, not freed memory.
  unsigned char after[sizeof(SqlKey)];
  std::memcpy(after, storage, sizeof after);
  EXPECT_EQ(Bytes(after, after + sizeof after), Bytes(32, 0));

  // Move assignment wipes its source too.
  auto other = SqlKey::fetch_or_create("vesk.store.engine", keychain);
  ASSERT_TRUE(other);
  *other = std::move(*key);
  EXPECT_EQ(bytes_of(*other), Bytes(32, 0));
}

TEST(LegacyService, ExactCaseSensitiveTable) {
  // Only the exact lowercase names map to an earlier name. Case variants, a trailing space, an
  // earlier name itself, the empty string and vesk.service.access all give none.
  const std::pair<const char*, std::optional<std::string_view>> table[] = {
      {"vesk.store.user", "qiv.store.user"},
      {"vesk.store.engine", "qiv.store.engine"},
      {"vesk.answer.provider", "qiv.answer.provider"},
      {"vesk.embed.provider", "qiv.embed.provider"},
      {"vesk.relate.provider", "qiv.relate.provider"},
      {"vesk.service.access", std::nullopt},
      {"Vesk.store.user", std::nullopt},
      {"VESK.STORE.USER", std::nullopt},
      {"vesk.store.user ", std::nullopt},
      {"qiv.store.user", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [service, earlier] : table) EXPECT_EQ(vesk_store::key::legacy_service(service), earlier) << service;
}

TEST_F(Keys, KeychainGetMapsStatuses) {
  using vesk_store::key::keychain::get;
  // A missing item is success with an empty optional. A present item comes back as raw bytes of
  // any length, so 3 bytes pass at this layer.
  EXPECT_EQ(get("s", "a", keychain).value(), std::nullopt);
  keychain.put("s", "a", pattern(3));
  EXPECT_EQ(get("s", "a", keychain).value(), pattern(3));

  keychain.fail_next_read(status::in_dark_wake, "dark wake");
  auto asleep = get("s", "a", keychain);
  ASSERT_FALSE(asleep);
  EXPECT_TRUE(asleep.error().is<vesk_store::error::KeychainAsleep>());

  keychain.fail_next_read(-25293, "denied");
  auto refused = get("s", "a", keychain);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().get<vesk_store::error::Keychain>().text, refusal_text("s", "denied", -25293));
}

TEST_F(Keys, CredentialIsTrimmedTextOrNone) {
  using vesk_store::key::credential::get;
  // Leading and trailing ASCII and Unicode spaces are trimmed, while inner spaces are kept. Text
  // that is all spaces, empty, or not valid UTF-8 reads as none rather than an error.
  const std::pair<std::string, std::optional<std::string>> table[] = {
      {"  sk-live-123 \n", "sk-live-123"},
      {"\t\u00a0sk with inner space\u2003\r\n", "sk with inner space"},
      {"plain", "plain"},
      {"   \n\t ", std::nullopt},
      {"", std::nullopt},
      {"\u3000", std::nullopt},
      {"sk-\xff\xfe", std::nullopt},
      {"\xc3", std::nullopt},
  };
  for (const auto& [stored, expected] : table) {
    kc::FakeKeychain store;
    // Credentials are stored under the account "default", not "vesk".
    store.put("vesk.answer.provider", "default", stored);
    auto got = get("vesk.answer.provider", store);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, expected) << '"' << stored << '"';
  }
  EXPECT_EQ(get("vesk.answer.provider", keychain).value(), std::nullopt);
}

TEST_F(Keys, CredentialCopiesTheEarlierNameItem) {
  using vesk_store::key::credential::get;
  keychain.put("qiv.relate.provider", "default", " old-key\n");
  EXPECT_EQ(get("vesk.relate.provider", keychain).value(), "old-key");
  // The copy is made byte for byte, untrimmed; only the returned value is trimmed.
  EXPECT_EQ(keychain.item("vesk.relate.provider", "default"), text_bytes(" old-key\n")) << "copied as stored";
  EXPECT_EQ(keychain.item("qiv.relate.provider", "default"), text_bytes(" old-key\n"));

  // A service without an earlier name looks nowhere else.
  keychain.put("qiv.service.access", "default", "x");
  const int reads = keychain.reads();
  EXPECT_EQ(get("vesk.service.access", keychain).value(), std::nullopt);
  // Exactly one read means the qiv.service.access item was never looked up.
  EXPECT_EQ(keychain.reads(), reads + 1);

  // Errors on either read are returned; a failed copy is a Keychain error naming the service.
  kc::FakeKeychain store;
  store.fail_reads_for("qiv.embed.provider", status::interaction_not_allowed, "locked");
  EXPECT_TRUE(get("vesk.embed.provider", store).error().is<vesk_store::error::KeychainAsleep>());
  store.clear_failures();
  store.put("qiv.embed.provider", "default", "k");
  // Here the earlier read succeeds and the copy write fails. The error names the current service,
  // not the earlier one.
  store.fail_all_writes(-25293, "no");
  EXPECT_EQ(get("vesk.embed.provider", store).error().message(), "keychain: vesk.embed.provider: no");
}

TEST_F(Keys, CredentialRemoveTakesOnlyTheCurrentItem) {
  using vesk_store::key::credential::remove;
  // Removing an item that was never stored counts as success.
  EXPECT_TRUE(remove("vesk.answer.provider", keychain)) << "never stored is success";

  keychain.put("vesk.answer.provider", "default", "k");
  keychain.put("qiv.answer.provider", "default", "k");
  ASSERT_TRUE(remove("vesk.answer.provider", keychain));
  EXPECT_EQ(keychain.item("vesk.answer.provider", "default"), std::nullopt);
  EXPECT_EQ(keychain.item("qiv.answer.provider", "default"), text_bytes("k"));

  keychain.fail_next_remove(-25293, "denied");
  auto r = remove("vesk.answer.provider", keychain);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "keychain: vesk.answer.provider: denied");
}

// The plain overloads go to the system keychain; here that is a file store in a temporary folder.
TEST(KeysSystemKeychain, PlainOverloadsUseTheConfiguredStore) {
  vesk_testing::TempDir tmp("vesk-keys");
  // Setting the keychain directory variable sends the plain overloads to a file store inside the
  // temporary folder.
  vesk_testing::ScopedEnv keychain_dir(kc::kKeychainDirVariable, (tmp / "kc").string());

  auto first = SqlKey::fetch_or_create("vesk.store.user");
  ASSERT_TRUE(first) << first.error().message();
  auto again = SqlKey::fetch_or_create("vesk.store.user");
  ASSERT_TRUE(again);
  EXPECT_EQ(bytes_of(*again), bytes_of(*first));
  // The plain keychain::get with account "vesk" returns the same bytes that fetch_or_create saved.
  EXPECT_EQ(vesk_store::key::keychain::get("vesk.store.user", "vesk").value(), bytes_of(*first));

  EXPECT_EQ(vesk_store::key::credential::get("vesk.answer.provider").value(), std::nullopt);
  EXPECT_TRUE(vesk_store::key::credential::remove("vesk.answer.provider"));
}

}  // namespace
