// Filing what the reader read: the lines into the archive, the frame judged again now that its
// provenance is stored (and forgotten when a rule covers it), else its entities, sightings and
// links into the stores and the ranking cache.
#pragma once

#include "vesk_base/channel.h"
#include "vesk_daemon/ocr_queue/ocr_queue.h"

namespace vesk_daemon {

class Daemon;

// The recogniser and extractor names stored with what is filed here.
inline constexpr std::string_view kRecognizerName = "vision-1";
inline constexpr std::string_view kScreenExtractorName = "screen-structured-2";
// Sightings of one node in one application and document within this bucket count once.
inline constexpr std::int64_t kSightingBucketMs = 300'000;

// Files every result now waiting, in arrival order; whether readings are still outstanding.
bool collect_ocr(Daemon& daemon, vesk_base::channel::Receiver<OcrDone>& results);

// Files one result; errors are written and end only this result.
void apply_ocr(Daemon& daemon, OcrDone done);

}  // namespace vesk_daemon
