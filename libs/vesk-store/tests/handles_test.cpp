// What each store handle may do, checked by the compiler when the test binary is built: every
// family's writes are on the writer only, its reads on both handles, and neither hands out its
// connection.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vesk_store/archive.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/feedback/claim_feedback.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/interjections/frame_subject.h"
#include "vesk_store/interjections/held_back.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/merges/merge_outcome.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/open_items/existing_node.h"
#include "vesk_store/open_items/lifecycle.h"
#include "vesk_store/profiles/delivery_outcome.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/redact.h"
#include "vesk_store/relations/related_edge.h"
#include "vesk_store/retention.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/semantic/work_scope.h"
#include "vesk_store/sessions/resume.h"
#include "vesk_store/store.h"
#include "vesk_types/sighting.h"

namespace {

using vesk_store::Store;
using vesk_store::StoreReader;
using vesk_types::FrameId;
using vesk_types::NodeId;

// One write of every family: `call` on a handle `h` must compile on the writer and not on a reader.
#define WRITER_ONLY(name, call)                                 \
  template <class H>                                            \
  concept name = requires(H& h) { call; };                      \
  static_assert(name<Store>, #name " is missing on the writer"); \
  static_assert(!name<StoreReader>, #name " must not compile on a reader")

// Each WRITER_ONLY line builds a concept from one sample write and asserts that it holds for Store
// and fails for StoreReader. The build stops if a write reaches the shared reader side, or if a
// reader gains a matching overload. The arguments are default values or std::declval references.
// Only whether the expression is well formed is checked, and nothing is ever called.
WRITER_ONLY(InsertsFrames, h.insert_frame(std::declval<const vesk_store::archive::NewFrame&>()));
// The enumerator is just any valid SkipReason. The concept checks that the call is accepted, not
// which reason is recorded.
WRITER_ONLY(BumpsSkips, h.bump_skip(vesk_store::archive::SkipReason::unchanged, std::string_view()));
WRITER_ONLY(SeedsBlocklist, h.seed_builtin_blocklist(std::int64_t{}));
WRITER_ONLY(SetsConfig, h.config_set(std::string_view(), std::string_view(), std::int64_t{}));
WRITER_ONLY(SetsCredentials, h.set_provider_credential(std::string_view(), std::string_view(), std::int64_t{}));
// An empty span of const float is enough to match the embedding parameter. The vector's length
// plays no part in whether the call compiles.
WRITER_ONLY(PutsEmbeddings, h.put_node_embedding(NodeId{}, std::string_view(), std::span<const float>(),
                                                 std::int64_t{}));
// The callback type is spelled through Store::TextFunction. If that alias is renamed, this line
// breaks on both handles rather than only on the reader.
WRITER_ONLY(RecordsFeedback, h.scrub_claim_feedback(std::declval<const Store::TextFunction&>()));
WRITER_ONLY(Forgets, h.forget_session(std::int64_t{}, std::int64_t{}));
WRITER_ONLY(RecordsInterjections, h.reset_interjection_learning());
WRITER_ONLY(UpsertsNodes, h.upsert_node(std::declval<const vesk_store::knowledge::NewNode&>(), std::int64_t{}));
WRITER_ONLY(RecordsSightings, h.record_sighting(std::declval<const vesk_types::Sighting&>()));
WRITER_ONLY(Merges, h.reject_merge(std::int64_t{}, std::int64_t{}));
WRITER_ONLY(CreatesFromReadings, h.create_node_from_reading(std::string_view(), std::string_view(), FrameId{},
                                                            std::string_view(), 1.0, std::int64_t{}));
// Passing std::nullopt as the second argument requires that parameter to accept an empty optional.
// If its type changes, the concept fails on Store too, and the first static_assert reports the
// write as missing.
WRITER_ONLY(WritesProfiles, h.record_delivery_outcome(std::string_view(), std::nullopt, std::string_view(),
                                                      std::string_view(), std::int64_t{}));
WRITER_ONLY(Redacts, h.redact(FrameId{}, true, vesk_store::redact::RedactionReason::user, std::int64_t{}));
WRITER_ONLY(UpsertsEdges, h.upsert_edge(NodeId{}, NodeId{}, std::string_view(), std::nullopt, std::int64_t{}));
WRITER_ONLY(CollectsPixels, h.gc_budget(std::int64_t{}, std::int64_t{}));
WRITER_ONLY(SweepsFiles, h.sweep_orphan_files());
// TransitionKind::created and the declval candidate stand in for any transition. A change to
// either parameter type shows up here as a missing write.
WRITER_ONLY(AdmitsStates, h.record_semantic_transition(std::declval<const vesk_store::semantic_state::SemanticCandidate&>(),
                                                       vesk_store::semantic_state::TransitionKind::created,
                                                       std::int64_t{}));
// The scope type lives in vesk_store::context, though its header is under semantic. The concept
// needs only the qualified name to resolve.
WRITER_ONLY(UpsertsScopes, h.upsert_work_scope(std::declval<const vesk_store::context::NewWorkScope&>(), std::int64_t{}));
WRITER_ONLY(StoresMessages, h.insert_session_message(std::int64_t{}, std::int64_t{}, std::string_view(),
                                                     std::string_view(), std::int64_t{}));

#undef WRITER_ONLY

// One read of every family is on both handles.
template <class H>
concept ReadsEveryFamily = requires(H& h) {
  // The reads use the same placeholder arguments. If a read needed anything only the writer has,
  // the StoreReader assertion below would fail.
  h.frame_row(FrameId{});
  h.load_blocklist();
  h.config_get(std::string_view());
  h.node_embeddings(std::string_view());
  h.claim_feedback_for_frames(std::span<const FrameId>());
  h.forget_entity_preview(NodeId{});
  h.held_back_interjections(std::int64_t{}, std::uint64_t{});
  h.search_node_ids(std::string_view(), std::uint64_t{});
  h.open_proposals(std::uint64_t{});
  h.existing_node(std::string_view(), std::string_view());
  h.current_profile();
  h.relations_for(NodeId{});
  h.pixel_bytes();
  h.current_semantic_state(std::string_view());
  h.session_source_unchanged(std::string_view(), std::int64_t{}, std::int64_t{});
};
// Both assertions are needed. Dropping a read from the reader fails the second one. Dropping it
// from the writer fails the first one, which catches a writer that hides a base method by
// redeclaring it differently.
static_assert(ReadsEveryFamily<Store>);
static_assert(ReadsEveryFamily<StoreReader>);

// The connection stays inside the handle (tests reach it through vesk_store/testing.h).
template <class H>
concept HandsOutConnection = requires(H& h) { h.conn(); } || requires(H& h) { h.connection(); };
static_assert(!HandsOutConnection<Store>);
static_assert(!HandsOutConnection<StoreReader>);

// A writer may be lent where a reader is asked for; a reader never becomes a writer.
static_assert(std::is_convertible_v<Store&, StoreReader&>);
// There is no implicit conversion the other way, so code holding a reader cannot pass it where
// writes are expected.
static_assert(!std::is_convertible_v<StoreReader&, Store&>);
// No constructor builds a writer from a reader rvalue, so a reader cannot be promoted by moving it
// into a Store.
static_assert(!std::is_constructible_v<Store, StoreReader&&>);

}  // namespace
