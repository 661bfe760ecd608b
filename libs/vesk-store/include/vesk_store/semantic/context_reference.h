#pragma once
// The kinds of main-database rows a context package may refer to. The numbers are the ones the
// delivery side uses for them.

#include <cstdint>

namespace vesk_store::context {

enum class ContextReferenceKind : std::uint8_t {
  node = 0,                 // nodes
  semantic_state = 1,       // semantic_states
  frame = 2,                // frames
  session_message = 3,      // session_messages
  sighting = 4,             // sightings
  semantic_transition = 5,  // semantic_transitions
};

}  // namespace vesk_store::context
