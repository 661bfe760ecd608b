#include "secrets/line_detectors.h"
#include "secrets/text_scan.h"
#include "vesk_store/secrets.h"

namespace vesk_store::secrets {

namespace {
// Lines shorter than this hold too little to tell a credential from ordinary text.
constexpr std::size_t kMinLineBytes = 8;
}  // namespace

std::optional<std::uint8_t> classify(std::string_view line) {
  const std::string_view t = scan::trim(line);
  if (t.size() < kMinLineBytes) return std::nullopt;
  if (private_key_block(t)) return detector::private_key;
  if (steps::authorization_header(t)) return detector::authorization;
  if (steps::json_web_token(t)) return detector::authorization;
  if (steps::url_with_password(t)) return detector::url_password;
  if (auto index = steps::credential_token(t)) return index;
  if (payment_card_in_line(t)) return detector::payment_card;
  if (env_assignment(t)) return detector::secret_assignment;
  return std::nullopt;
}

}  // namespace vesk_store::secrets
