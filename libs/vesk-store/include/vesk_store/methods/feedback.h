#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Claim feedback: the user's corrections of answer claims, keyed by the claim's fingerprint, and
// the start-up passes that keep stored claim texts redacted and fingerprinted.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::knowledge {
struct ClaimFeedback;
struct ClaimFeedbackImpact;
}  // namespace vesk_store::knowledge

namespace vesk_store::detail {

class FeedbackReads {
 public:
  // The active corrections bearing on a retrieval: every fact_wrong one, and those with a source
  // among the frames or sharing a recognised line with one of them. Newest first, at most 50.
  Result<std::vector<knowledge::ClaimFeedback>> claim_feedback_for_frames(
      std::span<const vesk_types::FrameId> frame_ids);

 protected:
  FeedbackReads() = default;
  ~FeedbackReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class FeedbackWrites {
 public:
  // A text-to-text function: the claim fingerprint or the credential redaction, passed in by the
  // daemon (the store knows neither).
  using TextFunction = std::function<std::string(std::string_view)>;

  // Records a correction of the (already redacted) claim text. Unknown and repeated frames are
  // dropped; a judgement other than fact_wrong needs at least one existing frame. An identical
  // active correction is not written again (`duplicate`); active corrections of the fingerprint
  // with the same sources are superseded by the new one. One transaction.
  Result<knowledge::ClaimFeedbackImpact> record_claim_feedback(std::string_view claim_text,
                                                               std::string_view fingerprint,
                                                               std::string_view judgement,
                                                               std::span<const vesk_types::FrameId> source_frame_ids,
                                                               std::int64_t now_ms);

  // Gives every row without a fingerprint the fingerprint of its text; the number of rows updated.
  Result<std::uint64_t> index_claim_feedback(const TextFunction& fingerprint);

  // Rewrites every stored text that the redaction changes and clears its fingerprint; the number
  // of rows rewritten.
  Result<std::uint64_t> scrub_claim_feedback(const TextFunction& redact);

 protected:
  FeedbackWrites() = default;
  ~FeedbackWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
