// The strict JSON reader of the control protocol. It reads bytes, checks UTF-8 in strings, bounds
// nesting with an explicit depth count, input with a byte limit and what it holds with a budget,
// and reports each fault with the text and the position that the protocol fixes: a fault found
// while looking at a byte not yet taken covers the text up to and including that byte; one found
// after a value was taken covers what was taken.

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <locale.h>

#include "vesk_base/unicode.h"
#include "vesk_proto/json_value.h"

namespace vesk_server::proto::json {
namespace {

// The end-of-input messages share the prefix that is_eof_message tests, so a fault built from one
// is classed end_of_input and a cut-off line can be told from a malformed one.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
// Reported by charge when strings and container slots kept would pass the remaining budget.
constexpr std::string_view kHoldsTooMuch = "input holds too much";

bool is_eof_message(std::string_view m) { return m.starts_with("EOF while parsing"); }

ReadError positioned(std::string_view text, std::size_t covered, std::string message, ReadCategory category) {
  covered = std::min(covered, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < covered; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return ReadError{category, line, covered - line_start, std::move(message)};
}

// from_chars reports overflow and underflow alike as out of range and leaves `d` unchanged, so
// only then does strtod_l decide which it was.
double parse_double(std::string_view lexeme, bool& overflow) {
  overflow = false;
  double d = 0.0;
  auto [ptr, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), d);
  if (ec == std::errc{} && ptr == lexeme.data() + lexeme.size()) return d;
  // Out of range: an overflow is a fault, an underflow reads as zero or a subnormal value.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  std::string copy(lexeme);
  errno = 0;
  d = strtod_l(copy.c_str(), nullptr, c_locale);
  // Example: "1e400" overflows to infinity and is flagged; "1e-400" comes back as zero and is
  // accepted.
  if (d == std::numeric_limits<double>::infinity() || d == -std::numeric_limits<double>::infinity()) overflow = true;
  return d;
}

// One cursor `i_` moves only forward; each fault's position comes from how far it got, and
// `held_left_` is shared by every string and container the parse keeps.
class Parser {
 public:
  Parser(std::string_view text, std::size_t held_budget) : text_(text), held_left_(held_budget) {}

  struct Fault {
    ReadError error;
  };

  std::size_t pos() const { return i_; }
  bool at_end() const { return i_ >= text_.size(); }

  // Error covering the text taken so far.
  Fault error(std::string_view message, ReadCategory cat = ReadCategory::syntax) const {
    // Example: for "trux", ident has taken the x when it fails, so i_ is 4 and the column is 4.
    return {positioned(text_, i_, std::string(message), cat)};
  }
  // Error covering the byte being looked at (or the whole text at its end).
  Fault peek_error(std::string_view message, ReadCategory cat = ReadCategory::syntax) const {
    // Example: at the x of "[1,x]" i_ is 3, so four bytes are covered and the column is 4, the x
    // itself; at the end, min keeps the cover at the text's size.
    return {positioned(text_, std::min(i_ + 1, text_.size()), std::string(message), cat)};
  }
  static ReadCategory category_of(std::string_view message) {
    return is_eof_message(message) ? ReadCategory::end_of_input : ReadCategory::syntax;
  }
  Fault syntax_error(std::string_view message) const { return error(message, category_of(message)); }
  Fault syntax_peek_error(std::string_view message) const { return peek_error(message, category_of(message)); }

  // Skips blanks; gives the next byte without taking it, or -1 at the end.
  int skip_ws() {
    // Only the four JSON blanks are skipped. Widening through unsigned char keeps a byte of 0x80
    // or more positive, never the -1 end marker.
    while (i_ < text_.size()) {
      char c = text_[i_];
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        ++i_;
      } else {
        return static_cast<unsigned char>(c);
      }
    }
    return -1;
  }
  int peek() const { return i_ < text_.size() ? static_cast<unsigned char>(text_[i_]) : -1; }
  void eat() { ++i_; }

  // Any value. The caller has skipped blanks and seen a byte (or the end).
  std::expected<Value, Fault> value(int depth_left) {
    // `depth_left` counts containers that may still open; callers start it at kMaxDepth + 1, so
    // kMaxDepth nested arrays or objects pass and the next is refused.
    int c = skip_ws();
    if (c < 0) return std::unexpected(syntax_peek_error(kEofValue));
    switch (c) {
      case 'n':
        eat();
        // The first letter is taken here and ident checks the rest, so "nul" at the end is an EOF
        // fault and "nulx" a syntax one.
        if (auto f = ident("ull")) return std::unexpected(*f);
        return Value{Null{}};
      case 't':
        eat();
        if (auto f = ident("rue")) return std::unexpected(*f);
        return Value{true};
      case 'f':
        eat();
        if (auto f = ident("alse")) return std::unexpected(*f);
        return Value{false};
      case '"': {
        eat();
        std::string s;
        if (auto f = string_body(s)) return std::unexpected(*f);
        // Charged after decoding, since the budget counts bytes held and escapes only shrink the
        // text.
        if (auto f = keep_string(s)) return std::unexpected(*f);
        return Value{std::move(s)};
      }
      case '[': {
        // Checked before the bracket is taken, so the fault's position includes the bracket that
        // opens one level too many.
        if (--depth_left == 0) return std::unexpected(peek_error("recursion limit exceeded"));
        eat();
        Array items;
        if (auto f = elements(items, depth_left)) return std::unexpected(*f);
        // elements returns success only with ']' next and not yet taken.
        eat();  // ']'
        return Value{std::move(items)};
      }
      case '{': {
        if (--depth_left == 0) return std::unexpected(peek_error("recursion limit exceeded"));
        eat();
        Object members;
        if (auto f = object_members(members, depth_left)) return std::unexpected(*f);
        eat();  // '}'
        return Value{std::move(members)};
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        return std::unexpected(syntax_peek_error("expected value"));
    }
  }

  // After '[': reads elements up to (not taking) the closing bracket.
  std::optional<Fault> elements(Array& items, int depth_left) {
    // Example: "[1,]" sees ']' after the comma and fails with "trailing comma"; "[1 2]" fails at
    // the 2 with "expected `,` or `]`".
    bool first = true;
    while (true) {
      int c = skip_ws();
      if (c < 0) return syntax_peek_error(kEofList);
      if (c == ']') return std::nullopt;
      if (!first) {
        if (c != ',') return syntax_peek_error("expected `,` or `]`");
        eat();
        int d = skip_ws();
        if (d == ']') return syntax_peek_error("trailing comma");
        if (d < 0) return syntax_peek_error(kEofValue);
      }
      first = false;
      auto v = value(depth_left);
      if (!v) return v.error();
      if (auto f = append(items, std::move(*v))) return f;
    }
  }

  // Before a member name: true when a member follows, false at '}' (not taken).
  std::expected<bool, Fault> next_key(bool first) {
    // The first member must open with a quote; each later one needs a comma and then a quote. The
    // quote is left for the caller to take.
    int c = skip_ws();
    if (c < 0) return std::unexpected(syntax_peek_error(kEofObject));
    if (c == '}') return false;
    if (first) {
      if (c != '"') return std::unexpected(syntax_peek_error("key must be a string"));
      return true;
    }
    if (c != ',') return std::unexpected(syntax_peek_error("expected `,` or `}`"));
    eat();
    int d = skip_ws();
    if (d == '"') return true;
    if (d == '}') return std::unexpected(syntax_peek_error("trailing comma"));
    if (d < 0) return std::unexpected(syntax_peek_error(kEofValue));
    return std::unexpected(syntax_peek_error("key must be a string"));
  }

  // At '"' of a member name: takes the name and the colon.
  std::optional<Fault> key_and_colon(std::string& name) {
    eat();
    if (auto f = string_body(name)) return f;
    if (auto f = keep_string(name)) return f;
    return colon();
  }

  std::optional<Fault> colon() {
    int c = skip_ws();
    if (c == ':') {
      eat();
      return std::nullopt;
    }
    if (c < 0) return syntax_peek_error(kEofObject);
    return syntax_peek_error("expected `:`");
  }

  // After '{': reads members up to (not taking) the closing brace.
  std::optional<Fault> object_members(Object& members, int depth_left) {
    // Members are kept in order and repeated names are all kept; match_object_fields refuses
    // duplicates when the object is matched.
    bool first = true;
    while (true) {
      auto more = next_key(first);
      if (!more) return more.error();
      if (!*more) return std::nullopt;
      first = false;
      Member m;
      if (auto f = key_and_colon(m.name)) return f;
      auto v = value(depth_left);
      if (!v) return v.error();
      m.value = std::move(*v);
      if (auto f = append(members, std::move(m))) return f;
    }
  }

  // Each byte is taken before it is compared, so a mismatch's position covers the wrong byte;
  // running out gives the EOF fault.
  std::optional<Fault> ident(std::string_view rest) {
    for (char expected : rest) {
      if (at_end()) return syntax_error(kEofValue);
      char c = text_[i_++];
      if (c != expected) return syntax_error("expected ident");
    }
    return std::nullopt;
  }

  bool digit_next() const { return i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9'; }

  // Follows JSON's number grammar: no leading zero before other digits, a digit after '.', and a
  // digit after the exponent and its sign.
  std::expected<Value, Fault> number() {
    std::size_t start = i_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      eat();
    }
    if (at_end()) return std::unexpected(syntax_error(kEofValue));
    char first = text_[i_++];
    bool integral = true;
    if (first == '0') {
      // Example: "01" is refused with the position on the 1.
      if (digit_next()) return std::unexpected(syntax_peek_error("invalid number"));
    } else if (first >= '1' && first <= '9') {
      while (digit_next()) ++i_;
    } else {
      return std::unexpected(syntax_error("invalid number"));
    }
    if (peek() == '.') {
      integral = false;
      eat();
      if (!digit_next()) {
        if (at_end()) return std::unexpected(syntax_peek_error(kEofValue));
        return std::unexpected(syntax_peek_error("invalid number"));
      }
      while (digit_next()) ++i_;
    }
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      eat();
      if (peek() == '+' || peek() == '-') eat();
      if (at_end()) return std::unexpected(syntax_error(kEofValue));
      char d = text_[i_++];
      if (d < '0' || d > '9') return std::unexpected(syntax_error("invalid number"));
      while (digit_next()) ++i_;
    }
    std::string_view lexeme = text_.substr(start, i_ - start);
    // A lexeme with no fraction or exponent stays exact when it fits: non-negative as uint64,
    // negative as int64. Digits past the uint64 range make from_chars fail and fall through to a
    // double.
    if (integral) {
      std::string_view digits = negative ? lexeme.substr(1) : lexeme;
      std::uint64_t magnitude = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      if (ec == std::errc{} && ptr == digits.data() + digits.size()) {
        if (!negative) return Value{magnitude};
        constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
        // Example: "-9223372036854775808" has magnitude 2^63, which cannot be negated inside
        // int64, so it maps straight to the minimum; one more and the value becomes a double.
        if (magnitude != 0 && magnitude <= kMinMagnitude) {
          return Value{magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                  : -static_cast<std::int64_t>(magnitude)};
        }
        // -0 and integers below the signed range are doubles.
      }
    }
    bool overflow = false;
    double d = parse_double(lexeme, overflow);
    if (overflow) return std::unexpected(syntax_error("number out of range"));
    return Value{d};
  }

  // After the opening quote: reads up to and including the closing quote.
  std::optional<Fault> string_body(std::string& out) {
    // `run` marks where uncopied text begins. Plain bytes and checked UTF-8 sequences stay in the
    // run and are appended raw in one piece when a backslash or the closing quote ends it; escapes
    // are decoded into `out` and a new run starts after them.
    std::size_t run = i_;
    while (true) {
      // Plain ASCII runs are copied in one go.
      while (i_ < text_.size()) {
        unsigned char c = static_cast<unsigned char>(text_[i_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++i_;
      }
      if (at_end()) {
        return syntax_error(kEofString);
      }
      unsigned char c = static_cast<unsigned char>(text_[i_]);
      if (c == '"') {
        out.append(text_.substr(run, i_ - run));
        ++i_;
        return std::nullopt;
      }
      if (c == '\\') {
        out.append(text_.substr(run, i_ - run));
        ++i_;
        if (auto f = escape(out)) return f;
        run = i_;
        continue;
      }
      // The control byte is taken first so the fault covers it.
      if (c < 0x20) {
        ++i_;
        return syntax_error("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (auto f = utf8_sequence()) return f;
    }
  }

  // At a byte of 0x80 or more inside a string: takes one well-formed UTF-8 sequence.
  std::optional<Fault> utf8_sequence() {
    // Lead bytes C0, C1 and F5 upward are refused. The second byte's range narrows after E0 and F0
    // against overlong forms, after ED against surrogates, and after F4 against code points beyond
    // U+10FFFF. Example: ED A0 80 fails since A0 is above 9F.
    auto byte = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(text_[i_ + k]); };
    unsigned b0 = byte(0);
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      ++i_;
      return syntax_error("invalid unicode code point");
    }
    for (std::size_t k = 1; k < len; ++k) {
      // A sequence cut off by the end of the text is an unfinished string, positioned at the end.
      if (i_ + k >= text_.size()) {
        i_ = text_.size();
        return syntax_error(kEofString);
      }
      unsigned b = byte(k);
      unsigned min = k == 1 ? lo : 0x80;
      unsigned max = k == 1 ? hi : 0xBF;
      if (b < min || b > max) {
        i_ += k + 1;
        return syntax_error("invalid unicode code point");
      }
    }
    i_ += len;
    return std::nullopt;
  }

  std::optional<Fault> escape(std::string& out) {
    if (at_end()) return syntax_error(kEofString);
    char c = text_[i_++];
    switch (c) {
      case '"': out.push_back('"'); return std::nullopt;
      case '\\': out.push_back('\\'); return std::nullopt;
      case '/': out.push_back('/'); return std::nullopt;
      case 'b': out.push_back('\b'); return std::nullopt;
      case 'f': out.push_back('\f'); return std::nullopt;
      case 'n': out.push_back('\n'); return std::nullopt;
      case 'r': out.push_back('\r'); return std::nullopt;
      case 't': out.push_back('\t'); return std::nullopt;
      case 'u': return unicode_escape(out);
      default: return syntax_error("invalid escape");
    }
  }

  std::expected<unsigned, Fault> hex4() {
    // Fewer than four bytes left means the escape runs off the end: an EOF fault covering the
    // whole text.
    if (text_.size() - i_ < 4) {
      i_ = text_.size();
      return std::unexpected(syntax_error(kEofString));
    }
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text_[i_ + k];
      unsigned d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else {
        // A bad digit's fault covers all four bytes of the escape, whichever one was wrong.
        i_ += 4;
        return std::unexpected(syntax_error("invalid escape"));
      }
      v = v * 16 + d;
    }
    i_ += 4;
    return v;
  }

  std::optional<Fault> unicode_escape(std::string& out) {
    auto n = hex4();
    if (!n) return n.error();
    unsigned cp = *n;
    // A low surrogate with no high one before it is refused.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return syntax_error("lone leading surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (at_end()) return syntax_error(kEofString);
      if (text_[i_] != '\\') {
        ++i_;
        return syntax_error("unexpected end of hex escape");
      }
      ++i_;
      if (at_end()) return syntax_error(kEofString);
      if (text_[i_] != 'u') {
        ++i_;
        return syntax_error("unexpected end of hex escape");
      }
      ++i_;
      auto n2 = hex4();
      if (!n2) return n2.error();
      if (*n2 < 0xDC00 || *n2 > 0xDFFF) return syntax_error("lone leading surrogate in hex escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*n2 - 0xDC00);
    }
    vesk_base::unicode::append_utf8(out, static_cast<char32_t>(cp));
    return std::nullopt;
  }

  // After the message: only blanks may follow.
  std::optional<ReadError> trailing() {
    // Any byte other than a blank after the value fails, its position covering that byte.
    if (skip_ws() >= 0) return peek_error("trailing characters").error;
    return std::nullopt;
  }

  std::string_view text() const { return text_; }

  // Takes `bytes` from the budget of what the reader may hold.
  std::optional<Fault> charge(std::size_t bytes) {
    // The fault is positioned at the byte being looked at; nothing is deducted when it fails.
    if (bytes > held_left_) return peek_error(kHoldsTooMuch);
    held_left_ -= bytes;
    return std::nullopt;
  }

  // Adds an item to a container, charging new slots before they are allocated: the container
  // grows only by the reserve below, so what was charged is what it holds.
  template <class T>
  std::optional<Fault> append(std::vector<T>& items, T&& item) {
    // Capacity doubles from one and only the new slots are charged. Example: four 16-byte items at
    // capacity 4 grow to 8 slots, charging 4 × 16 = 64 bytes.
    if (items.size() == items.capacity()) {
      const std::size_t slots = items.empty() ? 1 : items.size() * 2;
      if (auto f = charge((slots - items.capacity()) * sizeof(T))) return f;
      items.reserve(slots);
    }
    assert(items.size() < items.capacity());
    items.push_back(std::move(item));
    return std::nullopt;
  }

  // A string that was read (its text was at least as long) is kept: its bytes are charged.
  std::optional<Fault> keep_string(const std::string& s) { return charge(s.size()); }

 private:
  std::string_view text_;
  std::size_t i_ = 0;
  std::size_t held_left_;
};

// Example: one name gives "`a`", two "`a` or `b`", three "one of `a`, `b`, `c`"; none gives "one
// of " alone.
std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

// Checked before any parsing. Example: max_bytes 10 and a 12-byte text give a fault covering 11
// bytes, through the first byte past the limit.
std::optional<ReadError> too_large(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::nullopt;
  return positioned(text, max_bytes + 1, "input too large", ReadCategory::syntax);
}

// The tag's value: a string naming an accepted message. Faults get the position of what was taken.
std::expected<std::size_t, Parser::Fault> read_tag(Parser& p, const TagRules& rules) {
  // Returns the name's index in rules.accepted, while the fault lists rules.listed. The name is
  // only compared, not kept, so it is not charged to the budget.
  int c = p.skip_ws();
  if (c < 0) return std::unexpected(p.syntax_peek_error(kEofValue));
  if (c == '"') {
    p.eat();
    std::string name;
    if (auto f = p.string_body(name)) return std::unexpected(*f);
    for (std::size_t i = 0; i < rules.accepted.size(); ++i) {
      if (rules.accepted[i] == name) return i;
    }
    return std::unexpected(p.error(fmt::format("unknown variant `{}`, expected {}", name, one_of(rules.listed)),
                                   ReadCategory::data));
  }
  // Arrays and objects are refused before they are read.
  if (c == '[') return std::unexpected(p.error("invalid type: sequence, expected variant identifier", ReadCategory::data));
  if (c == '{') return std::unexpected(p.error("invalid type: map, expected variant identifier", ReadCategory::data));
  // Any other scalar is read whole so the message can describe it and the position covers it.
  auto v = p.value(kMaxDepth + 1);
  if (!v) return std::unexpected(v.error());
  return std::unexpected(
      p.error(fmt::format("invalid type: {}, expected variant identifier", describe(*v)), ReadCategory::data));
}

}  // namespace

// Size first, then a budget derived from the text's length, then one value, then nothing but
// blanks.
std::expected<Value, ReadError> parse(std::string_view text, std::size_t max_bytes, HeldBudget held) {
  if (auto e = too_large(text, max_bytes)) return std::unexpected(*e);
  Parser p(text, held.for_text(text.size()));
  auto v = p.value(kMaxDepth + 1);
  if (!v) return std::unexpected(v.error().error);
  if (auto t = p.trailing()) return std::unexpected(*t);
  return std::move(*v);
}

// Accepts a message as an object holding the tag among its members, or as an array whose first
// element is the tag. The tag's index goes to out.index and stays out of the kept members or
// elements, which keep their order. Any other value is read and then refused as a data fault.
std::expected<Tagged, ReadError> parse_tagged(std::string_view text, const TagRules& rules) {
  if (auto e = too_large(text, rules.max_bytes)) return std::unexpected(*e);
  Parser p(text, rules.held.for_text(text.size()));
  Tagged out;
  int c = p.skip_ws();
  if (c < 0) return std::unexpected(p.syntax_peek_error(kEofValue).error);
  const std::string missing_tag = fmt::format("missing field `{}`", rules.tag);
  if (c == '{') {
    // The message's own object is the first level of nesting.
    int depth_left = kMaxDepth;
    p.eat();
    bool have_tag = false;
    bool first = true;
    while (true) {
      auto more = p.next_key(first);
      if (!more) return std::unexpected(more.error().error);
      if (!*more) break;
      first = false;
      p.eat();  // '"'
      Member m;
      if (auto f = p.string_body(m.name)) return std::unexpected(f->error);
      if (m.name == rules.tag) {
        if (have_tag) {
          // Blanks after the repeated name are taken so the fault's position runs up to where the
          // colon would be.
          p.skip_ws();
          return std::unexpected(p.error(fmt::format("duplicate field `{}`", rules.tag), ReadCategory::data).error);
        }
        if (auto f = p.colon()) return std::unexpected(f->error);
        auto index = read_tag(p, rules);
        if (!index) return std::unexpected(index.error().error);
        out.index = *index;
        have_tag = true;
        // The tag member is not added to out.members.
        continue;
      }
      // Names of kept members are charged; the tag's name never is.
      if (auto f = p.keep_string(m.name)) return std::unexpected(f->error);
      if (auto f = p.colon()) return std::unexpected(f->error);
      auto v = p.value(depth_left);
      if (!v) return std::unexpected(v.error().error);
      m.value = std::move(*v);
      if (auto f = p.append(out.members, std::move(m))) return std::unexpected(f->error);
    }
    p.eat();  // '}'
    // A missing tag is found only once the whole object is read, and the fault covers all of it.
    if (!have_tag) return std::unexpected(p.error(missing_tag, ReadCategory::data).error);
  } else if (c == '[') {
    // Starting one below value's usual start counts this list as the first level of nesting.
    int depth_left = kMaxDepth;
    p.eat();
    out.array_form = true;
    int d = p.skip_ws();
    if (d < 0) return std::unexpected(p.syntax_peek_error(kEofList).error);
    // Example: "[]" fails with the missing-tag message, its position covering the ']'.
    if (d == ']') {
      p.eat();
      return std::unexpected(p.error(missing_tag, ReadCategory::data).error);
    }
    auto index = read_tag(p, rules);
    if (!index) return std::unexpected(index.error().error);
    out.index = *index;
    // The tag was the first element; the rest follow the list rules.
    while (true) {
      int e = p.skip_ws();
      if (e < 0) return std::unexpected(p.syntax_peek_error(kEofList).error);
      if (e == ']') break;
      if (e != ',') return std::unexpected(p.syntax_peek_error("expected `,` or `]`").error);
      p.eat();
      int f = p.skip_ws();
      if (f == ']') return std::unexpected(p.syntax_peek_error("trailing comma").error);
      if (f < 0) return std::unexpected(p.syntax_peek_error(kEofValue).error);
      auto v = p.value(depth_left);
      if (!v) return std::unexpected(v.error().error);
      if (auto f = p.append(out.elements, std::move(*v))) return std::unexpected(f->error);
    }
    p.eat();  // ']'
  } else {
    auto v = p.value(kMaxDepth + 1);
    if (!v) return std::unexpected(v.error().error);
    return std::unexpected(
        p.error(fmt::format("invalid type: {}, expected {}", describe(*v), rules.expecting), ReadCategory::data).error);
  }
  // Bytes after the message do not fail the parse here: their fault is handed back in out.trailing
  // beside what was read.
  out.trailing = p.trailing();
  return out;
}

}  // namespace vesk_server::proto::json
