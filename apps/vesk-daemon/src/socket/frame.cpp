// One stored frame with its text, refused when a privacy rule covers it now.
#include "socket/reads/privacy_check.h"
#include "socket/socket_answerer.h"
#include "vesk_base/unicode.h"
#include "vesk_proto/replies_memory.h"
#include "vesk_store/archive/frame_row.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_types/provenance.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::frame(const Request::Frame& request) {
  auto store = serving_store.lock();
  if (!store) return Response::error("store unavailable");
  const vesk_types::FrameId id{request.frame_id};
  auto provenance = (*store)->frame_provenance(id);
  if (!provenance || !*provenance) return Response::error("no such frame");
  // A rule added after the capture covers the frame at once, although it is still stored; without
  // the rules nothing can be shown safely.
  auto rules = rules_within(*shared);
  if (!rules || !reads::provenance_allowed(**rules, **provenance)) {
    return Response::error("a blocklist rule covers this frame");
  }
  auto row = (*store)->frame_row(id);
  if (!row || !*row) return Response::error("no such frame");

  Response::Frame reply;
  reply.frame_id = request.frame_id;
  reply.captured_at_ms = (*row)->captured_at_ms;
  reply.app_name = std::move((*provenance)->app_name);
  reply.app_bundle_id = std::move((*provenance)->app_bundle_id);
  reply.window_title = std::move((*provenance)->window_title);
  reply.document_url = std::move((*provenance)->document_url);
  if ((*row)->rel_path) {
    const std::string path = ((*store)->frames_dir() / *(*row)->rel_path).string();
    reply.image_path = vesk_base::unicode::encode(vesk_base::unicode::decode(path));
  }
  reply.redaction_reason = std::move((*row)->redaction_reason);
  reply.expires_at_ms = reply.captured_at_ms + vesk_server::proto::kPixelRetentionMs;
  if (auto boxes = (*store)->frame_text_boxes(id)) {
    reply.lines.reserve(boxes->size());
    for (auto& box : *boxes) reply.lines.push_back({std::move(box.text), box.x, box.y, box.w, box.h});
  }
  return Response(std::move(reply));
}

}  // namespace vesk_daemon::socket
