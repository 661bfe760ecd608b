#pragma once
// The detectors that exist only as steps of `classify`. Each takes the trimmed line.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk_store::secrets::steps {

bool authorization_header(std::string_view trimmed);
bool json_web_token(std::string_view trimmed);
bool url_with_password(std::string_view trimmed);
// The vendor-token or AWS index of the first token (or piece of a token) that is one.
std::optional<std::uint8_t> credential_token(std::string_view trimmed);

}  // namespace vesk_store::secrets::steps
