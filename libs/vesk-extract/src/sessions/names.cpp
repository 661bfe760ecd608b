// Session and conversation identifiers taken from a transcript's path.

#include "names.h"

#include "vesk_base/unicode.h"
#include "vesk_extract/sessions.h"

namespace vesk_extract::sessions {
namespace {

// Path bytes as valid UTF-8, with U+FFFD for what is not.
std::string lossy(const std::string& bytes) {
  if (vesk_base::unicode::is_valid_utf8(bytes)) return bytes;
  return vesk_base::unicode::encode(vesk_base::unicode::decode(bytes));
}

}  // namespace

std::optional<std::string> session_id_of(const std::filesystem::path& path,
                                         const std::optional<std::string>& recorded) {
  const auto name = path.filename();
  if (name.empty() || name == "." || name == "..") return recorded;
  // A name whose only "." leads it is its own stem.
  return lossy(name.stem().string());
}

std::string conversation_of(const std::filesystem::path& path, std::string_view fallback) {
  const std::string& text = path.native();
  const auto marker = text.find("/subagents/");
  if (marker == std::string::npos || !vesk_base::unicode::is_valid_utf8(text)) return std::string(fallback);
  std::string_view before(text.data(), marker);
  while (before.size() > 1 && before.ends_with('/')) before.remove_suffix(1);
  const auto name = std::filesystem::path(before).filename();
  if (name.empty() || name == "." || name == ".." || name == "/") return std::string(fallback);
  return lossy(name.string());
}

}  // namespace vesk_extract::sessions
