#include "vesk_store/secrets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk_store::secrets {
namespace {

// Token-shaped test values are assembled at run time, so that no credential-looking literal sits in
// the source for scanners to trip over.
std::string mixed(std::size_t n) {
  static constexpr std::string_view pattern = "aB3dE5gH7jK9mN1pQ";
  std::string out;
  while (out.size() < n) out += pattern;
  out.resize(n);
  return out;
}
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out += p;
  return out;
}

const std::string kJwt = cat({"eyJhbGciOiJIUzI1NiJ9", ".", "eyJzdWIiOiIxMjM0NTY3ODkwIn0", ".",
                              "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U"});
const std::string kAwsKey = cat({"AKIA", "IOSFODNN7EXAMPLE"});
const std::string kBase64Line = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9Us8cKj";

struct Case {
  std::string name;
  std::string line;
  std::optional<std::uint8_t> expected;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const auto got = classify(c.line);
    EXPECT_EQ(got, c.expected) << c.name << ": [" << c.line << "] gave "
                               << (got ? std::to_string(*got) : std::string("none"));
  }
}

using namespace detector;
constexpr std::optional<std::uint8_t> none = std::nullopt;

TEST(Classify, ShortLinesAreNeverFlagged) {
  expect_cases({
      {"seven-byte URL with a password", "://:p@h", none},
      {"the same at eight bytes", "s://:p@h", url_password},
      {"seven digits", "4111111", none},
      {"seven bytes after trimming blanks", "   ghp_1aB   ", none},
      {"seven bytes after trimming Unicode white space", "\u00A0\u3000sk-1aB2\u2003", none},
  });
}

TEST(Classify, PrivateKeyAndAuthorization) {
  expect_cases({
      {"PEM RSA", "-----BEGIN RSA PRIVATE KEY-----", private_key},
      {"OpenSSH", "-----BEGIN OPENSSH PRIVATE KEY-----", private_key},
      {"any case, any order", "private key: begin here", private_key},
      {"public key", "-----BEGIN PUBLIC KEY-----", none},
      {"certificate", "-----BEGIN CERTIFICATE-----", none},
      {"bearer, 16-byte token", "Authorization: Bearer abcdefghijklmnop", authorization},
      {"bearer, 15-byte token", "Authorization: Bearer abcdefghijklmno", none},
      {"basic auth", "authorization: Basic dXNlcjpwYXNzd29yZA==", authorization},
      {"lower-case bearer with a long word", "curl -H bearer averyveryverylongword", authorization},
      {"ideographic spaces separate tokens", "Authorization:\u3000Bearer\u3000abcdefghijklmno", none},
      {"bearer in prose", "the bearer of this letter", none},
      {"bearer without its blank", "BEARER_TOKEN_PLACEHOLDER_VALUE", none},
      {"JSON web token", "token " + kJwt, authorization},
      {"JSON web token alone", kJwt, authorization},
      {"web token with a short middle segment", cat({"eyJhbGciOiJIUzI1NiJ9", ".", "eyJzdWI", ".", "dozjgNryP4J3jVmN"}), none},
      {"four segments", kJwt + ".abcdefghij", none},
      {"dotted name, not base64 of a JSON object", "config.production.settings", none},
      {"web token in quotes is not a web token", "\"" + kJwt + "\"", none},
      {"web token in quotes, assigned", "id_token=\"" + kJwt + "\"", secret_assignment},
  });
}

TEST(Classify, UrlWithPassword) {
  expect_cases({
      {"user and password", "postgres://admin:s3cret@db.example.com/app", url_password},
      {"in a sentence", "connect with redis://default:hunter2@cache:6379 then", url_password},
      {"user only", "postgres://admin@db.example.com/app", none},
      {"empty password", "postgres://admin:@db.example.com/app", none},
      {"nothing after the at sign", "postgres://admin:pw@", none},
      {"at sign in the path", "https://example.com/users/a:b@c", none},
      {"ssh user with a port", "ssh://git@github.com:22/repo.git", none},
      {"password cut at a second colon", "ftp://user::x@host.example", none},
  });
}

TEST(Classify, VendorTokensAndAwsIdentifiers) {
  expect_cases({
      {"GitHub classic, 30-byte mixed rest", "ghp_" + mixed(30), vendor_token},
      {"GitHub classic, 29-byte rest", "ghp_" + mixed(29), none},
      {"GitHub classic, 36 lower-case letters", "ghp_" + repeat("abcdef", 6), none},
      {"GitHub fine-grained", "github_pat_" + mixed(40), vendor_token},
      {"model provider key with digits", "key: sk-" + mixed(40), vendor_token},
      {"prefix followed by words", "see sk-this-is-not-a-real-key-at-all", none},
      {"Slack bot", cat({"xoxb", "-1234567890-", mixed(24)}), vendor_token},
      {"Google API key", cat({"AIza", "Sy", mixed(33)}), vendor_token},
      {"Anthropic key", cat({"sk-ant", "-api03-", mixed(40)}), vendor_token},
      {"prefix is case-sensitive", "GHP_" + mixed(36), none},
      {"rest with a character outside tokens", "ghp_" + mixed(20) + "+" + mixed(20), none},
      {"wrapped in punctuation", "(ghp_" + mixed(36) + ").", vendor_token},
      {"assigned: the token detector comes first", "export OPENAI_API_KEY=sk-" + mixed(40), vendor_token},
      {"in JSON", "{\"key\":\"ghp_" + mixed(36) + "\"}", vendor_token},
      {"AWS key id", kAwsKey, aws_identifier},
      {"AWS key id assigned with blanks", "aws_access_key_id = " + kAwsKey, aws_identifier},
      {"AWS session id in JSON", cat({"{\"id\":\"", "ASIA", "Y34FZKBOKMUTVV7A\"}"}), aws_identifier},
      {"AWS id too long", kAwsKey + "X12345", none},
      {"AWS id with lower case", cat({"AKIA", "iosfodnn7example"}), none},
      {"unknown four-letter prefix", "AKIB" + std::string("IOSFODNN7EXAMPLE"), none},
  });
}

TEST(Classify, PaymentCards) {
  expect_cases({
      {"groups of four with blanks", "Card: 4111 1111 1111 1111", payment_card},
      {"last digit changed", "Card: 4111 1111 1111 1112", none},
      {"groups with hyphens", "4111-1111-1111-1111 exp 12/29", payment_card},
      {"thirteen digits", "visa 4222222222222", payment_card},
      {"nineteen digits", "id 4111111111111111110 x", payment_card},
      {"nineteen digits failing the Luhn check", "6011000990139424000 x", none},
      {"twenty digits in a row, Luhn-valid", "ref 41111111111111111115", none},
      {"a double blank ends the run", "4111  1111 1111 1111", none},
      {"dates and order numbers", "Order 12345 shipped on 2024-01-15", none},
  });
}

TEST(Classify, SecretAssignments) {
  expect_cases({
      {"eight-byte value", "DB_PASSWORD=hunter22", secret_assignment},
      {"seven-byte value", "DB_PASSWORD=hunter2", none},
      {"eight letters", "password: abcdefgh", secret_assignment},
      {"a phrase with blanks", "password = correct horse battery staple", none},
      {"JSON member", "  \"client_secret\": \"abc123def456\",", secret_assignment},
      {"quoted name with a blank before its quote", "'api_key ' = 'zzzzzzzzzz'", secret_assignment},
      {"shell export", "export GITHUB_TOKEN='abcdefgh'", secret_assignment},
      {"name ends in a secret word after prose", "my secret: abcdefghij", secret_assignment},
      {"upper-case name", "PASSPHRASE=abcdefghij", secret_assignment},
      {"secret word not at the end", "password_hint: mothersmaiden", none},
      {"plural", "Passwords: enabledforall", none},
      {"count of tokens", "token_count = 12345678", none},
      {"no name", "  := abcdefghijkl", none},
      {"quotes and commas only around the value", "secret = ',,\"\"',", none},
      {"plain URL", "https://example.com/token", none},
  });
}

TEST(Detectors, StandAloneFunctions) {
  EXPECT_TRUE(private_key_block("xx BeGiN yy PrIvAtE kEy zz"));
  EXPECT_FALSE(private_key_block("BEGIN PRIVATE  KEY"));  // the phrase has one blank
  EXPECT_FALSE(private_key_block("-----BEGIN PRIVATE \xE2\x84\xAA" "EY-----"));  // Kelvin sign is not K

  EXPECT_TRUE(token_prefix("ghp_" + mixed(30)));
  EXPECT_FALSE(token_prefix("x ghp_" + mixed(30)));  // a prefix, not a substring
  EXPECT_TRUE(aws_access_key(kAwsKey));
  EXPECT_TRUE(aws_access_key(cat({"AROA", repeat("X", 14)})));  // 18 bytes
  EXPECT_FALSE(aws_access_key(cat({"AROA", repeat("X", 13)})));  // 17 bytes
  EXPECT_TRUE(aws_access_key(cat({"ANPA", repeat("7", 18)})));  // 22 bytes
  EXPECT_FALSE(aws_access_key(cat({"ANPA", repeat("7", 19)})));  // 23 bytes

  EXPECT_TRUE(payment_card_in_line("4111111111111111"));
  EXPECT_TRUE(payment_card_in_line("- 4111 1111 1111 1111 -"));
  EXPECT_TRUE(payment_card_in_line("12 then 4111111111111111"));  // a short run is discarded first
  EXPECT_FALSE(payment_card_in_line("4111 1111 1111 111"));      // 15 digits, Luhn fails

  EXPECT_TRUE(env_assignment("TOKEN=abcdefgh"));
  EXPECT_FALSE(env_assignment("TOKEN abcdefgh"));
}

// Every vendor entry fires with a plausible rest of its minimum length and never on a rest of one
// letter case without digits; the AWS entries follow. Lengths are those the issuers publish.
TEST(Detectors, CredentialPrefixTable) {
  const auto table = credential_prefixes();
  ASSERT_EQ(table.size(), 30u);
  const std::vector<std::size_t> prefix_lengths = {3, 8, 8, 8, 8, 3, 4, 4, 4, 4, 4, 11, 5, 5, 5, 5, 6, 4, 5, 3, 4, 7, 6, 3, 10};
  const std::vector<std::size_t> min_rests = {20, 20, 20, 20, 20, 20, 30, 30, 30, 30, 30, 30, 20, 20, 20, 20, 18, 30, 20, 30, 30, 30, 28, 30, 20};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const CredentialPrefix& e = table[i];
    if (i < prefix_lengths.size()) {
      ASSERT_EQ(e.family, CredentialPrefix::Family::vendor_token) << i;
      EXPECT_EQ(e.prefix.size(), prefix_lengths[i]) << e.issuer << " " << e.kind;
      EXPECT_EQ(e.min_rest, min_rests[i]) << e.issuer << " " << e.kind;
      EXPECT_TRUE(token_prefix(std::string(e.prefix) + mixed(e.min_rest))) << e.prefix;
      EXPECT_FALSE(token_prefix(std::string(e.prefix) + repeat("z", 40))) << e.prefix;
      EXPECT_EQ(classify("key " + std::string(e.prefix) + mixed(e.min_rest)), vendor_token) << e.prefix;
    } else {
      ASSERT_EQ(e.family, CredentialPrefix::Family::aws_identifier) << i;
      EXPECT_EQ(e.prefix.size(), 4u);
      EXPECT_TRUE(aws_access_key(std::string(e.prefix) + "Z2345678901234567")) << e.prefix;
      EXPECT_EQ(classify("id " + std::string(e.prefix) + "Z2345678901234567"), aws_identifier) << e.prefix;
    }
  }
}

// Feeds lines through one scanner and gives which were withheld.
std::vector<bool> scan_lines(LineScanner& scanner, const std::vector<std::string>& lines) {
  std::vector<bool> out;
  for (const auto& l : lines) out.push_back(scanner.is_secret(l));
  return out;
}

TEST(LineScanner, WholePrivateKeyBlockIsWithheld) {
  std::vector<std::string> lines = {"-----BEGIN RSA PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED",
                                    "DEK-Info: AES-128-CBC,3F17F5316E2BAC89"};
  for (int i = 0; i < 25; ++i) lines.push_back("  " + kBase64Line + "  ");
  lines.push_back("-----END RSA PRIVATE KEY-----");
  lines.push_back(kBase64Line);  // after END: classified on its own
  lines.push_back("password=abcdefgh");

  LineScanner scanner;
  const auto withheld = scan_lines(scanner, lines);
  for (std::size_t i = 0; i < 29; ++i) EXPECT_TRUE(withheld[i]) << "line " << i;
  EXPECT_FALSE(withheld[29]);
  EXPECT_TRUE(withheld[30]);
  EXPECT_EQ(scanner.remaining(), 0u);
}

TEST(LineScanner, BlockEndsAtTheFirstLineThatDoesNotFit) {
  struct BlockCase {
    std::string name;
    std::string breaker;
    bool breaker_withheld;
  };
  const std::vector<BlockCase> cases = {
      {"empty line", "", false},
      {"blank line", " \t ", false},
      {"ten letters", "abcdefghij", false},
      {"fifteen base64 characters", "abcdefghij12345", false},
      {"prose", "and then we deployed it", false},
      {"a secret of its own", "TOKEN: abcdefghijk", true},
  };
  for (const auto& c : cases) {
    LineScanner scanner;
    EXPECT_TRUE(scanner.is_secret("-----BEGIN OPENSSH PRIVATE KEY-----")) << c.name;
    EXPECT_EQ(scanner.remaining(), kKeyBlockLineLimit) << c.name;
    EXPECT_TRUE(scanner.is_secret(kBase64Line)) << c.name;
    EXPECT_EQ(scanner.remaining(), kKeyBlockLineLimit - 1) << c.name;
    EXPECT_EQ(scanner.is_secret(c.breaker), c.breaker_withheld) << c.name;
    EXPECT_EQ(scanner.remaining(), 0u) << c.name;
    EXPECT_FALSE(scanner.is_secret(kBase64Line)) << c.name;  // the block does not resume
  }
}

TEST(LineScanner, KeyBlockLinesInsideABlock) {
  const std::vector<std::string> inside = {
      "DEK-Info:", "DEK-Info: DES-EDE3-CBC,1A2B", "Proc-Type: 4,ENCRYPTED", "----- garbled marker",
      "abcdefghijklmnop", "AAAA/+==AAAA/+==",
  };
  for (const auto& line : inside) {
    LineScanner scanner;
    scanner.is_secret("BEGIN PRIVATE KEY");
    EXPECT_TRUE(scanner.is_secret(line)) << line;
    EXPECT_EQ(scanner.remaining(), kKeyBlockLineLimit - 1) << line;
  }
  // An END marker closes the block.
  LineScanner scanner;
  scanner.is_secret("-----BEGIN EC PRIVATE KEY-----");
  EXPECT_TRUE(scanner.is_secret("-----END EC PRIVATE KEY-----"));
  EXPECT_EQ(scanner.remaining(), 0u);
  EXPECT_FALSE(scanner.is_secret(kBase64Line));
}

TEST(LineScanner, BlockIsLimitedInLength) {
  LineScanner scanner;
  ASSERT_TRUE(scanner.is_secret("-----BEGIN PRIVATE KEY-----"));
  for (std::uint32_t i = 0; i < kKeyBlockLineLimit; ++i) ASSERT_TRUE(scanner.is_secret(kBase64Line)) << i;
  EXPECT_EQ(scanner.remaining(), 0u);
  EXPECT_FALSE(scanner.is_secret(kBase64Line));
}

TEST(LineScanner, OrdinaryLinesAndSecretsOutsideABlock) {
  LineScanner scanner;
  EXPECT_FALSE(scanner.is_secret("int main() { return 0; }"));
  EXPECT_TRUE(scanner.is_secret("  Authorization: Bearer abcdefghijklmnopq  "));
  EXPECT_EQ(scanner.remaining(), 0u);  // only a private key opens a block
  EXPECT_FALSE(scanner.is_secret(kBase64Line));
  EXPECT_FALSE(scanner.is_secret("short"));

  // Each text has its own scanner: a block left open in one does not reach into the next.
  LineScanner first;
  first.is_secret("-----BEGIN PRIVATE KEY-----");
  LineScanner second;
  EXPECT_FALSE(second.is_secret(kBase64Line));
}

// Long lines built from repeated near-misses get the answer a short line of the same shape gets:
// no detector gives up, or fires, because of the length. (The benchmark measures the time.)
TEST(Classify, LongRepeatedLines) {
  struct LongCase {
    std::string name;
    std::string line;
    std::optional<std::uint8_t> fired;
  };
  const std::vector<LongCase> cases = {
      {"prefixes with a rest of one letter case", repeat("ghp_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa=", 30000), none},
      {"an API prefix repeated", repeat("sk-ant-api", 100000), none},
      {"web-token segments without end", repeat("eyJaaaaaaaa.", 100000), none},
      {"three-segment web tokens", repeat("eyJaaaaaaaa.bbbbbbbb.cccccccc ", 30000), authorization},
      {"schemes without an authority", repeat("a://b:", 100000), none},
      {"at signs and colons", repeat("@:", 300000), none},
      {"digits between blanks", repeat("1 ", 300000), none},  // one run, far over 19 digits
      {"digit groups between hyphens", repeat("4111-", 200000), none},
      {"a long secret name and value", repeat("password", 100000) + "=" + repeat("x", 100000), secret_assignment},
      {"equals signs", repeat("=", 1000000), none},
      {"BEGIN without PRIVATE KEY", repeat("begin", 200000), none},
      {"ideographic spaces", repeat("\u3000x", 300000), none},
      {"bytes that are not UTF-8", repeat("\xFF\xC3", 300000), none},
      {"a bearer with short tokens", "bearer " + repeat("a ", 500000), none},
  };
  for (const LongCase& c : cases) {
    EXPECT_EQ(classify(c.line), c.fired) << c.name;
    LineScanner scanner;
    EXPECT_EQ(scanner.is_secret(c.line), c.fired.has_value()) << c.name;
    EXPECT_EQ(scanner.remaining(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace vesk_store::secrets
