/*
 * Turns a host the user typed into the form a url_host rule stores, or nullopt if it is not a
 * plain DNS name. A full URL is also accepted: host_of keeps only its host, trailing dots are
 * dropped, and each dot-separated label must be 1 to 63 ASCII letters, digits or hyphens, neither
 * starting nor ending with a hyphen, within 253 bytes in all.
 */
#include <cstddef>

#include "vesk_base/unicode.h"
#include "vesk_store/blocklist/host.h"

namespace vesk_store::blocklist {

namespace {

constexpr std::size_t kMaxHostBytes = 253;
constexpr std::size_t kMaxLabelBytes = 63;

bool has_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (vesk_base::unicode::is_white_space(vesk_base::unicode::next(text, pos))) return true;
  }
  return false;
}

bool is_label_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_valid_label(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabelBytes) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!is_label_byte(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> normalize_url_host(std::string_view typed) {
  const std::string_view trimmed = vesk_base::unicode::trim(typed);
  // Inner white space is rejected here, because host_of alone would keep "exa mple.com" whole.
  if (trimmed.empty() || has_white_space(trimmed)) return std::nullopt;

  auto host = host_of(trimmed);
  if (!host) return std::nullopt;
  std::string_view bare = *host;
  while (!bare.empty() && bare.back() == '.') bare.remove_suffix(1);
  std::string lowered = vesk_base::unicode::to_lower(bare);
  if (lowered.empty() || lowered.size() > kMaxHostBytes) return std::nullopt;

  // Example: "Mail.Example.com." gives "mail.example.com"; "a..b" fails on the empty label between
  // the dots.
  for (std::size_t start = 0;;) {
    const std::size_t dot = lowered.find('.', start);
    const std::size_t end = dot == std::string::npos ? lowered.size() : dot;
    if (!is_valid_label(std::string_view(lowered).substr(start, end - start))) return std::nullopt;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return lowered;
}

}  // namespace vesk_store::blocklist
