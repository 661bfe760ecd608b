// The learning pass over the human-delivery outcomes, and the main loop's default step for it.
#include "vesk_daemon/passes/learning_pass.h"

#include <fmt/format.h>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/status_line.h"
#include "vesk_store/profiles/delivery_outcome.h"

namespace vesk_daemon::passes {

void learning_pass(vesk_store::StoreReader& store, vesk_base::Guarded<vesk_engine_store::EngineStore>& engine,
                   std::int64_t now_ms) {
  constexpr std::int64_t kWindowDays = kLearningWindowMs / 86'400'000;
  auto rows = store.human_delivery_engagement(now_ms - kLearningWindowMs);
  if (!rows) {
    status_line(fmt::format("learning: cannot read outcomes: {}", rows.error().message()));
    return;
  }
  if (rows->empty()) {
    status_line(fmt::format(
        "learning: no human deliveries with a recorded outcome in the last {} day(s) \u2014 nothing to learn from yet",
        kWindowDays));
    return;
  }
  // Held for the whole loop; the request handler's threads wait meanwhile.
  auto held = engine.lock();
  if (!held) return;
  auto& delivery = **held;
  for (const auto& row : *rows) {
    if (row.engaged_packages > 0 || row.packages < kLearningDeliveries) continue;
    const std::string_view state_class = row.state_class.text();
    // The policy table holds switches for the reopenable classes only; any other class has
    // nothing to hold back.
    const auto key = vesk_engine_store::human_switch_key(state_class);
    if (!key) continue;
    // A failed read counts as allowed: the switch is then set (again).
    if (auto allowed = delivery.policy_allows_human(state_class); allowed && !*allowed) continue;
    if (auto set = delivery.set_policy(*key, 0, "proposal", now_ms); !set) {
      status_line(fmt::format("learning: could not demote {}: {}", state_class, set.error().message()));
      continue;
    }
    status_line(fmt::format(
        "learning: {} was put in front of you {} time(s) and opened none of them \u2014 it will be held from now on. "
        "`veskd policy-status` shows it; resetting the policy undoes it.",
        state_class, row.packages));
  }
}

}  // namespace vesk_daemon::passes

namespace vesk_daemon {

void LoopSteps::learning_pass(Daemon& daemon, std::int64_t now_ms) {
  passes::learning_pass(daemon.store, daemon.shared->engine, now_ms);
}

}  // namespace vesk_daemon
