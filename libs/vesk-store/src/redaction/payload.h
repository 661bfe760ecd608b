#pragma once
// The part of a frame row that redaction needs before it changes anything: where its image lives
// and how big it was recorded to be.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_types/ids.h"

namespace vesk_store::redaction_detail {

struct Payload {
  std::string rel_path;
  std::int64_t bytes = 0;  // NULL read as 0
  std::int64_t segment_id = 0;
};

// The frame's live image, if it has one. A failed read counts as none: the caller then skips the
// counters and the file, and the start-up reconciliation and sweep make up for it.
std::optional<Payload> read_payload(vesk_sqlite::Connection& conn, vesk_types::FrameId frame);

// Deletes the image after the rows have committed. A file already gone frees nothing and is no
// error; any other failure is Io (the file is then an orphan for the start-up sweep).
Result<void> remove_payload_file(const std::filesystem::path& frames_dir, const Payload& payload,
                                 redact::RedactOutcome& outcome);

// Lowers the pixel counter by bytes, never below 0.
Result<void> lower_pixel_counter(vesk_sqlite::Connection& conn, std::int64_t bytes);

}  // namespace vesk_store::redaction_detail
