#include "secrets/text_scan.h"
#include "vesk_store/secrets.h"

namespace vesk_store::secrets {
namespace {

constexpr bool is_base64(char c) noexcept { return scan::is_alnum(c) || c == '+' || c == '/' || c == '='; }

// A line that can appear inside a PEM private-key block: a marker line, an encryption header, or
// base64 body (long enough not to be an ordinary word).
bool key_block_line(std::string_view t) noexcept {
  if (t.find("-----") != std::string_view::npos) return true;
  if (t.size() > 9 && (t.starts_with("Proc-Type:") || t.starts_with("DEK-Info:"))) return true;
  if (t == "DEK-Info:") return true;
  if (t.size() > 15) {
    for (char c : t) {
      if (!is_base64(c)) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

bool LineScanner::is_secret(std::string_view line) {
  const std::string_view t = scan::trim(line);
  if (remaining_ > 0) {
    if (!t.empty() && key_block_line(t)) {
      --remaining_;
      if (t.find("END") != std::string_view::npos && t.find("-----") != std::string_view::npos) remaining_ = 0;
      return true;
    }
    // Anything else ends the block and stands on its own.
    remaining_ = 0;
  }
  if (private_key_block(t)) {
    remaining_ = kKeyBlockLineLimit;
    return true;
  }
  return classify(line).has_value();
}

}  // namespace vesk_store::secrets
