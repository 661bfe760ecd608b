#pragma once
// The doctor's pieces: the tier wording, the local facts behind it, and one printer per section.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_daemon/cli/doctor.h"
#include "vesk_daemon/error.h"
#include "vesk_proto/replies_status.h"

namespace vesk_store {
class StoreReader;
}

namespace vesk_daemon::cli::diagnostics::doctor_report {

// The hosted tiers by their names in the status reply.
inline constexpr std::string_view kAnswersTier = "answers";
inline constexpr std::string_view kEmbeddingsTier = "embeddings";
inline constexpr std::string_view kRelationsTier = "relations";
inline constexpr std::string_view kProfileTier = "profile";

// Time-outs of the requests: the first status, then the probe and the second status.
inline constexpr auto kFirstStatusTimeout = std::chrono::seconds(5);
inline constexpr auto kProbeTimeout = std::chrono::seconds(10);
// A session start answered within this many whole milliseconds is in budget.
inline constexpr std::int64_t kSessionStartBudgetMs = 60;

// The main database through a read-only connection. The key is only looked up, never made: a key
// made for a database that does not exist yet would be a write, and one made for a database whose
// key went missing could never open it and would stand where the real one is to be restored.
Result<vesk_store::StoreReader> open_main_readonly();

// Whether onboarding is still to be completed: its key is absent, or it cannot be read.
bool setup_unfinished(vesk_store::StoreReader& store);

// What the database says about the tiers, read once at the start; nothing is known (setup not
// pending, no credential) when it cannot be opened. Beside it, whether the answer configuration
// names an endpoint at all: this build has no built-in one.
struct LocalFacts {
  bool answer_endpoint = false;  // VESK_ANSWER_PROXY_URL names one
  bool setup_pending = false;
  bool answers_credential = false;   // "vesk.service.access"
  bool embeddings_credential = false;  // "vesk.embed.provider"
  bool relations_credential = false;   // "vesk.relate.provider", for relations and profile

  static LocalFacts read();
  bool credential_for(std::string_view tier) const;
};

// The hosted tiers as the daemon reported them (none when it did not answer with a status) with
// the local facts.
struct Tiers {
  std::optional<std::vector<vesk_server::proto::TierState>> reported;
  LocalFacts local;

  const vesk_server::proto::TierState* find(std::string_view tier) const;
  bool enabled_and_ready(std::string_view tier) const;
  // The wording of one tier, `on_text` when it is on and can send.
  std::string line(std::string_view tier, std::string_view on_text) const;
};

// The daemon, disk and today sections (the session-start probe within them); gives the status
// reply when there was one.
std::optional<vesk_server::proto::response_kinds::Status> daemon_section(const DoctorSources& sources,
                                                                         const std::filesystem::path& socket,
                                                                         std::ostream& out);

// The probe of a real session start, then the daemon's own counters of them.
void session_start_probe(const DoctorSources& sources, std::ostream& out);

void projects_section(const DoctorSources& sources, std::ostream& out);
Result<void> answer_section(const Tiers& tiers, std::ostream& out);
Result<void> clustering_section(const DoctorSources& sources, const Tiers& tiers, std::ostream& out);
Result<void> registration_section(std::ostream& out);

}  // namespace vesk_daemon::cli::diagnostics::doctor_report
