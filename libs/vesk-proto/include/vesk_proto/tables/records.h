#pragma once
// The member tables of the records that memory replies carry. Included by the codec's users only:
// the public header keeps the type, and its includers do not pay for the table.

#include <tuple>

#include "vesk_proto/member.h"
#include "vesk_proto/records.h"

namespace vesk_server::proto {

constexpr auto RankedNode::members() {
  return std::tuple{
      required("node_id", &RankedNode::node_id),
      required("node_type", &RankedNode::node_type),
      required("label", &RankedNode::label),
      required("score", &RankedNode::score),
      defaulted("matched_label", &RankedNode::matched_label),
      required("sources", &RankedNode::sources),
      defaulted("sources_truncated", &RankedNode::sources_truncated),
      defaulted("last_seen_ms", &RankedNode::last_seen_ms),
      defaulted("aliases", &RankedNode::aliases),
  };
}

constexpr auto Source::members() {
  return std::tuple{
      required("frame_id", &Source::frame_id),
      required("observed_at_ms", &Source::observed_at_ms),
      optional("app_bundle_id", &Source::app_bundle_id).kept_in_array_form(),
      optional("app_name", &Source::app_name).kept_in_array_form(),
      optional("context", &Source::context).kept_in_array_form(),
      optional("document_url", &Source::document_url).kept_in_array_form(),
  };
}

constexpr auto RelatedEdge::members() {
  return std::tuple{
      required("edge_id", &RelatedEdge::edge_id),
      required("other_id", &RelatedEdge::other_id),
      required("other_label", &RelatedEdge::other_label),
      required("phrase", &RelatedEdge::phrase),
      required("outgoing", &RelatedEdge::outgoing),
      required("sightings", &RelatedEdge::sightings),
      required("last_seen_ms", &RelatedEdge::last_seen_ms),
      optional("extractor", &RelatedEdge::extractor).omitted_when_absent(),
      defaulted("other_kind", &RelatedEdge::other_kind),
      defaulted("other_sources", &RelatedEdge::other_sources),
  };
}

constexpr auto MergeProposal::members() {
  return std::tuple{
      required("id", &MergeProposal::id),
      required("node_type", &MergeProposal::node_type),
      required("a_id", &MergeProposal::a_id),
      required("b_id", &MergeProposal::b_id),
      required("a_label", &MergeProposal::a_label),
      required("a_sources", &MergeProposal::a_sources),
      required("b_label", &MergeProposal::b_label),
      required("b_sources", &MergeProposal::b_sources),
      required("method", &MergeProposal::method),
  };
}

constexpr auto TextLine::members() {
  return std::tuple{
      required("text", &TextLine::text),
      required("x", &TextLine::x),
      required("y", &TextLine::y),
      required("w", &TextLine::w),
      required("h", &TextLine::h),
  };
}

constexpr auto HeldBackItem::members() {
  return std::tuple{
      required("node_id", &HeldBackItem::node_id),
      required("item_kind", &HeldBackItem::item_kind),
      optional("label", &HeldBackItem::label),
      optional("confidence", &HeldBackItem::confidence),
      optional("sources", &HeldBackItem::sources),
      required("at_ms", &HeldBackItem::at_ms),
  };
}

}  // namespace vesk_server::proto
