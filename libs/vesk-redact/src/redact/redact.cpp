// The line loop and word scan of the redaction.

#include "vesk_answer/redact.h"

#include "redact/placeholder.h"
#include "redact/rules.h"
#include "vesk_base/unicode.h"

#include <string.h>  // memmem

#include <algorithm>
#include <array>
#include <cstddef>

namespace vesk_answer::redact {
namespace {

namespace unicode = vesk_base::unicode;

// After a private-key begin marker, at most this many following lines are taken as key content.
constexpr int kKeyBlockLines = 200;

constexpr std::string_view kFiveHyphens = "-----";
constexpr std::string_view kPrivateKeyTail = "PRIVATE KEY-----";  // RFC 7468 marker line tail
constexpr std::string_view kOpensshBegin = "BEGIN OPENSSH";
constexpr std::string_view kProcType = "Proc-Type:";  // RFC 1421 encapsulated header fields
constexpr std::string_view kDekInfo = "DEK-Info:";
constexpr std::size_t kMinBase64Line = 16;

// Candidates shorter than this cannot satisfy the token rules: the shortest is a three-character
// vendor prefix with 16 characters after it.
constexpr std::size_t kMinTokenLength = 19;

bool contains(std::string_view text, std::string_view what) noexcept {
  return text.find(what) != std::string_view::npos;
}

constexpr bool is_base64_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// Inside a key block: whether a line looks like PEM content.
bool is_key_block_line(std::string_view bare) noexcept {
  const std::string_view trimmed = unicode::trim(bare);
  if (trimmed.empty()) return false;
  if (contains(trimmed, kFiveHyphens)) return true;
  // "DEK-Info:" alone, or a header field with a value after it.
  if (trimmed.starts_with(kDekInfo) || trimmed.starts_with(kProcType)) return true;
  return trimmed.size() >= kMinBase64Line && std::all_of(trimmed.begin(), trimmed.end(), is_base64_char);
}

// The begin markers of private keys, searched across the whole input rather than line by line:
// they are rare, and one search per occurrence is much cheaper than one per line.
class MarkerFinder {
 public:
  explicit MarkerFinder(std::string_view input) : input_(input) {}

  // Whether input[start, end) holds a marker; calls come with growing `start`.
  bool in(std::size_t start, std::size_t end) noexcept {
    return holds(kPrivateKeyTail, next_private_, start, end) || holds(kOpensshBegin, next_openssh_, start, end);
  }

 private:
  bool holds(std::string_view marker, std::size_t& next, std::size_t start, std::size_t end) noexcept {
    if (next == kUnsearched || next < start) {
      const void* at = ::memmem(input_.data() + start, input_.size() - start, marker.data(), marker.size());
      next = at == nullptr ? input_.size() : static_cast<std::size_t>(static_cast<const char*>(at) - input_.data());
    }
    return next + marker.size() <= end;
  }

  static constexpr std::size_t kUnsearched = std::string_view::npos;
  std::string_view input_;
  std::size_t next_private_ = kUnsearched;  // where the next marker begins, or the input's size
  std::size_t next_openssh_ = kUnsearched;
};

bool is_token(std::string_view candidate) noexcept {
  return candidate.size() >= kMinTokenLength &&
         (is_vendor_token(candidate) || is_aws_key(candidate) || is_jwt(candidate));
}

bool might_hold_url(std::string_view candidate) noexcept { return contains(candidate, "://"); }

// What a byte means to the word scan.
enum class ByteKind : unsigned char { word, space, maybe_space, equals, colon };

// Outside ASCII only characters with the lead bytes C2, E1, E2 and E3 are white space (U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000), so every other byte
// belongs to a word without decoding it. A lead byte always starts a character of its own, also
// after ill-formed bytes, so moving on byte by byte finds the same characters as decoding does.
constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (unsigned char b : {' ', '\t', '\n', '\v', '\f', '\r'}) kinds[b] = ByteKind::space;
  for (unsigned b : {0xC2u, 0xE1u, 0xE2u, 0xE3u}) kinds[b] = ByteKind::maybe_space;
  kinds['='] = ByteKind::equals;
  kinds[':'] = ByteKind::colon;
  return kinds;
}();

// The size of a white-space character (the White_Space property) at `pos`, or 0.
inline std::size_t white_space_at(std::string_view text, std::size_t pos) noexcept {
  switch (kByteKinds[static_cast<unsigned char>(text[pos])]) {
    case ByteKind::space:
      return 1;
    case ByteKind::maybe_space: {
      const unicode::Scalar s = unicode::decode_at(text, pos);
      return (s.valid && unicode::is_white_space(s.value)) ? s.size : 0;
    }
    default:
      return 0;
  }
}

class Redactor {
 public:
  Redactor(std::string_view input, bool shield_placeholders) : shield_(shield_placeholders) {
    out_.text.reserve(input.size());
  }

  void run(std::string_view input) {
    MarkerFinder markers(input);
    int key_lines_left = 0;
    for (std::size_t start = 0, end = 0; start < input.size(); start = end) {
      const std::size_t feed = input.find('\n', start);
      end = feed == std::string_view::npos ? input.size() : feed + 1;
      const std::string_view line = input.substr(start, end - start);
      const std::string_view bare = line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0));

      if (key_lines_left != 0 && is_key_block_line(bare)) {
        redact_whole_line(line, out_.text, out_.pairs);
        --key_lines_left;
        if (contains(bare, "END") && contains(bare, kFiveHyphens)) key_lines_left = 0;
        continue;
      }
      if (markers.in(start, start + bare.size())) {
        redact_whole_line(line, out_.text, out_.pairs);
        key_lines_left = kKeyBlockLines;
        continue;
      }
      scan_words(line);
      key_lines_left = 0;
    }
  }

  Redacted take() { return std::move(out_); }

 private:
  void scan_words(std::string_view line) {
    constexpr std::size_t npos = std::string_view::npos;
    std::size_t cursor = 0;
    std::size_t pos = 0;
    while (pos < line.size()) {
      if (const std::size_t ws = white_space_at(line, pos); ws != 0) {
        pos += ws;
        continue;
      }
      // The first equals sign and colon are noted on the way, to find the value part.
      const std::size_t word_start = pos;
      std::size_t equals = npos;
      std::size_t colon = npos;
      for (; pos < line.size(); ++pos) {
        const ByteKind kind = kByteKinds[static_cast<unsigned char>(line[pos])];
        if (kind == ByteKind::word) continue;
        if (kind == ByteKind::equals) {
          if (equals == npos) equals = pos - word_start;
        } else if (kind == ByteKind::colon) {
          if (colon == npos) colon = pos - word_start;
        } else if (white_space_at(line, pos) != 0) {
          break;
        }
      }
      const std::string_view word = line.substr(word_start, pos - word_start);
      // Tokens are at least kMinTokenLength long, and a URL has a colon.
      if (word.size() < kMinTokenLength && colon == npos) continue;
      if (const std::string_view found = find_credential(word, equals != npos ? equals : colon, colon);
          !found.empty()) {
        const auto offset = static_cast<std::size_t>(found.data() - line.data());
        append_verbatim(line.substr(cursor, offset - cursor));
        append_pair(found);
        cursor = offset + found.size();
      }
    }
    append_verbatim(line.substr(cursor));
  }

  // The one candidate of a word to replace, as a view into the word; empty when there is none.
  // `value_at` is the first equals sign, else the first colon; `colon` the first colon.
  static std::string_view find_credential(std::string_view word, std::size_t value_at, std::size_t colon) noexcept {
    const std::string_view value = value_at == std::string_view::npos ? word : word.substr(value_at + 1);
    const std::string_view candidate = credential_candidate(value);
    const bool url = colon != std::string_view::npos && might_hold_url(word.substr(colon));
    const std::string_view whole = credential_candidate(word);

    if (is_token(candidate) || (url && has_url_password(candidate))) {
      // A URL password in front of the value ("https://u:p@host/?token=...") would stay in the
      // clear; the whole word goes instead, which holds both.
      const auto value_start = static_cast<std::size_t>(candidate.data() - whole.data());
      if (url && !candidate.empty() && rules::has_url_password_before(whole, value_start)) return whole;
      return candidate;
    }
    if (is_token(whole)) return whole;
    // A URL with a password is replaced wherever it stands, also when nothing before it in the
    // word separated it from its scheme.
    if (url && has_url_password(whole)) return whole;
    return {};
  }

  void append_pair(std::string_view replaced) {
    const std::size_t n = out_.pairs.size() + 1;
    std::string placeholder = placeholder::make(n);
    out_.text.append(placeholder);
    out_.pairs.emplace_back(std::move(placeholder), std::string(replaced));
  }

  // Copies text that is kept. When shielding, placeholder-shaped pieces of it are replaced too, so
  // that only the redaction's own placeholders are left in the output.
  void append_verbatim(std::string_view text) {
    if (!shield_) {
      out_.text.append(text);
      return;
    }
    std::size_t from = 0;
    for (std::size_t at = text.find(placeholder::kOpen); at != std::string_view::npos;
         at = text.find(placeholder::kOpen, at + 1)) {
      const auto found = placeholder::match_at(text.substr(at));
      if (!found) continue;
      out_.text.append(text.substr(from, at - from));
      append_pair(text.substr(at, found->length));
      from = at + found->length;
      at = from - 1;
    }
    out_.text.append(text.substr(from));
  }

  bool shield_;
  Redacted out_;
};

Redacted run_redactor(std::string_view text, bool shield_placeholders) {
  Redactor redactor(text, shield_placeholders);
  redactor.run(text);
  return redactor.take();
}

bool holds_placeholder_shape(std::string_view text) noexcept {
  for (std::size_t at = text.find(placeholder::kOpen); at != std::string_view::npos;
       at = text.find(placeholder::kOpen, at + 1)) {
    if (placeholder::match_at(text.substr(at))) return true;
  }
  return false;
}

}  // namespace

void redact_whole_line(std::string_view line, std::string& out, std::vector<Pair>& pairs) {
  const bool feed = line.ends_with('\n');
  const std::string_view bare = line.substr(0, line.size() - (feed ? 1 : 0));
  std::string placeholder = placeholder::make(pairs.size() + 1);
  out.append(placeholder);
  if (feed) out.push_back('\n');
  pairs.emplace_back(std::move(placeholder), std::string(bare));
}

Redacted redact(std::string_view text) {
  Redacted result = run_redactor(text, false);
  // Placeholder-shaped text of the input only matters when there are pairs for restore to put
  // back; a text without credentials stays exactly as it was.
  if (!result.pairs.empty() && holds_placeholder_shape(text)) result = run_redactor(text, true);
  return result;
}

}  // namespace vesk_answer::redact
