// Error values with their causes, and the lines a failed run prints for them.
#include <gtest/gtest.h>

#include "vesk_daemon/entry.h"
#include "vesk_daemon/error.h"

namespace vesk_daemon {
namespace {

std::vector<std::string> chain_of(const Error& error) {
  std::vector<std::string> texts;
  for (const Error* e = &error; e != nullptr; e = e->cause()) texts.push_back(e->text());
  return texts;
}

TEST(ErrorValue, KeepsEachLibraryErrorsTextAndCause) {
  const vesk_sqlite::Error sqlite{11, 11, "database disk image is malformed"};
  const struct {
    Error error;
    std::vector<std::string> chain;
  } cases[] = {
      {Error("plain text"), {"plain text"}},
      {Error(std::string("formatted 42")), {"formatted 42"}},
      {Error(vesk_base::IoError{std::errc::permission_denied, "/x: Permission denied"}), {"/x: Permission denied"}},
      {Error(sqlite), {"database disk image is malformed"}},
      // A store error keeps the failure beneath it as its cause.
      {Error(vesk_store::Error(sqlite)), {"sqlite: database disk image is malformed", "database disk image is malformed"}},
      {Error(vesk_store::Error(vesk_store::error::MalformedKey{32, 7})),
       {"stored key is malformed: expected 32 bytes, found 7"}},
      {Error(vesk_store::Error(sqlite)).context("could not open user.db"),
       {"could not open user.db", "sqlite: database disk image is malformed", "database disk image is malformed"}},
  };
  for (const auto& c : cases) EXPECT_EQ(chain_of(c.error), c.chain);
}

// Stands for the libraries whose errors show a message rather than a text.
struct ClientFailure {
  std::string message() const { return "connection refused"; }
};

TEST(ErrorValue, TakesAnyLibraryErrorThatShowsAMessage) {
  EXPECT_EQ(Error(ClientFailure{}).text(), "connection refused");
}

TEST(ErrorValue, ContextLeavesTheErrorItWrapsUnchanged) {
  const Error inner("inner");
  const Error outer = inner.context("outer");
  EXPECT_EQ(chain_of(inner), std::vector<std::string>{"inner"});
  EXPECT_EQ(chain_of(outer), (std::vector<std::string>{"outer", "inner"}));
}

TEST(ErrorReport, OneLineForTheErrorThenOneForEachCauseInOrder) {
  EXPECT_EQ(error_report(Error("alone")), "[veskd] alone\n");
  EXPECT_EQ(error_report(Error("top", Error("middle", Error("bottom")))),
            "[veskd] top\n"
            "[veskd]   caused by: middle\n"
            "[veskd]   caused by: bottom\n");
}

}  // namespace
}  // namespace vesk_daemon
