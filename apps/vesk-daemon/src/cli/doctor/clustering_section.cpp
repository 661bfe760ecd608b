// The clustering section: embeddings, the reading backlog, relations and the profile, each with
// what its hosted tier would send.
#include <fmt/format.h>

#include "cli/doctor/report_parts.h"
#include "vesk_base/try.h"
#include "vesk_embed/hosted.h"
#include "vesk_store/archive/ocr_state.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::diagnostics::doctor_report {

namespace {

using vesk_store::archive::OcrState;

// Frames still waiting for OCR that were stored more than 300,000 ms (five minutes) before now
// count as never read: with now_ms 1,000,000 the cutoff passed to the store is 700,000.
constexpr std::int64_t kNeverReadAfterMs = 300'000;
// Used only as the per-pass figure printed in the embeddings rows below.
constexpr std::uint64_t kLabelsPerEmbeddingPass = 64;
// Turns the profile's age in milliseconds into hours: 5,400,000 ms / 3,600,000 prints 1.5 h.
constexpr double kMsPerHour = 3'600'000.0;

// A count that cannot be read is shown as none.
std::int64_t or_zero(const vesk_store::Result<std::int64_t>& count) { return count.value_or(0); }

// The tier line is always printed. The endpoint, count and preview rows appear only when the
// daemon reports the tier as enabled and ready. The splitting hint appears only when the tier is
// reported but disabled, so a daemon that did not answer gets neither.
void embeddings_rows(vesk_store::StoreReader& store, const Tiers& tiers, std::ostream& out) {
  // A default-constructed hosted configuration supplies both the model whose stored embeddings are
  // counted and the endpoint shown.
  const vesk_embed::hosted::Config embed;
  const std::int64_t embedded = or_zero(store.embedding_count(embed.model));
  out << fmt::format("  cloud embeddings     {}\n",
                     tiers.line(kEmbeddingsTier, "ON \u2014 entity NAMES leave this machine on a timer"));
  if (tiers.enabled_and_ready(kEmbeddingsTier)) {
    out << fmt::format("    endpoint  {}  ({})\n", embed.url, embed.model);
    out << fmt::format("    {} label(s) embedded so far, {} per pass\n", embedded, kLabelsPerEmbeddingPass);
    out << "    see exactly what would be sent:  veskd embeddings --preview\n"
           "    note: D8 portability covers the FORMAT and the local tier. Reproducing\n"
           "          these particular vectors needs the provider's key and their\n"
           "          continued willingness to serve this model version.\n";
  } else if (const auto* state = tiers.find(kEmbeddingsTier); state != nullptr && !state->enabled) {
    out << "    turning it on splits coarse clusters; it never creates them\n";
  }
}

// Each of the three rows is printed only for a count above zero. Because or_zero maps an
// unreadable count to 0, a failed query prints nothing. Only the first row opens with a blank
// line.
void ocr_backlog_rows(vesk_store::StoreReader& store, std::int64_t now_ms, std::ostream& out) {
  if (const auto failed = or_zero(store.frames_in_ocr_state(OcrState::failed)); failed > 0)
    out << fmt::format("\n  {} frame(s) captured but NOT read \u2014 OCR failed on them\n", failed);
  // Frames pending since before the five-minute cutoff; younger pending frames are taken to be
  // still in the reader's queue.
  if (const auto stale = or_zero(store.frames_pending_ocr_before(now_ms - kNeverReadAfterMs)); stale > 0)
    out << fmt::format("  {} frame(s) stored but never read \u2014 the reader was behind or the daemon stopped first\n",
                       stale);
  if (const auto purged = or_zero(store.frames_in_ocr_state(OcrState::purged)); purged > 0)
    out << fmt::format(
        "  {} frame(s) lost their pixels before anything read them \u2014 that text does not exist anywhere "
        "now\n",
        purged);
}

// The extracted count is printed whatever the tier's state. The preview command and the warning
// are added only while the tier is enabled and ready.
void relations_rows(vesk_store::StoreReader& store, const Tiers& tiers, std::ostream& out) {
  const std::int64_t extracted = or_zero(store.hosted_relation_count());
  out << fmt::format("  relations            {}\n",
                     tiers.line(kRelationsTier, "ON \u2014 RAW SCREEN TEXT leaves this machine on a timer"));
  out << fmt::format("    {} relation(s) extracted so far\n", extracted);
  if (!tiers.enabled_and_ready(kRelationsTier)) return;
  out << "    see exactly what would be sent:  veskd relations --preview\n"
         "    while this is on, \"raw screen text never leaves\" is NOT true of vesk\n";
}

void profile_rows(vesk_store::StoreReader& store, const Tiers& tiers, std::int64_t now_ms, std::ostream& out) {
  // value_or(std::nullopt) folds a failed read and a missing profile into the same "no profile"
  // case.
  const auto profile = store.current_profile().value_or(std::nullopt);
  out << fmt::format("  profile              {}\n",
                     tiers.line(kProfileTier, "ON \u2014 entity NAMES leave; a model writes about you"));
  // The return comes before the profile check, so a tier that is off or not ready says nothing
  // about any stored profile.
  if (!tiers.enabled_and_ready(kProfileTier)) return;
  if (!profile) {
    out << "    nothing written yet \u2014 the pass runs every 6 h\n";
    return;
  }
  // The age is now minus generation time: 10,800,000 − 3,600,000 = 7,200,000 ms, printed as 2.0 h.
  out << fmt::format("    written {:.1f} h ago, citing {} thing(s) \u2014 read it: veskd profile\n",
                     static_cast<double>(now_ms - profile->generated_at_ms) / kMsPerHour,
                     profile->cited_node_ids.size());
}

}  // namespace

Result<void> clustering_section(const DoctorSources& sources, const Tiers& tiers, std::ostream& out) {
  out << "\n\u2500\u2500 clustering \u2500\u2500\n";
  // If the store cannot be opened, VESK_TRY carries the error out after only the heading has been
  // printed, and no rows follow.
  auto store = VESK_TRY(open_main_readonly());
  const std::int64_t now_ms = sources.now_ms();
  // The banner is informational only: the rows below still print each tier's wording as reported.
  if (setup_unfinished(store))
    out << "  SETUP NOT FINISHED \u2014 nothing outbound runs, whatever the switches say\n";
  out << "  local co-occurrence  ON \u2014 projects work with no network\n";
  embeddings_rows(store, tiers, out);
  ocr_backlog_rows(store, now_ms, out);
  relations_rows(store, tiers, out);
  profile_rows(store, tiers, now_ms, out);
  return {};
}

}  // namespace vesk_daemon::cli::diagnostics::doctor_report
