// Building an answerer: the unconfigured one, the credential forms and the endpoint checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answer_fixture.h"
#include "vesk_answer/answerer.h"
#include "vesk_answer/hosted/credential.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_testing/fake_http.h"

namespace vesk_answer::hosted {
namespace {

using testing::kDeviceCredential;
using testing::kSignedToken;

// Two asks are tried, an empty one and one with a question and two snippets, so the Unconfigured
// error is shown not to depend on the input. The fake records no request afterwards.
TEST(Unconfigured, AlwaysFailsAsUnconfiguredAndSendsNothing) {
  vesk_testing::FakeHttp fake;
  const Unconfigured answerer;
  EXPECT_EQ(answerer.name(), "unconfigured");
  for (const Ask& ask : {Ask{}, Ask{.question = "what was i working on", .snippets = {"a", "b"}}}) {
    const auto result = answerer.answer(ask);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), AnswerError{AnswerError::Unconfigured{}});
  }
  EXPECT_EQ(fake.request_count(), 0u);
}

// Each case pairs a raw credential with the value create should keep, or with nullopt when create
// must return null. Spaces, tabs and newlines are trimmed from both ends. Empty and blank-only
// text both refuse, because nothing is left after trimming. A carriage return, line feed or DEL
// byte inside the text also refuses, since the credential could not then be sent in a header.
TEST(HostedCreate, TrimsTheCredentialAndRefusesWhatCannotTravelInAHeader) {
  const Config config{.url = "https://answers.example/v1/chat/completions", .model = "m"};
  struct Case {
    const char* name;
    std::string credential;
    std::optional<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"plain", "secret", "secret"},
      {"blanks around", " \t secret \n", "secret"},
      {"only blanks", " \t\n ", std::nullopt},
      {"empty", "", std::nullopt},
      {"carriage return inside", "sec\rret", std::nullopt},
      {"line feed inside", "sec\nret", std::nullopt},
      {"delete inside", "sec\x7fret", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto hosted = Hosted::create(config, c.credential);
    // ASSERT rather than EXPECT: the loop stops unless a null result and a nullopt case agree, so
    // `*c.kept` below is only read when a value is expected.
    ASSERT_EQ(hosted != nullptr, c.kept.has_value());
    if (hosted) {
      EXPECT_EQ(hosted->credential(), *c.kept);
      // Every accepted credential yields the same fixed name and an answerer that starts out not
      // enrolled.
      EXPECT_EQ(hosted->name(), "hosted-openai-compatible-1");
      EXPECT_FALSE(hosted->enrolled());
    }
  }
}

TEST(HostedManaged, AcceptsOnlyEndpointsTheCredentialMayTravelTo) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"https://answers.example/api/vesk/v1/chat/completions", true},
      {"https://answers.example:8443/chat/completions", true},
      {"https://answers.example", true},
      {"http://127.0.0.1:8080/v1/chat/completions", true},
      {"http://127.0.0.1/chat/completions", true},
      {"http://[::1]:9000/chat/completions", true},
      {"http://localhost:8080/chat/completions", false},
      {"http://127.0.0.2/chat/completions", false},
      {"http://127.1/chat/completions", false},
      {"http://answers.example/chat/completions", false},
      {"https://answers.example/chat/completions?key=1", false},
      {"https://answers.example/chat/completions#top", false},
      {"https://user@answers.example/chat/completions", false},
      {"https://user:pw@answers.example/chat/completions", false},
      {"https://:pw@answers.example/chat/completions", false},
      {"ftp://answers.example/chat/completions", false},
      {"answers.example/chat/completions", false},
      {"/chat/completions", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // managed reports refusal only by returning null, so acceptance is read as a non-null result.
    EXPECT_EQ(Hosted::managed(Config{.url = c.url, .model = "m"}, kDeviceCredential) != nullptr, c.accepted);
  }
}

// Only the device credential and the signed token pass; an arbitrary key-like string is refused.
TEST(HostedManaged, AcceptsOnlyTheTwoCredentialForms) {
  const Config config{.url = "https://answers.example/chat/completions", .model = "m"};
  EXPECT_NE(Hosted::managed(config, kDeviceCredential), nullptr);
  EXPECT_NE(Hosted::managed(config, kSignedToken), nullptr);
  EXPECT_EQ(Hosted::managed(config, "sk-not-a-device-credential"), nullptr);
  // The form is checked before trimming.
  EXPECT_EQ(Hosted::managed(config, " " + kDeviceCredential), nullptr);
}

// Device form: "vk." followed by exactly 64 lower-case hex digits. Signed token: "v1.", then a
// middle of 16 to 128 characters, a dot, and a last part of exactly 43. '_' and '-' pass, '+' and
// '/' do not. Nothing may surround the text, and the token must have exactly three dot-separated
// parts. For example, the shortest token is 3 + 16 + 1 + 43 = 63 characters.
TEST(DeviceCredential, RecognisesTheDeviceAndSignedTokenForms) {
  const std::string hex64(64, 'f');
  // Builds "v1." + middle characters + "." + last characters of 'z'; fill lets a case swap the
  // middle's character to test the alphabet.
  const auto token = [](std::size_t middle, std::size_t last, char fill = 'A') {
    return "v1." + std::string(middle, fill) + "." + std::string(last, 'z');
  };
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"device form", "vk." + hex64, true},
      {"device form with digits", "vk.0123456789abcdef" + std::string(48, '0'), true},
      {"63 hex digits", "vk." + std::string(63, 'f'), false},
      {"65 hex digits", "vk." + std::string(65, 'f'), false},
      {"66 hex digits", "vk." + std::string(66, 'f'), false},
      {"upper-case hex digit", "vk.F" + std::string(63, 'f'), false},
      {"not hex", "vk.g" + std::string(63, 'f'), false},
      {"blank before", " vk." + hex64, false},
      {"prefix alone", "vk.", false},
      // A device prefix is never tried as a signed token, even when the rest would pass as one.
      {"device prefix, signed-token shape", "vk." + std::string(16, 'a') + "." + std::string(43, 'b'), false},
      {"signed token, shortest", token(16, 43), true},
      {"signed token, longest", token(128, 43), true},
      {"signed token with _ and -", "v1.abc_def-ghi_jklm." + std::string(42, '-') + "_", true},
      {"middle 15", token(15, 43), false},
      {"middle 129", token(129, 43), false},
      {"last 42", token(16, 42), false},
      {"last 44", token(16, 44), false},
      {"plus sign", token(16, 43, '+'), false},
      {"slash", token(16, 43, '/'), false},
      {"other version tag", "v2." + std::string(16, 'a') + "." + std::string(43, 'b'), false},
      {"four parts", token(16, 43) + ".x", false},
      {"two parts", "v1." + std::string(43, 'b'), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_device_credential(c.text), c.accepted);
  }
}

}  // namespace
}  // namespace vesk_answer::hosted
