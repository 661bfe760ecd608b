// The tier and credential-service tables of the settings writes.
#include "writes/settings/setting_names.h"

#include <array>
#include <utility>

#include "vesk_answer/hosted/credential.h"
#include "vesk_base/unicode.h"
#include "vesk_store/config.h"

namespace vesk_daemon::writes::settings {

std::optional<std::string_view> tier_switch_key(std::string_view tier_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kTiers = {{
      {"answers", kAnswerSwitch},
      {"embeddings", kEmbeddingsSwitch},
      {"relations", kRelationsSwitch},
      {"profile", kProfileSwitch},
  }};
  for (const auto& [name, key] : kTiers) {
    if (name == tier_name) return key;
  }
  return std::nullopt;
}

CredentialTarget credential_target(std::string_view service, std::string_view secret) {
  namespace keys = vesk_store::config::service;
  constexpr std::string_view kUnknown = "unknown credential service";
  if (service == "relate") return {keys::kRelateProvider, {}};
  if (service == "embed") return {keys::kEmbedProvider, {}};
  if (service == "vesk") {
    if (vesk_answer::hosted::is_device_credential(vesk_base::unicode::trim(secret))) return {keys::kServiceAccess, {}};
    return {{}, kUnknown};
  }
  if (service == "answer") return {{}, "Answers are provided by Vesk. Provider keys are not accepted."};
  return {{}, kUnknown};
}

}  // namespace vesk_daemon::writes::settings
