#pragma once
// Reading one transcript whole, within the size bound.

#include <filesystem>
#include <optional>
#include <string>

#include "vesk_extract/sessions.h"

namespace vesk_extract::sessions {

// The file's contents when it is a readable regular file of valid UTF-8 no larger than
// kMaxTranscriptBytes; a larger one counts in `report.oversized`.
std::optional<std::string> read_transcript(const std::filesystem::path& path, ScanReport& report);

}  // namespace vesk_extract::sessions
