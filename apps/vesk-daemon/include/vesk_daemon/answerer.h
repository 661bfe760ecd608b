#pragma once
// The answer tier: its configuration and the answerer every question is put to.

#include <memory>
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
// its own, so the built-in endpoint is empty: the hosted answerer refuses it and answers stay
// unconfigured until a proxy is named.
inline constexpr std::string_view kBuiltInAnswerEndpoint = "";

// Endpoint from VESK_ANSWER_PROXY_URL (else the built-in one), model from VESK_ANSWER_PROXY_MODEL
// (else "vesk-answer"), 30 s, 1200 tokens, enabled.
vesk_answer::hosted::Config answer_config();

// The hosted answerer for the stored "vesk.service.access" credential, when there is one and the
// answerer accepts it and the configuration; else null.
std::unique_ptr<vesk_answer::hosted::Hosted> managed_answerer(vesk_store::StoreReader& store);

// The hosted answerer when there is one, else the unconfigured one.
std::shared_ptr<const vesk_answer::Answerer> answerer_or_unconfigured(
    std::unique_ptr<vesk_answer::hosted::Hosted> hosted);

}  // namespace vesk_daemon
