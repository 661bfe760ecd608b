#pragma once
// The last snapshot of the daemon's interjection signals: how cards fared over the last seven
// days, the kinds the user muted or encouraged, and the items held back for the weekly review.

#include <cstdint>
#include <optional>
#include <vector>

#include "vesk_app/interjection/rules.h"
#include "vesk_app/reply.h"

namespace vesk_app::interjection {

struct Signals {
  std::int64_t shown_total = 0;
  std::int64_t opened_total = 0;
  std::int64_t held_back_total = 0;
  std::int64_t shown_today = 0;
  KindSet muted;
  KindSet encouraged;
  std::vector<Candidate> held_back;  // in the daemon's order; context empty, no package id
  bool operator==(const Signals&) const = default;
};

// A new snapshot from an interjection_signals reply; none when there is no reply, it is empty, or
// its held_back member is not a list of objects (the earlier snapshot then stays).
std::optional<Signals> signals_from(const std::optional<Reply>& reply);

}  // namespace vesk_app::interjection
