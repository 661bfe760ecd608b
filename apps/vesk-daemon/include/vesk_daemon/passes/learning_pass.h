// The learning pass: a class of items the user keeps ignoring is held back from then on.
#pragma once

#include <cstdint>

#include "vesk_base/guarded.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_store/store.h"

namespace vesk_daemon::passes {

// Looking back this far.
inline constexpr std::int64_t kLearningWindowMs = 2'592'000'000;
// A class put in front of the user this many times and never opened or used is held.
inline constexpr std::int64_t kLearningDeliveries = 8;

// Reads the human engagement of the window before `now_ms` and sets a held switch (source
// "proposal") for each class that qualifies and is not held yet; reports on standard error. It
// only ever holds a class.
void learning_pass(vesk_store::StoreReader& store, vesk_base::Guarded<vesk_engine_store::EngineStore>& engine,
                   std::int64_t now_ms);

}  // namespace vesk_daemon::passes
