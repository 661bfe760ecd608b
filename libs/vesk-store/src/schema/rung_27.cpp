// Rung 27: each state class gets the predicate and values of its own lifecycle.
#include "schema/rungs.h"

namespace vesk_store::migrate::schema {

constinit const std::string_view rung_27 = R"sql(
-- Commitments and open questions keep 'lifecycle' ('open', 'resolved', ...).

UPDATE semantic_states
   SET predicate = 'blocking',
       value = CASE value WHEN 'open' THEN 'active' WHEN 'resolved' THEN 'cleared' ELSE value END
 WHERE predicate = 'lifecycle' AND state_class = 'blocker';

UPDATE semantic_states
   SET predicate = 'standing',
       value = CASE value WHEN 'open' THEN 'made' WHEN 'resolved' THEN 'reversed' ELSE value END
 WHERE predicate = 'lifecycle' AND state_class = 'decision';

UPDATE semantic_states
   SET predicate = 'occurrence',
       value = 'recorded'
 WHERE predicate = 'lifecycle' AND state_class IN ('event', 'outcome');
)sql";

}  // namespace vesk_store::migrate::schema
