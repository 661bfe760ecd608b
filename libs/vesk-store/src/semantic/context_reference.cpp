// Whether a row that a context package refers to is still there.

#include "vesk_base/try.h"
#include "vesk_store/semantic/context_reference.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

// Fixed statements per kind: the table name never comes from outside.
std::string_view exists_sql(context::ContextReferenceKind kind) {
  using K = context::ContextReferenceKind;
  switch (kind) {
    case K::node:
      return "SELECT EXISTS(SELECT 1 FROM nodes WHERE id = ?1)";
    case K::semantic_state:
      return "SELECT EXISTS(SELECT 1 FROM semantic_states WHERE id = ?1)";
    case K::frame:
      return "SELECT EXISTS(SELECT 1 FROM frames WHERE id = ?1)";
    case K::session_message:
      return "SELECT EXISTS(SELECT 1 FROM session_messages WHERE id = ?1)";
    case K::sighting:
      return "SELECT EXISTS(SELECT 1 FROM sightings WHERE id = ?1)";
    case K::semantic_transition:
      return "SELECT EXISTS(SELECT 1 FROM semantic_transitions WHERE id = ?1)";
  }
  return "SELECT 0";
}

}  // namespace

Result<bool> SemanticReads::context_reference_exists(context::ContextReferenceKind kind, std::int64_t id) {
  auto found = VESK_TRY(connection().one<bool>(exists_sql(kind), id));
  return found.value_or(false);
}

}  // namespace vesk_store::detail
