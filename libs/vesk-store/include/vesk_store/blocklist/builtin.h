#pragma once
// The rules every store gets: our own applications, the common password managers, and window
// titles that usually show secrets. All of them block.

#include <array>
#include <string_view>

namespace vesk_store::blocklist {

inline constexpr std::array<std::string_view, 13> builtin_bundle_ids = {
    "com.vesk.daemon",
    "com.qiv.daemon",
    "com.vesk.app",
    "com.1password.1password",
    "com.1password.1password7",
    "com.agilebits.onepassword7",
    "com.bitwarden.desktop",
    "com.lastpass.lastpassmacdesktop",
    "com.dashlane.dashlanephonefinal",
    "org.keepassxc.keepassxc",
    "com.apple.keychainaccess",
    "com.outercorner.mac.Secrets",
    "com.apple.Passwords",
};

inline constexpr std::array<std::string_view, 12> builtin_title_phrases = {
    "password", "passphrase",   "credential",    "secret key",  "private key", "ssh key",
    "api key",  "access token", "recovery code", "seed phrase", "credit card", "bank account",
};

}  // namespace vesk_store::blocklist
