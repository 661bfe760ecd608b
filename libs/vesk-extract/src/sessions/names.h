#pragma once
// The session identifier of a transcript: its file stem, else the identifier recorded inside it.

#include <filesystem>
#include <optional>
#include <string>

namespace vesk_extract::sessions {

std::optional<std::string> session_id_of(const std::filesystem::path& path, const std::optional<std::string>& recorded);

}  // namespace vesk_extract::sessions
