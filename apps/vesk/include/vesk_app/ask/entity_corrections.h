#pragma once
// The texts of an entity's corrections that depend on nothing but their inputs: the rename note,
// the forget preview's counts and confirmation, and the outcome of the after-check of a forget
// whose reply did not confirm it.

#include <QString>
#include <cstdint>
#include <optional>

#include "vesk_app/reply.h"

namespace vesk_app::ask {

// "at least 64 memories and 1 relation now read “…”. The old spelling still finds it."
QString rename_note(const Reply& renamed, const QString& label);

struct ForgetPreview {
  std::int64_t frames = 0, messages = 0, sightings = 0, nodes_deleted = 0, nodes_kept = 0, text_lines = 0,
               kept_sightings_lost = 0, bytes_freed = 0;
  // Each count an integer, 0 when absent or of another type.
  static ForgetPreview of(const Reply& reply);
  bool nothing_to_forget() const { return frames == 0 && messages == 0 && sightings == 0 && nodes_deleted == 0; }
};

// The confirmation's informative text, with the exact counts (megabytes of 1,000,000 bytes).
QString forget_confirmation(const ForgetPreview& preview);

struct ForgetOutcome {
  enum class Kind : unsigned char { no_answer, forgotten, nothing_deleted, partly_done };
  Kind kind = Kind::no_answer;
  QString message;
  std::int64_t expected = 0;  // the frames the first preview counted
  std::int64_t gone = 0;      // of those, how many are gone (partly done)
  QString informative(const QString& label) const;
};

// What the after-check found. `remaining` is the second preview's frame count (none: no answer);
// `known_gone` is how many of the `known` frames of the deleted set the daemon no longer serves
// (none when they were not probed). New captures can raise `remaining`, so it alone never proves
// that nothing was deleted: that needs known frames of the set, none of them gone.
ForgetOutcome forget_outcome(std::int64_t expected, std::optional<std::int64_t> remaining,
                             std::optional<std::int64_t> known_gone, std::size_t known);

}  // namespace vesk_app::ask
