#pragma once
// The answer tier: its configuration and the answerer every question is put to.

#include <memory>
#include <optional>
#include <string_view>

namespace vesk_answer {
class Answerer;
namespace hosted {
struct Config;
class Hosted;
}  // namespace hosted
}  // namespace vesk_answer

namespace vesk_store {
class StoreReader;
}

namespace vesk_daemon {

// The endpoint used when VESK_ANSWER_PROXY_URL is unset. This build has no hosted answer service of
// its own, so it names none: a TLS URL with the service's path and no host, which the hosted
// answerer refuses, leaving answers unconfigured.
inline constexpr std::string_view kBuiltInAnswerEndpoint = "https:///api/vesk/v1/chat/completions";

// Endpoint from VESK_ANSWER_PROXY_URL (else the built-in one), model from VESK_ANSWER_PROXY_MODEL
// (else "vesk-answer"), 30 s, 1200 tokens, enabled.
vesk_answer::hosted::Config answer_config();

// The hosted answerer for the stored "vesk.service.access" credential, when there is one and the
// answerer accepts it and the configuration.
std::optional<vesk_answer::hosted::Hosted> managed_answerer(vesk_store::StoreReader& store);

// The hosted answerer when present, else the unconfigured one.
std::shared_ptr<vesk_answer::Answerer> answerer_or_unconfigured(std::optional<vesk_answer::hosted::Hosted> hosted);

}  // namespace vesk_daemon
