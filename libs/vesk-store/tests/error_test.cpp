#include "vesk_store/error.h"

#include <gtest/gtest.h>

namespace vesk_store::error {
namespace {

vesk_sqlite::Error constraint() { return {19, 275, "CHECK constraint failed: kind"}; }

TEST(StoreError, EveryVariantDisplaysItsText) {
  struct Case {
    Error error;
    std::string text;
  };
  const Case cases[] = {
      {constraint(), "sqlite: CHECK constraint failed: kind"},
      {Migration{3, 4, constraint()}, "migration 3 -> 4 failed; schema unchanged at 3: CHECK constraint failed: kind"},
      {FormatFromTheFuture{28, 27}, "database is format v28, this build understands v27 \u2014 upgrade vesk"},
      {LadderChanged{"0123456789abcdef", "none (created before this check existed)"},
       "migration ladder changed since this store was created (expected digest 0123456789abcdef, found none "
       "(created before this check existed)) \u2014 a rung was edited in place. Run `veskd migrate "
       "--accept-ladder`: it compares this store's schema against the ladder and re-records the fingerprint only if "
       "they match. If they do not, add a new rung instead of editing a shipped one."},
      {Keychain{"vesk.store.user: refused"}, "keychain: vesk.store.user: refused"},
      {KeychainAsleep{-25308, "User interaction is not allowed."},
       "keychain not available yet (-25308): User interaction is not allowed."},
      {Rng{"OS Error: 38"}, "could not generate a random key: OS Error: 38"},
      {MalformedKey{32, 16}, "stored key is malformed: expected 32 bytes, found 16"},
      {NotEncryptedOrWrongKey{"/home/u/Library/Application Support/vesk/user.db"},
       "database is not readable with the key from the keychain \u2014 wrong key, or the file is not an encrypted "
       "vesk store: /home/u/Library/Application Support/vesk/user.db"},
      {SqliteTooOld{"STRICT tables", "3.37.0", "3.31.1"}, "sqlite 3.31.1 is too old: STRICT tables requires 3.37.0"},
      {vesk_base::IoError{std::errc::no_such_file_or_directory, "HOME is not set"}, "io: HOME is not set"},
      {WriterGone{}, "the store writer thread has stopped"},
      {InvalidFeedback{"claim text is empty"}, "invalid claim feedback: claim text is empty"},
      {InvalidSemanticState{"bad key"}, "invalid semantic state: bad key"},
      {InvalidContextPackage{"recorded again"}, "invalid context package: recorded again"},
      {InvalidCredential{"it holds a control character"}, "invalid provider credential: it holds a control character"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text) << c.error.debug();
}

TEST(StoreError, SourcesAreTheWrappedErrors) {
  EXPECT_EQ(Error(constraint()).source(), "CHECK constraint failed: kind");
  EXPECT_EQ(Error(Migration{3, 4, constraint()}).source(), "CHECK constraint failed: kind");
  EXPECT_EQ(Error(vesk_base::IoError{std::errc::io_error, "disk"}).source(), "disk");
  EXPECT_EQ(Error(WriterGone{}).source(), std::nullopt);
  EXPECT_EQ(Error(MalformedKey{32, 33}).source(), std::nullopt);
}

TEST(StoreError, DebugFormNamesVariantAndFields) {
  EXPECT_EQ(Error(WriterGone{}).debug(), "WriterGone");
  EXPECT_EQ(Error(MalformedKey{32, 16}).debug(), "MalformedKey { expected: 32, found: 16 }");
  EXPECT_EQ(Error(KeychainAsleep{-25308, "locked"}).debug(), "KeychainAsleep { code: -25308, msg: \"locked\" }");
  EXPECT_EQ(Error(Keychain{"a\"b"}).debug(), "Keychain(\"a\\\"b\")");
  EXPECT_TRUE(Error(constraint()).is<Sqlite>());
  EXPECT_EQ(Error(FormatFromTheFuture{28, 27}).get<FormatFromTheFuture>().found, 28u);
}

}  // namespace
}  // namespace vesk_store::error
