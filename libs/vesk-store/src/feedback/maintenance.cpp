// The start-up passes over stored claim texts: redact what an older build stored in the clear,
// then fingerprint every text that has no fingerprint.

#include <string>
#include <tuple>
#include <vector>

#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

using IdText = std::tuple<std::int64_t, std::string>;

}  // namespace

Result<std::uint64_t> FeedbackWrites::index_claim_feedback(const TextFunction& fingerprint) {
  auto& conn = connection();
  auto tx = conn.transaction();
  if (!tx) return std::unexpected(std::move(tx.error()));

  auto rows = conn.query<IdText>("SELECT id, claim_text FROM claim_feedback WHERE claim_fingerprint IS NULL");
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::uint64_t updated = 0;
  for (const auto& [id, text] : *rows) {
    auto r = conn.execute("UPDATE claim_feedback SET claim_fingerprint = ?1 WHERE id = ?2", fingerprint(text), id);
    if (!r) return std::unexpected(std::move(r.error()));
    updated += static_cast<std::uint64_t>(*r);
  }
  if (auto c = tx->commit(); !c) return std::unexpected(std::move(c.error()));
  return updated;
}

Result<std::uint64_t> FeedbackWrites::scrub_claim_feedback(const TextFunction& redact) {
  auto& conn = connection();
  auto tx = conn.transaction();
  if (!tx) return std::unexpected(std::move(tx.error()));

  auto rows = conn.query<IdText>("SELECT id, claim_text FROM claim_feedback");
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::uint64_t rewritten = 0;
  for (const auto& [id, text] : *rows) {
    std::string redacted = redact(text);
    if (redacted == text) continue;
    // The old fingerprint was taken from the clear text; the index pass recomputes it.
    auto r = conn.execute("UPDATE claim_feedback SET claim_text = ?1, claim_fingerprint = NULL WHERE id = ?2",
                          redacted, id);
    if (!r) return std::unexpected(std::move(r.error()));
    rewritten += static_cast<std::uint64_t>(*r);
  }
  if (auto c = tx->commit(); !c) return std::unexpected(std::move(c.error()));
  return rewritten;
}

}  // namespace vesk_store::detail
