// One relation extraction run by hand: the model's raw reply and, for every entity and relation,
// the verdict the relation pass would reach. Nothing is stored, no frame is marked read.
#include <fmt/format.h>

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "cli/tiers/run_gates.h"
#include "vesk_base/enum_table.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_daemon/cli/tier_runs.h"
#include "vesk_daemon/relations/placement.h"
#include "vesk_daemon/tiers.h"
#include "vesk_relate/extraction.h"
#include "vesk_relate/hosted/hosted.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::commands {
namespace {

using vesk_relate::Lifecycle;

// The same config key that tier_commands.cpp's kRelations switches.
constexpr std::string_view kRelationsSwitch = "relations.enabled";

// Used only to print an entity's lifecycle by name.
constexpr auto kLifecycleNames = vesk_base::enum_table<Lifecycle>(
    {{Lifecycle::Open, "Open"}, {Lifecycle::Resolved, "Resolved"}, {Lifecycle::Reopened, "Reopened"}});

// What the pass would do with a label of this type hint found in the sent text.
std::string placement_verdict(vesk_store::StoreReader& store, std::string_view label, std::string_view type_hint,
                              std::string_view sent_lower) {
  // Each Placement alternative maps to one verdict line; the variant is visited through its base
  // type.
  const Placement placed = placement(store, label, type_hint, sent_lower);
  return std::visit(
      [&](const auto& verdict) -> std::string {
        using V = std::decay_t<decltype(verdict)>;
        if constexpr (std::is_same_v<V, Placement::Existing>) return "matched";
        if constexpr (std::is_same_v<V, Placement::ParserOwned>) return "the parser owns this shape \u2014 dropped";
        if constexpr (std::is_same_v<V, Placement::Paraphrased>) return "NOT on the screen \u2014 dropped";
        if constexpr (std::is_same_v<V, Placement::TooShort>) return "under three characters \u2014 dropped";
        if constexpr (std::is_same_v<V, Placement::Resolved>) {
          return "the name belongs to a resolved item \u2014 dropped";
        }
        if constexpr (std::is_same_v<V, Placement::New>) {
          // A new node is announced with its type only when placement picked a type other than the
          // model's hint.
          if (verdict.node_type == type_hint) return "would be created";
          return fmt::format("would be created as `{}`", verdict.node_type);
        }
      },
      static_cast<const Placement::variant&>(placed));
}

// An entity's verdict: its placement while open, else whether the lifecycle change finds its item.
Result<std::string> entity_verdict(vesk_store::StoreReader& store, const vesk_relate::Entity& entity,
                                   std::string_view sent_lower) {
  // Only Open entities go through placement. Resolved and Reopened entities are looked up in the
  // store and refused when no matching item is found.
  switch (entity.lifecycle) {
    case Lifecycle::Open:
      return placement_verdict(store, entity.label, entity.kind, sent_lower);
    case Lifecycle::Resolved: {
      const auto found = VESK_TRY(store.node_id_by_label_or_alias(entity.label));
      return std::string(found ? "would resolve existing item" : "unknown lifecycle item \u2014 refused");
    }
    case Lifecycle::Reopened: {
      const auto found = VESK_TRY(store.resolved_open_item_id_by_label_or_alias(entity.label));
      return std::string(found ? "would reopen existing item" : "not the exact previously resolved item \u2014 refused");
    }
  }
  // Reached only for a lifecycle outside the three cases, which gives an empty verdict.
  return std::string();
}

}  // namespace

Result<void> relations_once(vesk_store::StoreReader& store, const vesk_relate::hosted::Config& config,
                            const KeychainAccess& access, std::FILE* out) {
  if (auto held = held_run_line(store, kRelationsSwitch, kRelationsOff)) {
    fmt::print(out, "{}", *held);
    return {};
  }
  auto credential = relation_tier_live(store, access).usable_credential();
  if (!credential) {
    fmt::print(out, "{}", kNoCredential);
    return {};
  }
  // A client can still fail to be created after the credential gate; that is reported as an empty
  // credential.
  const auto client = vesk_relate::hosted::Hosted::create(config, std::move(*credential));
  if (!client) {
    fmt::print(out, "credential is empty\n");
    return {};
  }
  // The same batch relations_preview shows, so a preview and a run taken right after it describe
  // the same lines.
  const auto next = VESK_TRY(next_relation_batch(store));
  if (!next) {
    fmt::print(out, "nothing to send\n");
    return {};
  }
  const auto& batch = next->batch;
  fmt::print(out, "sending {} line(s) from {} frame(s)\u2026\n", batch.texts().size(), next->frames_read.size());
  // Flushed so the "sending" line shows before the blocking extraction call.
  std::fflush(out);
  auto reply = client->extract_verbose(batch);
  // Unlike the gates above, a failed model call is returned as an error.
  if (!reply) return std::unexpected(Error(fmt::format("failed: {}", reply.error().message())));
  const auto& [raw, extraction] = *reply;

  fmt::print(out, "--- what the model actually said ---\n{}\n--- end ---\n\n", vesk_base::unicode::trim(raw));
  fmt::print(out, "the model returned {} entit(ies) and {} relation(s):\n\n", extraction.entities.size(),
             extraction.relations.size());
  // The batch's sent text is built once and passed to every entity and relation verdict.
  const std::string sent = batch.sent_text();
  for (const auto& entity : extraction.entities) {
    const std::string verdict = VESK_TRY(entity_verdict(store, entity, sent));
    fmt::print(out, "  [{:.2f}] {} ({}, {})\n         {}\n", entity.confidence, entity.label, entity.kind,
               kLifecycleNames.text(entity.lifecycle), verdict);
  }
  for (const auto& relation : extraction.relations) {
    // The relation's own wording is preferred when present, else its relation value is printed.
    // Each end gets its own placement verdict.
    fmt::print(out, "  [{:.2f}] {} --{}--> {}\n         src: {}\n         dst: {}\n", relation.confidence, relation.src,
               relation.relation_text.value_or(relation.relation), relation.dst,
               placement_verdict(store, relation.src, relation.src_type, sent),
               placement_verdict(store, relation.dst, relation.dst_type, sent));
  }
  // Printed only when both lists are empty.
  if (extraction.entities.empty() && extraction.relations.empty()) {
    fmt::print(out,
               "  (an empty list is what the prompt asks for when nothing is clear,\n"
               "   so this is a statement about the input, not about the endpoint)\n");
  }
  return {};
}

}  // namespace vesk_daemon::cli::commands
