// Issue keys of the Jira kind: 2 to 10 capital letters, a hyphen, 1 to 6 digits.

#include <algorithm>
#include <array>
#include <string_view>

#include "ascii.h"
#include "vesk_extract/parse.h"

namespace vesk_extract::parse {
namespace {

// Prefixes of standards, units and product names that look like keys but never are.
constexpr std::array<std::string_view, 46> kStopList = {
    "ISO", "RFC", "UTF", "SHA",  "MD",   "AES",  "RSA",  "HTTP",  "HTTPS", "IEEE",   "ANSI", "ASCII",
    "UTC", "GMT", "USB", "PCI",  "ARM",  "IPV",  "MP",   "H",     "AAC",   "JPEG",   "PNG",  "CVE",
    "NIST", "FIPS", "EN", "DIN", "ITU",  "ECMA", "PEP",  "COVID", "ADR",   "RFD",    "SPEC", "REQ",
    "DOC", "FIG", "TABLE", "SEC", "GPT", "CLAUDE", "LLAMA", "GEMINI", "O", "T"};

// Hyphens count as token bytes so "ABC-12" stays one token. A run like "ABC-12-3" is then one
// token, and its number part "12-3" fails the digit check.
constexpr bool is_token_byte(char c) noexcept { return ascii::is_alnum(c) || c == '-'; }

// Splits at the first hyphen: "PROJ-42" gives prefix "PROJ" and number "42" and passes. "Proj-42"
// fails the capital-letter check, and "ISO-9001" fails only on the stop list.
bool is_issue_key(std::string_view token) {
  const auto hyphen = token.find('-');
  if (hyphen == std::string_view::npos) return false;
  const auto prefix = token.substr(0, hyphen);
  const auto number = token.substr(hyphen + 1);
  if (prefix.size() < 2 || prefix.size() > 10 || !std::ranges::all_of(prefix, ascii::is_upper)) return false;
  if (number.empty() || number.size() > 6 || !std::ranges::all_of(number, ascii::is_digit)) return false;
  return std::ranges::find(kStopList, prefix) == kStopList.end();
}

}  // namespace

// Each maximal run of token bytes is tested whole, so a key glued to other letters, as in
// "xABC-1", has prefix "xABC" and is never found.
void jira_keys_in(std::string_view text, vesk_types::SourceKind source, Extraction& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_token_byte(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_token_byte(text[i])) ++i;
    const auto token = text.substr(start, i - start);
    if (is_issue_key(token)) {
      // NodeKey::of lowercases the key, while the display keeps the text as written.
      out.push_node(NodeKey::of(token, node_type::kIssue), std::string(token), source, kIssueKeyConfidence);
    }
  }
}

}  // namespace vesk_extract::parse
