// The agent-history backfill: coding agents' session transcripts read into the main database as
// sessions, messages and the issue keys and URLs they mention, incrementally.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_daemon/error.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

inline constexpr std::string_view kBackfillExtractor = "session-url-1";
inline constexpr std::int64_t kBackfillBucketMs = 300'000;

struct BackfillReport {
  std::uint64_t sessions = 0;  // transcripts the parsers made a session of
  std::uint64_t sightings_written = 0;
  // False when the pass stopped because its budget was spent; the next pass goes on from there.
  bool complete = true;
};

// Whether a pass has spent its budget; asked between messages. None: no budget.
using BackfillBudget = std::function<bool()>;

// The URLs in a message text: words that begin with the http:// or https:// scheme, cut at the
// first character a URL does not hold, with trailing punctuation taken off.
std::vector<std::string> urls_in(std::string_view text);

// Reads the transcripts below HOME into the writer `store` at `now_ms`. With `verbose`, the
// per-root lines and the totals go to `out`; the line about a format change goes to standard error
// whatever it is. A store error ends the pass; what was written before it stays. A pass whose
// budget is spent stops between two messages: the transcript it was reading is not stamped, so the
// next pass reads it again and resumes after its last stored message.
Result<BackfillReport> backfill_into(vesk_store::Store& store, bool verbose, std::int64_t now_ms, std::ostream& out,
                                     const BackfillBudget& spent = {});

}  // namespace vesk_daemon
