// The answer tier's configuration and the answerer built from it and the stored credential.
#include "vesk_daemon/answerer.h"

#include "vesk_answer/answerer.h"
#include "vesk_answer/hosted/config.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_daemon/env.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

vesk_answer::hosted::Config answer_config() {
  vesk_answer::hosted::Config config;
  config.url = compat_env_var("VESK_ANSWER_PROXY_URL").value_or(std::string(kBuiltInAnswerEndpoint));
  config.model = compat_env_var("VESK_ANSWER_PROXY_MODEL").value_or("vesk-answer");
  config.timeout_secs = 30;
  config.max_tokens = 1200;
  config.enabled = true;
  return config;
}

std::unique_ptr<vesk_answer::hosted::Hosted> managed_answerer(vesk_store::StoreReader& store) {
  // No credential and a failed read alike give none.
  auto credential = store.provider_credential("vesk.service.access");
  if (!credential) return nullptr;
  return vesk_answer::hosted::Hosted::managed(answer_config(), *credential);
}

std::shared_ptr<const vesk_answer::Answerer> answerer_or_unconfigured(
    std::unique_ptr<vesk_answer::hosted::Hosted> hosted) {
  if (hosted) return std::shared_ptr<const vesk_answer::Answerer>(std::move(hosted));
  return std::make_shared<const vesk_answer::Unconfigured>();
}

}  // namespace vesk_daemon
