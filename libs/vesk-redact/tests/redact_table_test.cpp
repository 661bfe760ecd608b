// Redaction of fixed inputs: expected output text and the texts the placeholders stand for.

#include "vesk_answer/redact.h"

#include "redact_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk_answer::redact {
namespace {

using namespace fixtures;

struct Case {
  const char* name;
  std::string input;
  std::string expected;
  std::vector<std::string> replaced;  // pair texts in numbering order
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const Redacted r = redact(c.input);
  EXPECT_EQ(r.text, c.expected);
  std::vector<std::string> placeholders;
  std::vector<std::string> replaced;
  for (const auto& [placeholder, text] : r.pairs) {
    placeholders.push_back(placeholder);
    replaced.push_back(text);
  }
  EXPECT_EQ(replaced, c.replaced);
  for (std::size_t i = 0; i < placeholders.size(); ++i) {
    EXPECT_EQ(placeholders[i], "[redacted:" + std::to_string(i + 1) + "]");
  }
  EXPECT_EQ(r.restore(r.text), c.input);
}

TEST(RedactTable, InLineCredentials) {
  const std::string aws_long = kAws + "X";
  std::string aws_lower = kAws;
  aws_lower.back() = 'e';
  const std::vector<Case> cases = {
      {"empty", "", "", {}},
      {"no credentials", "Build passed in 12.3s; see https://example.com/ci/42 for logs.\n",
       "Build passed in 12.3s; see https://example.com/ci/42 for logs.\n", {}},
      {"key name and equals sign stay", "token=" + kGithub, "token=[redacted:1]", {kGithub}},
      {"colon value", "Authorization: " + kOpenAi + "\n", "Authorization: [redacted:1]\n", {kOpenAi}},
      {"key: value in one word", "api_key:" + kSlack, "api_key:[redacted:1]", {kSlack}},
      {"punctuation stays outside", "(" + kStripe + ").", "([redacted:1]).", {kStripe}},
      {"quoted json value", "{\"token\": \"" + kGithub + "\"}", "{\"token\": \"[redacted:1]\"}", {kGithub}},
      {"two tokens on a line", "use " + kGithub + " or " + kSlack, "use [redacted:1] or [redacted:2]",
       {kGithub, kSlack}},
      {"same token twice", kGithub + " " + kGithub, "[redacted:1] [redacted:2]", {kGithub, kGithub}},
      {"aws key", "aws_access_key_id = " + kAws, "aws_access_key_id = [redacted:1]", {kAws}},
      {"aws key of 21 characters", aws_long, aws_long, {}},
      {"aws key with a lower-case letter", aws_lower, aws_lower, {}},
      {"jwt", "Bearer " + kJwt, "Bearer [redacted:1]", {kJwt}},
      {"jwt of two parts", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTYifQ",
       "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTYifQ", {}},
      {"jwt with a part of 7 characters", "eyJhbGciOiJIUzI1NiJ9.eyJzdWI.c2lnbmF0dXJlLXBhcnQ",
       "eyJhbGciOiJIUzI1NiJ9.eyJzdWI.c2lnbmF0dXJlLXBhcnQ", {}},
      {"github prefix and 15 characters", "ghp_" + tail(15), "ghp_" + tail(15), {}},
      {"github prefix and 16 characters", "ghp_" + tail(16), "[redacted:1]", {"ghp_" + tail(16)}},
      {"stripe live prefix and 15 characters", "sk_live_" + tail(15), "[redacted:1]", {"sk_live_" + tail(15)}},
      {"database url after equals", "DATABASE_URL=postgres://admin:s3cret@db.example.com:5432/app",
       "DATABASE_URL=[redacted:1]", {"postgres://admin:s3cret@db.example.com:5432/app"}},
      {"database url with empty password", "DATABASE_URL=postgres://admin:@db.example.com:5432/app",
       "DATABASE_URL=postgres://admin:@db.example.com:5432/app", {}},
      {"url after a colon before the scheme", "dsn:mysql://root:hunter2@localhost/db", "dsn:[redacted:1]",
       {"mysql://root:hunter2@localhost/db"}},
      {"token inside a longer word is not cut out", "x" + kGithub, "x" + kGithub, {}},
      {"crlf line", "key=" + kGithub + "\r\nnext\r\n", "key=[redacted:1]\r\nnext\r\n", {kGithub}},
  };
  for (const Case& c : cases) check(c);
}

// The value part (after the first equals sign, else the first colon) is replaced on its own unless
// a URL password stands in front of it in the same word.
TEST(RedactTable, ValuePartOrWholeWord) {
  const std::vector<Case> cases = {
      {"token key and token value", kOpenAi + "=" + kGithub, kOpenAi + "=[redacted:1]", {kGithub}},
      {"jwt after a colon", "jwt:" + kJwt + ";", "jwt:[redacted:1];", {kJwt}},
      {"token in a query", "https://ci.example.com/?token=" + kGithub, "https://ci.example.com/?token=[redacted:1]",
       {kGithub}},
      {"token in a query behind a url password", "https://u:pw@ci.example.com/?token=" + kGithub, "[redacted:1]",
       {"https://u:pw@ci.example.com/?token=" + kGithub}},
      {"url in a query behind a url password", "https://u:pw@a.example/?next=https://x:y@b.example",
       "[redacted:1]", {"https://u:pw@a.example/?next=https://x:y@b.example"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(RedactTable, PasswordsInBareUrls) {
  const std::vector<Case> cases = {
      {"bare url", "connect postgres://admin:s3cret@db.internal/app now",
       "connect [redacted:1] now", {"postgres://admin:s3cret@db.internal/app"}},
      {"bare url in parentheses", "(https://bob:pa55@git.example.com/repo.git).", "([redacted:1]).",
       {"https://bob:pa55@git.example.com/repo.git"}},
      {"query after the url", "https://u:pw@example.com/?a=b", "[redacted:1]", {"https://u:pw@example.com/?a=b"}},
      {"empty user", "redis://:secretpw@cache:6379", "[redacted:1]", {"redis://:secretpw@cache:6379"}},
      // The value part after the scheme's colon holds the password, so it alone is replaced.
      {"behind other urls", "http://a,http://b,https://u:p@h", "http:[redacted:1]", {"//a,http://b,https://u:p@h"}},
      {"user without password", "https://bob@example.com/x", "https://bob@example.com/x", {}},
      {"empty password", "https://bob:@example.com/x", "https://bob:@example.com/x", {}},
      {"at sign in the path only", "https://example.com/a:b@c", "https://example.com/a:b@c", {}},
      {"port without user", "http://localhost:8080/x", "http://localhost:8080/x", {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(RedactTable, MultibyteTextAroundCredentials) {
  const std::vector<Case> cases = {
      {"cjk words around", "密钥 " + kGithub + " 已泄露", "密钥 [redacted:1] 已泄露", {kGithub}},
      {"ideographic space separates words", "令牌\u3000" + kGithub + "\u3000完", "令牌\u3000[redacted:1]\u3000完",
       {kGithub}},
      {"no-break space separates words", "clé\u00A0" + kStripe, "clé\u00A0[redacted:1]", {kStripe}},
      {"accented key name", "clé=" + kGithub + " ✓", "clé=[redacted:1] ✓", {kGithub}},
      {"emoji after url", "🔑 https://ü:pässwort@host.de 🔒", "🔑 [redacted:1] 🔒", {"https://ü:pässwort@host.de"}},
      // A full-width colon is not a separator, so the word as a whole is no token.
      {"full-width colon", "令牌：" + kGithub, "令牌：" + kGithub, {}},
      {"invalid utf-8 kept", "\xFF\xFE " + kGithub + " \xC3", "\xFF\xFE [redacted:1] \xC3", {kGithub}},
  };
  for (const Case& c : cases) check(c);
}

// Key blocks are built line by line so that the counts stay readable.
std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  for (const std::string& l : ls) out += l + "\n";
  return out;
}

std::string placeholder_lines(std::size_t first, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "[redacted:" + std::to_string(first + i) + "]\n";
  return out;
}

TEST(RedactTable, KeyBlocks) {
  const std::string begin = "-----BEGIN RSA PRIVATE KEY-----";
  const std::string end = "-----END RSA PRIVATE KEY-----";
  const std::string b64 = base64_line(64);

  std::vector<std::string> pem20{begin};
  for (int i = 0; i < 20; ++i) pem20.push_back(b64);
  pem20.push_back(end);
  std::vector<std::string> pem20_replaced = pem20;

  std::vector<std::string> long_block{"-----BEGIN PRIVATE KEY-----"};
  for (int i = 0; i < 205; ++i) long_block.push_back(b64);
  std::vector<std::string> long_replaced(long_block.begin(), long_block.begin() + 201);

  const std::vector<Case> cases = {
      {"tokens then a key block",
       lines({"use " + kGithub + " and " + kSlack, begin, b64, end}),
       "use [redacted:1] and [redacted:2]\n" + placeholder_lines(3, 3), {kGithub, kSlack, begin, b64, end}},
      {"twenty content lines", lines(pem20) + "after " + kAws + "\n",
       placeholder_lines(1, 22) + "after [redacted:23]\n",
       [&] {
         auto r = pem20_replaced;
         r.push_back(kAws);
         return r;
       }()},
      {"more than 200 content lines", lines(long_block),
       placeholder_lines(1, 201) + lines(std::vector<std::string>(5, b64)), long_replaced},
      {"short base64 line ends the block, end marker starts another",
       lines({"-----BEGIN PRIVATE KEY-----", base64_line(24), "QUJD", end, "after"}),
       "[redacted:1]\n[redacted:2]\nQUJD\n[redacted:3]\nafter\n",
       {"-----BEGIN PRIVATE KEY-----", base64_line(24), end}},
      {"empty line ends the block", lines({begin, "", b64}), "[redacted:1]\n\n" + b64 + "\n", {begin}},
      {"openssh key with headers and indentation",
       lines({"  -----BEGIN OPENSSH PRIVATE KEY-----", "  b3BlbnNzaC1rZXktdjEAAAAA", "\tProc-Type: 4,ENCRYPTED",
              "DEK-Info:", "  -----END OPENSSH PRIVATE KEY-----  \r", "ls -la"}),
       placeholder_lines(1, 5) + "ls -la\n",
       {"  -----BEGIN OPENSSH PRIVATE KEY-----", "  b3BlbnNzaC1rZXktdjEAAAAA", "\tProc-Type: 4,ENCRYPTED",
        "DEK-Info:", "  -----END OPENSSH PRIVATE KEY-----  \r"}},
      {"begin line without a final line feed", "-----BEGIN EC PRIVATE KEY-----", "[redacted:1]",
       {"-----BEGIN EC PRIVATE KEY-----"}},
      {"public key is kept", lines({"-----BEGIN PUBLIC KEY-----", b64}), lines({"-----BEGIN PUBLIC KEY-----", b64}), {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(RedactTable, WholeLineKeepsBlanksAndCarriageReturn) {
  std::string out = "x";
  std::vector<Pair> pairs{{"[redacted:1]", "a"}};
  redact_whole_line("  line\r\n", out, pairs);
  redact_whole_line("last", out, pairs);
  EXPECT_EQ(out, "x[redacted:2]\n[redacted:3]");
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[1], Pair("[redacted:2]", "  line\r"));
  EXPECT_EQ(pairs[2], Pair("[redacted:3]", "last"));
}

}  // namespace
}  // namespace vesk_answer::redact
