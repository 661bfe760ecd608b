// The shape of an AWS identifier, which both users of the prefix table test alike.
#include "vesk_types/credential_prefixes.h"

namespace vesk_types::credential_prefixes {

bool is_aws_identifier(std::string_view text, LengthRange length) noexcept {
  if (!length.holds(text.size())) return false;
  for (const AwsIdentifier& id : kAwsIdentifiers) {
    if (!text.starts_with(id.prefix)) continue;
    for (char c : text.substr(id.prefix.size())) {
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
  }
  return false;
}

}  // namespace vesk_types::credential_prefixes
