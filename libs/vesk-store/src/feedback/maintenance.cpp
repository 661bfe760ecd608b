// The start-up passes over stored claim texts: redact what an older build stored in the clear,
// then fingerprint every text that has no fingerprint.

#include <string>
#include <tuple>
#include <vector>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

using IdText = std::tuple<std::int64_t, std::string>;

}  // namespace

Result<std::uint64_t> FeedbackWrites::index_claim_feedback(const TextFunction& fingerprint) {
  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());

  auto rows = VESK_TRY(conn.query<IdText>("SELECT id, claim_text FROM claim_feedback WHERE claim_fingerprint IS NULL"));
  std::uint64_t updated = 0;
  for (const auto& [id, text] : rows) {
    auto r =
        VESK_TRY(conn.execute("UPDATE claim_feedback SET claim_fingerprint = ?1 WHERE id = ?2", fingerprint(text), id));
    updated += static_cast<std::uint64_t>(r);
  }
  VESK_TRY(tx.commit());
  return updated;
}

Result<std::uint64_t> FeedbackWrites::scrub_claim_feedback(const TextFunction& redact) {
  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());

  auto rows = VESK_TRY(conn.query<IdText>("SELECT id, claim_text FROM claim_feedback"));
  std::uint64_t rewritten = 0;
  for (const auto& [id, text] : rows) {
    std::string redacted = redact(text);
    if (redacted == text) continue;
    // The old fingerprint was taken from the clear text; the index pass recomputes it.
    auto r = VESK_TRY(conn.execute("UPDATE claim_feedback SET claim_text = ?1, claim_fingerprint = NULL WHERE id = ?2",
                                   redacted, id));
    rewritten += static_cast<std::uint64_t>(r);
  }
  VESK_TRY(tx.commit());
  return rewritten;
}

}  // namespace vesk_store::detail
