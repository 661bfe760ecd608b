#pragma once
// The member tables of the memory replies. Included by the codec's users only: the public header
// keeps the type, and its includers do not pay for the table.

#include <tuple>

#include "vesk_proto/member.h"
#include "vesk_proto/replies_memory.h"
#include "vesk_proto/tables/records.h"

namespace vesk_server::proto {

constexpr auto response_kinds::Top::members() { return std::tuple{required("nodes", &Top::nodes)}; }

constexpr auto response_kinds::Search::members() {
  return std::tuple{
      required("nodes", &Search::nodes),
      defaulted("query_too_short", &Search::query_too_short),
  };
}

constexpr auto response_kinds::Why::members() {
  return std::tuple{
      required("node_id", &Why::node_id),
      defaulted("source_count", &Why::source_count),
      optional("first_seen_ms", &Why::first_seen_ms),
      optional("label", &Why::label),
      required("sources", &Why::sources),
  };
}

constexpr auto response_kinds::Frame::members() {
  return std::tuple{
      required("frame_id", &Frame::frame_id),
      required("captured_at_ms", &Frame::captured_at_ms),
      optional("app_name", &Frame::app_name),
      optional("app_bundle_id", &Frame::app_bundle_id),
      optional("window_title", &Frame::window_title),
      optional("document_url", &Frame::document_url),
      optional("image_path", &Frame::image_path),
      optional("redaction_reason", &Frame::redaction_reason),
      required("expires_at_ms", &Frame::expires_at_ms),
      required("lines", &Frame::lines),
  };
}

constexpr auto response_kinds::Relations::members() {
  return std::tuple{
      required("node_id", &Relations::node_id),
      required("edges", &Relations::edges),
      required("state", &Relations::state),
      defaulted("total", &Relations::total),
  };
}

constexpr auto response_kinds::RelationEvidence::members() {
  return std::tuple{
      required("label", &RelationEvidence::label),
      required("source_frame_ids", &RelationEvidence::source_frame_ids),
      required("source_count", &RelationEvidence::source_count),
  };
}

constexpr auto response_kinds::Proposals::members() { return std::tuple{required("proposals", &Proposals::proposals)}; }

constexpr auto response_kinds::Profile::members() {
  return std::tuple{
      optional("body", &Profile::body),
      optional("generated_at_ms", &Profile::generated_at_ms),
      required("cited", &Profile::cited),
      required("uncited_dropped", &Profile::uncited_dropped),
  };
}

}  // namespace vesk_server::proto
