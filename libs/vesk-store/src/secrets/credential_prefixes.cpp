// The credential prefixes as the classifier reads them: its column of the shared table, the vendor
// tokens first, then the AWS identifier prefixes.
#include "vesk_store/secrets.h"

#include <array>

#include "vesk_types/credential_prefixes.h"

namespace vesk_store::secrets {
namespace {

namespace shared = vesk_types::credential_prefixes;
using Family = CredentialPrefix::Family;

constexpr auto listing() {
  std::array<CredentialPrefix, shared::kVendorTokens.size() + shared::kAwsIdentifiers.size()> out{};
  std::size_t i = 0;
  for (const shared::VendorToken& t : shared::kVendorTokens) {
    out[i++] = {Family::vendor_token, t.issuer, t.kind, t.line.prefix, t.line.min_rest};
  }
  for (const shared::AwsIdentifier& a : shared::kAwsIdentifiers) {
    out[i++] = {Family::aws_identifier, "AWS", a.kind, a.prefix, shared::kAwsLineLength.min - a.prefix.size()};
  }
  return out;
}

constexpr auto kPrefixes = listing();

}  // namespace

std::span<const CredentialPrefix> credential_prefixes() noexcept { return kPrefixes; }

}  // namespace vesk_store::secrets
