/*
 * Builds the JSON-lines transcript files that the extraction tests read. write_lines creates any
 * missing parent directories and writes each given line followed by a line feed. claude and codex
 * each build one record of their agent's format by plain string joining, with no escaping. The kT
 * constants are fixed timestamps one second apart, used in those records.
 */
#pragma once
// Writing transcript files for the tests, and one record of each agent's format.

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vesk_extract_test {

inline std::filesystem::path write_lines(const std::filesystem::path& path, std::initializer_list<std::string_view> lines) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps each line ending a bare line feed on every platform, and an existing file is
  // truncated.
  std::ofstream out(path, std::ios::binary);
  for (auto line : lines) out << line << '\n';
  return path;
}

// A Claude Code message record.
inline std::string claude(std::string_view type, std::string_view timestamp, std::string_view content_json,
                          std::string_view extra = "") {
  // The type doubles as the message role, and `extra` is spliced in after the message object
  // inside the outer record, so a non-empty `extra` must begin with a comma to stay valid JSON.
  return std::string(R"({"type":")") + std::string(type) + R"(","timestamp":")" + std::string(timestamp) +
         R"(","message":{"role":")" + std::string(type) + R"(","content":)" + std::string(content_json) + "}" +
         std::string(extra) + "}";
}

// A Codex message row.
inline std::string codex(std::string_view role, std::string_view timestamp, std::string_view content_json) {
  // Role, timestamp and content are pasted in as given, so `content_json` must already be valid
  // JSON.
  return std::string(R"({"timestamp":")") + std::string(timestamp) +
         R"(","type":"response_item","payload":{"type":"message","role":")" + std::string(role) +
         R"(","content":)" + std::string(content_json) + "}}";
}

inline constexpr std::string_view kT0 = "2025-03-04T05:06:07.000Z";  // 1,741,064,767,000
inline constexpr std::string_view kT1 = "2025-03-04T05:06:08.000Z";
inline constexpr std::string_view kT2 = "2025-03-04T05:06:09.000Z";

}  // namespace vesk_extract_test
