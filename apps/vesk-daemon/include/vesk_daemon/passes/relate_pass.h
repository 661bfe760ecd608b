// The relation pass: a batch of stored screen text goes to the hosted extractor on a thread of its
// own, and the reply is filed on the main loop as nodes, edges, lifecycle states and read marks.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_daemon/keychain_access.h"
#include "vesk_daemon/loop_clock.h"
#include "vesk_daemon/passes/off_loop.h"
#include "vesk_daemon/passes/stretch.h"
#include "vesk_relate/batch.h"
#include "vesk_relate/error.h"
#include "vesk_relate/extractor.h"
#include "vesk_relate/hosted/config.h"
#include "vesk_types/ids.h"

namespace vesk_daemon {

class Daemon;
struct RelateFiling;

// What the extraction thread sends back, once.
struct RelateReply {
  std::vector<vesk_types::FrameId> frames_read;
  vesk_relate::Batch batch;
  std::string extractor_name;
  std::expected<vesk_relate::Counted, vesk_relate::RelateError> result;
};

// What one collection filed, for its summary line.
struct RelateCounts {
  std::uint64_t entities_written = 0;
  std::uint64_t relations_written = 0;
  std::uint64_t paraphrased = 0;
  std::uint64_t parser_owned = 0;
  std::uint64_t too_short = 0;
  std::uint64_t rejected = 0;
  std::uint64_t degenerate = 0;
  std::uint64_t named_resolved = 0;
};

inline constexpr std::chrono::seconds kRelateBackoffStart{60};
inline constexpr std::chrono::seconds kRelateBackoffMax{900};

class RelatePass {
 public:
  // `config` is what a credential found while the daemon runs is used with; `access` reaches it.
  // A reply is filed a stretch of `stretch` at a time.
  explicit RelatePass(KeychainAccess access = KeychainAccess::system(), vesk_relate::hosted::Config config = {},
                      std::chrono::milliseconds stretch = kStretch);
  ~RelatePass();
  RelatePass(RelatePass&&) noexcept;
  RelatePass& operator=(RelatePass&&) = delete;

  // While the thread works and while its reply is being filed.
  bool running() const { return thread_.running() || filing_ != nullptr; }
  // Checks the tier, picks the extractor, builds a batch and hands it to a new extraction thread.
  void start(Daemon& daemon, std::int64_t now_ms);
  // Files the next stretch of the reply once it has come; nothing while the thread still works.
  void collect(Daemon& daemon, std::int64_t now_ms);

  std::chrono::seconds backoff() const { return backoff_; }
  std::optional<LoopClock::Instant> not_before() const { return not_before_; }

 private:
  std::shared_ptr<const vesk_relate::RelationExtractor> choose_extractor(Daemon& daemon);

  KeychainAccess access_;
  vesk_relate::hosted::Config config_;
  std::chrono::milliseconds stretch_;
  OffLoop<RelateReply> thread_;
  std::unique_ptr<RelateFiling> filing_;  // the reply being filed
  std::chrono::seconds backoff_ = kRelateBackoffStart;
  std::optional<LoopClock::Instant> not_before_;
};

// The summary line of one filed reply (without the "[veskd] " prefix).
std::string relate_summary(std::size_t frames, std::size_t texts, const vesk_relate::hosted::ParseDrops& drops,
                           const RelateCounts& counts);

}  // namespace vesk_daemon
