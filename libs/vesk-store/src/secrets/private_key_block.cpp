#include "secrets/text_scan.h"
#include "vesk_store/secrets.h"

namespace vesk_store::secrets {

// PEM and OpenSSH armour both open with "-----BEGIN ... PRIVATE KEY-----"; OCR may garble the
// hyphens and the case, so only the two words are required.
bool private_key_block(std::string_view text) {
  return scan::contains_nocase(text, "begin") && scan::contains_nocase(text, "private key");
}

}  // namespace vesk_store::secrets
