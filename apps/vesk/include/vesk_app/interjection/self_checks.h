#pragma once
// The self-check run of the interjection rules that need no daemon, window or user: semantic
// reply reading, card accounting, quiet hours and the payloads of delivery decisions and outcomes.

#include <cstdio>
#include <functional>
#include <string>

#include "vesk_app/interjection/rules.h"
#include "vesk_app/request_lines.h"

namespace vesk_app::interjection {

// The rules under check; `real()` gives the application's own. Tests put a broken rule in to see
// the run fail.
struct SelfCheckSubjects {
  std::function<bool(int, int, int)> hour_is_quiet;
  std::function<SemanticReply(const std::optional<Reply>&, const KindSet&, const QString&)> classify;
  std::function<AccountingRule(Accounting)> accounting;
  std::function<RequestLine(const requests::RouteDeliveryInput&)> route_delivery;
  std::function<RequestLine(std::int64_t, std::int64_t, std::string_view, std::string_view)> human_delivery;
  std::function<RequestLine(std::string_view, std::string_view)> human_outcome;
  static SelfCheckSubjects real();
};

// Runs the fourteen checks, writing one line each and a summary to `out`; 1 when any failed, else 0.
int run_self_checks(const SelfCheckSubjects& subjects = SelfCheckSubjects::real(), std::FILE* out = stderr);

}  // namespace vesk_app::interjection
