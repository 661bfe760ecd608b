// The answer generation section: the tier, where answers would go, and the service credential.
#include <fmt/format.h>

#include "cli/doctor/report_parts.h"
#include "vesk_answer/hosted/config.h"
#include "vesk_base/try.h"
#include "vesk_daemon/answerer.h"
#include "vesk_store/config.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::diagnostics::doctor_report {

Result<void> answer_section(const Tiers& tiers, std::ostream& out) {
  out << "\n\u2500\u2500 answer generation \u2500\u2500\n";
  out << fmt::format("  {}\n",
                     tiers.line(kAnswersTier, "ON \u2014 questions and matched screen text leave this machine"));
  const auto config = answer_config();
  out << fmt::format("  endpoint  {}\n  model     {}\n",
                     config.url.empty() ? "none (VESK_ANSWER_PROXY_URL is not set)" : config.url, config.model);
  auto store = VESK_TRY(open_main_readonly());
  const bool stored = store.provider_credential(vesk_store::config::service::kServiceAccess).has_value();
  out << fmt::format("  credential  {}\n", stored ? "in the encrypted store" : "Vesk account access not provisioned");
  if (tiers.enabled_and_ready(kAnswersTier)) out << "  usage limits are enforced by the Vesk-managed service\n";
  return {};
}

}  // namespace vesk_daemon::cli::diagnostics::doctor_report
