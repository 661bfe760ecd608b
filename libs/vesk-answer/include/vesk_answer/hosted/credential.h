#pragma once
// The two forms of bearer credential the answer service accepts.

#include <string_view>

namespace vesk_answer::hosted {

// The prefix of a device credential; the daemon writes it in front of 64 lower-case hexadecimal
// digits when it creates one. Only device credentials are registered with the service.
inline constexpr std::string_view kDevicePrefix = "vk.";
// The version tag that opens a signed token.
inline constexpr std::string_view kSignedTokenTag = "v1";

// Yes for a device credential (the prefix and exactly 64 lower-case hexadecimal digits) or a
// signed token (the tag, 16 to 128 and then exactly 43 characters of A-Z a-z 0-9 _ -, separated
// by full stops). The text is not trimmed; a text opening with the device prefix is never tried
// as a signed token.
bool is_device_credential(std::string_view text) noexcept;

// Whether the credential is one the service must have registered before it takes requests.
bool needs_registration(std::string_view credential) noexcept;

}  // namespace vesk_answer::hosted
