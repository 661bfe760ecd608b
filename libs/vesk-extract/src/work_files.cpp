// Work-file names, recognised by their extension, in tokens and in free text.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "ascii.h"
#include "vesk_base/unicode.h"
#include "vesk_extract/parse.h"

namespace vesk_extract::parse {
namespace {

// Compared after ASCII lowercasing of the candidate extension, so every entry here has to be
// written in lowercase to match; "graphql" is the longest at seven bytes.
constexpr std::array<std::string_view, 48> kExtensions = {
    "rs",   "ts",   "tsx",   "js",   "jsx",  "py",   "go",   "java", "swift",   "kt",     "rb",  "c",
    "h",    "cc",   "cpp",   "hpp",  "cs",   "sh",   "zsh",  "sql",  "proto",   "graphql", "toml", "lock",
    "json", "yaml", "yml",   "gradle", "cfg", "ini", "env",  "md",   "mdx",     "txt",    "rst", "pdf",
    "csv",  "tsv",  "docx",  "xlsx", "pptx", "key",  "pages", "fig", "sketch",  "psd",    "ai",  "svg"};

bool is_known_extension(std::string_view ext) {
  // Nothing in the table is longer than seven bytes, so longer text is rejected before a lowercase
  // copy is made; the empty extension left by a token such as "x." fails here too.
  if (ext.empty() || ext.size() > 7) return false;
  std::string lower(ext);
  std::ranges::transform(lower, lower.begin(), ascii::to_lower);
  return std::ranges::find(kExtensions, lower) != kExtensions.end();
}

// ASCII only: the UTF-8 bytes of a non-ASCII letter stop the tail scan in files_in, so inside free
// text "café.py" leaves only ".py", which as_work_file rejects because its dot is first.
constexpr bool is_path_byte(char c) noexcept {
  return ascii::is_alnum(c) || c == '-' || c == '.' || c == '/' || c == '_' || c == '~';
}

}  // namespace

// Hands back the token itself when its last dot is not its first byte, the text after that dot is
// a known extension, and the stem holds a Unicode letter or digit plus either a letter or a slash.
// For example, "12.md" has digits but neither, so it fails, while "1/2.md" passes through its
// slash.
std::optional<std::string_view> as_work_file(std::string_view token) {
  const auto dot = token.rfind('.');
  // A dot at position zero is a dotfile such as ".gitignore", whose whole name would otherwise
  // read as an extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  if (!is_known_extension(token.substr(dot + 1))) return std::nullopt;
  const auto stem = token.substr(0, dot);
  bool alphanumeric = false;
  // Precomputed so that a stem made only of digits still qualifies when it contains a path
  // separator.
  bool letter_or_slash = stem.find('/') != std::string_view::npos;
  // Stops early once both flags hold. Decoding Unicode means "٣" counts as numeric but not
  // alphabetic, so "٣.py" is rejected.
  for (std::size_t pos = 0; pos < stem.size() && !(alphanumeric && letter_or_slash);) {
    const char32_t c = vesk_base::unicode::next(stem, pos);
    const bool alphabetic = vesk_base::unicode::is_alphabetic(c);
    alphanumeric = alphanumeric || alphabetic || vesk_base::unicode::is_numeric(c);
    letter_or_slash = letter_or_slash || alphabetic;
  }
  if (!alphanumeric || !letter_or_slash) return std::nullopt;
  return token;
}

void files_in(std::string_view text, vesk_types::SourceKind source, Extraction& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Pieces between runs of Unicode white space.
    std::size_t start = pos;
    // Skips the leading run of white space one code point at a time; next advances past the
    // decoded code point, so a multi-byte space never leaves a partial byte behind.
    while (start < text.size()) {
      std::size_t next = start;
      if (!vesk_base::unicode::is_white_space(vesk_base::unicode::next(text, next))) break;
      start = next;
    }
    std::size_t end = start;
    while (end < text.size()) {
      std::size_t next = end;
      if (vesk_base::unicode::is_white_space(vesk_base::unicode::next(text, next))) break;
      end = next;
    }
    pos = end;
    auto piece = text.substr(start, end - start);
    // Trailing punctuation falls away, then whatever precedes the path-like tail (quotes,
    // brackets, a "word:" prefix).
    while (!piece.empty() && !ascii::is_alnum(piece.back())) piece.remove_suffix(1);
    // For "\"docs:guide.txt\")", the trailing ')' and '"' are dropped first, then this scan stops
    // at ':' and leaves "guide.txt". For "(notes.md…", the three bytes of '…' are removed one by
    // one and the scan stops at '('.
    std::size_t tail = piece.size();
    while (tail > 0 && is_path_byte(piece[tail - 1])) --tail;
    const auto token = piece.substr(tail);
    // A piece made only of punctuation, or one whose last byte is not a path byte, yields nothing.
    if (token.empty()) continue;
    if (as_work_file(token)) {
      // The key is normalised by NodeKey::of, so "README.MD" is stored under "readme.md", while
      // the display keeps the token as it was written.
      out.push_node(NodeKey::of(token, node_type::kFile), std::string(token), source, kWorkFileConfidence);
    }
  }
}

}  // namespace vesk_extract::parse
