// Putting replaced texts back: fixed replies, texts that already hold placeholder-shaped text, and
// a generated corpus for which restore(redact(x)) must give x back.

#include "vesk_answer/redact.h"

#include "redact_fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vesk_answer::redact {
namespace {

using namespace fixtures;

// The numbers of the placeholders in `text`, in order.
std::vector<std::size_t> placeholder_numbers(const std::string& text) {
  std::vector<std::size_t> out;
  const std::string open = "[redacted:";
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    std::size_t i = at + open.size();
    if (i >= text.size() || text[i] < '1' || text[i] > '9') continue;
    std::size_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 1000000) n = n * 10 + (text[i++] - '0');
    if (i < text.size() && text[i] == ']') out.push_back(n);
  }
  return out;
}

TEST(RedactRestore, ReplyQuotingPlaceholders) {
  const Redacted r = redact("a " + kGithub + " b " + kAws);
  ASSERT_EQ(r.text, "a [redacted:1] b [redacted:2]");
  EXPECT_EQ(r.restore("Use [redacted:2], not [redacted:1] or [redacted:1]."),
            "Use " + kAws + ", not " + kGithub + " or " + kGithub + ".");
  // Unknown numbers, the closing bracket and near-misses keep their text.
  const std::string untouched =
      "[redacted:3] [redacted:10] [redacted:01] [redacted:0] [redacted:] [redacted:1 [redacted:99999999999999999999999]";
  EXPECT_EQ(r.restore(untouched), untouched);
  EXPECT_EQ(r.restore(""), "");
  EXPECT_EQ(Redacted{}.restore("[redacted:1]"), "[redacted:1]");
}

// A replaced text that itself looks like a placeholder is put back as it is, not expanded again.
TEST(RedactRestore, InsertedTextIsNotScannedAgain) {
  const Redacted r{"[redacted:1] [redacted:2]", {{"[redacted:1]", "[redacted:2]"}, {"[redacted:2]", "secret"}}};
  EXPECT_EQ(r.restore(r.text), "[redacted:2] secret");
}

struct LiteralCase {
  const char* name;
  std::string input;
  std::string expected;
  std::vector<std::string> replaced;
};

TEST(RedactRestore, TextThatAlreadyHoldsPlaceholders) {
  const std::vector<LiteralCase> cases = {
      // Without credentials nothing changes: the stored-correction scrub relies on it.
      {"placeholder alone", "[redacted:1]", "[redacted:1]", {}},
      {"text redacted before", "key=[redacted:1] and [redacted:2]\n", "key=[redacted:1] and [redacted:2]\n", {}},
      {"literal before a token", "see [redacted:1] then " + kGithub, "see [redacted:1] then [redacted:2]",
       {"[redacted:1]", kGithub}},
      {"literal after a token", kGithub + " [redacted:1]", "[redacted:1] [redacted:2]", {kGithub, "[redacted:1]"}},
      {"literal inside a word", "x[redacted:7]y=" + kSlack, "x[redacted:1]y=[redacted:2]", {"[redacted:7]", kSlack}},
      {"literal inside a replaced url", "[redacted:2] x=postgres://u:[redacted:2]@h " + kGithub,
       "[redacted:1] x=[redacted:2] [redacted:3]", {"[redacted:2]", "postgres://u:[redacted:2]@h", kGithub}},
      {"literal after a key block", "-----BEGIN PRIVATE KEY-----\n[redacted:1]\n",
       "[redacted:1]\n[redacted:2]\n", {"-----BEGIN PRIVATE KEY-----", "[redacted:1]"}},
      {"near-misses are not placeholders", "[redacted:0] [redacted:01] [redacted:] [redacted:x " + kGithub,
       "[redacted:0] [redacted:01] [redacted:] [redacted:x [redacted:1]", {kGithub}},
      {"open bracket before a token", "[redacted:" + kGithub + "]", "[redacted:[redacted:1]]", {kGithub}},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Redacted r = redact(c.input);
    EXPECT_EQ(r.text, c.expected);
    std::vector<std::string> replaced;
    for (const Pair& p : r.pairs) replaced.push_back(p.second);
    EXPECT_EQ(replaced, c.replaced);
    EXPECT_EQ(r.restore(r.text), c.input);
    // Redacting the result again changes nothing.
    EXPECT_EQ(redact(r.text).text, r.text);
  }
}

// Pieces that texts are generated from: credentials of every rule, near-misses, key-block lines,
// placeholder-shaped text, multibyte and invalid UTF-8.
std::vector<std::string> fragments() {
  return {
      kGithub, kGithubOther, kStripe, kSlack, kOpenAi, kAws, kJwt, "sk_" + tail(16), "ghp_" + tail(15),
      "AKIA" + tail(16), "eyJ" + tail(8) + "." + tail(8), "SG." + tail(22) + "." + tail(43),
      "postgres://admin:s3cret@db/app", "https://u:@h/x", "https://h/p@q:r", "redis://:pw@cache",
      "https://a.example/?next=https://u:p@b", "://", "u:p@h",
      "-----BEGIN RSA PRIVATE KEY-----", "-----END RSA PRIVATE KEY-----", "-----BEGIN OPENSSH PRIVATE KEY-----",
      base64_line(64), base64_line(15), base64_line(16), "Proc-Type: 4,ENCRYPTED", "DEK-Info:", "END", "-----",
      "[redacted:1]", "[redacted:2]", "[redacted:10]", "[redacted:", "]", "[redacted:0]", "[redacted:01]",
      "token=", "key:", "(", ").", "\"", "'", "{", "}", ";", "?", "!",
      "hello", "world", "the build failed", "12:30", "a=b", "x:y:z",
      "密钥", "已泄露", "\u3000", "\u00A0", "ü", "İ", "🔑", "\xFF", "\xE2\x82", "\xC3",
  };
}

std::vector<std::string> separators() { return {" ", " ", "\n", "\r\n", "\t", "", "=", ":", ",", "\u3000", "  "}; }

TEST(RedactRestore, GeneratedCorpusRoundTrips) {
  const auto pieces = fragments();
  const auto seps = separators();
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<std::size_t> sep(0, seps.size() - 1);
  std::uniform_int_distribution<int> count(0, 40);

  std::size_t with_pairs = 0;
  std::size_t with_literal_and_pairs = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string input;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
      input += pieces[piece(rng)];
      input += seps[sep(rng)];
    }
    const Redacted r = redact(input);
    ASSERT_EQ(r.restore(r.text), input) << "input: " << input;
    if (r.pairs.empty()) {
      ASSERT_EQ(r.text, input);
      continue;
    }
    ++with_pairs;
    if (!placeholder_numbers(input).empty()) ++with_literal_and_pairs;
    // The output holds exactly the placeholders of the pairs, once each, in numbering order.
    std::vector<std::size_t> expected(r.pairs.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      expected[i] = i + 1;
      ASSERT_EQ(r.pairs[i].first, "[redacted:" + std::to_string(i + 1) + "]");
    }
    ASSERT_EQ(placeholder_numbers(r.text), expected) << "input: " << input;
    // Redacting again finds nothing new, so a stored redacted text stays as it is.
    ASSERT_EQ(redact(r.text).text, r.text) << "input: " << input;
  }
  // The corpus exercises what it is meant to.
  EXPECT_GT(with_pairs, 1000u);
  EXPECT_GT(with_literal_and_pairs, 100u);
}

}  // namespace
}  // namespace vesk_answer::redact
