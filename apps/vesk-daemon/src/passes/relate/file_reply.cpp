// Filing one extraction on the main loop: entities as nodes and lifecycle changes, relations as
// edges with a sighting, the frames' read marks, the ranking cache's entries and the summary line.
#include <fmt/format.h>

#include "passes/relate/relate_filing.h"
#include "vesk_daemon/status_line.h"

namespace vesk_daemon {

bool RelateFiling::file_some(Daemon& loop, const std::function<bool()>& spent) {
  daemon = &loop;
  const auto& extraction = reply.result->first;
  // At least one item per stretch, so that every stretch moves on.
  bool filed_one = false;
  while (next_entity < extraction.entities.size()) {
    if (filed_one && spent()) return false;
    entity(extraction.entities[next_entity++]);
    filed_one = true;
  }
  while (next_relation < extraction.relations.size()) {
    if (filed_one && spent()) return false;
    relation(extraction.relations[next_relation++]);
    filed_one = true;
  }
  return true;
}

void RelateFiling::finish(Daemon& loop) {
  const auto& drops = reply.result->second;
  (void)loop.store.mark_frames_read(reply.frames_read, reply.extractor_name, now_ms);
  status_line(relate_summary(reply.frames_read.size(), reply.batch.texts().size(), drops, counts));
  if (drops.relations_malformed > 0) {
    status_line(fmt::format(
        "relations: WRONG SHAPE \u2014 {} of {} object(s) had no src/dst/relation key. The model answered and the "
        "parser could not read it; this is a bug here, not a quiet screen. `veskd relations --once` prints the "
        "reply.",
        drops.relations_malformed, drops.relations_seen));
  }
}

}  // namespace vesk_daemon
