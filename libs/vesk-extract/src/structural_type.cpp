// The node type a bare label's shape implies, for relation endpoints that name no type.

#include <algorithm>
#include <string_view>

#include "vesk_base/unicode.h"
#include "vesk_extract/parse.h"

namespace vesk_extract::parse {
namespace {

// Unicode letters and digits count, not only ASCII ones.
bool is_alnum_char(char32_t c) { return vesk_base::unicode::is_alphabetic(c) || vesk_base::unicode::is_numeric(c); }

// Every character is alphanumeric or one of `extra`; an empty text qualifies.
bool only_alnum_or(std::string_view text, std::string_view extra) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = vesk_base::unicode::next(text, pos);
    // Characters from `extra` are matched only when they are ASCII.
    if (!is_alnum_char(c) && !(c < 0x80 && extra.find(static_cast<char>(c)) != std::string_view::npos)) return false;
  }
  return true;
}

bool has_blank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (vesk_base::unicode::is_white_space(vesk_base::unicode::next(text, pos))) return true;
  }
  return false;
}

// Needs exactly one slash with text on both sides, no dot and no white space. "owner/my_repo"
// passes, but "a/b/c", "a.b/c" and "/x" fail, and underscores are allowed only after the slash.
bool looks_like_repo(std::string_view label) {
  const auto slash = label.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == label.size()) return false;
  if (label.find('/', slash + 1) != std::string_view::npos || label.find('.') != std::string_view::npos) return false;
  if (has_blank(label)) return false;
  return only_alnum_or(label.substr(0, slash), "-") && only_alnum_or(label.substr(slash + 1), "-_");
}

// The lowercased label must equal one found key, so "ABC-1 ABC-2" fails: each candidate is only
// part of it.
bool is_one_issue_key(std::string_view label) {
  Extraction scratch;
  jira_keys_in(label, vesk_types::SourceKind::user, scratch);
  const std::string lower = vesk_base::unicode::to_lower(label);
  return std::ranges::any_of(scratch.candidates, [&](const Candidate& c) { return c.label == lower; });
}

}  // namespace

// Tests run in a fixed order, so "org/repo" is a repo before any path rule, while "a/b/c" falls
// through to the two-slash file rule.
std::optional<std::string_view> structural_type(std::string_view raw) {
  const auto label = vesk_base::unicode::trim(raw);
  if (label.empty()) return std::nullopt;
  // A URL counts only when from_url yields a candidate; otherwise the label goes on to the later
  // tests.
  if ((label.starts_with("http://") && label.size() >= 7) || (label.starts_with("https://") && label.size() >= 8)) {
    Extraction scratch;
    from_url(label, scratch);
    if (!scratch.candidates.empty()) return node_type::kUrl;
  }
  if (looks_like_repo(label)) return node_type::kRepo;
  if (is_one_issue_key(label)) return node_type::kIssue;
  if (as_work_file(label)) return node_type::kFile;
  // Wildcards stop the path rules below but not the tests above.
  if (label.find_first_of("*?") != std::string_view::npos) return std::nullopt;
  if (label.starts_with("/") || label.starts_with("./") || label.starts_with("../") || label.starts_with("~/")) {
    return node_type::kFile;
  }
  // Labels with white space that no earlier test claimed stay untyped.
  if (has_blank(label)) return std::nullopt;
  if (std::ranges::count(label, '/') >= 2) return node_type::kFile;
  return std::nullopt;
}

}  // namespace vesk_extract::parse
