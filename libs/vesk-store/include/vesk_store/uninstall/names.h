#pragma once
// The fixed names an uninstall looks for, current name first, then the earlier product name.
// Paths are relative to the home directory unless absolute.

#include <array>
#include <string_view>
#include <utility>

namespace vesk_store::uninstall {

inline constexpr std::array<std::string_view, 2> kDataDirs = {"Library/Application Support/vesk",
                                                              "Library/Application Support/qiv"};
inline constexpr std::array<std::string_view, 6> kDataDirContents = {"user.db",   "user.db-wal",    "user.db-shm",
                                                                     "engine.db", "frames.noindex", "state"};
inline constexpr std::array<std::string_view, 2> kLogDirs = {"Library/Logs/vesk", "Library/Logs/qiv"};
// The agent files: the launch-agent names, then the systemd user units that stand in for them here.
inline constexpr std::array<std::string_view, 4> kAgentFiles = {
    "Library/LaunchAgents/com.vesk.veskd.plist", "Library/LaunchAgents/com.qiv.qivd.plist",
    ".config/systemd/user/com.vesk.veskd.service", ".config/systemd/user/com.qiv.qivd.service"};
inline constexpr std::array<std::string_view, 2> kAgentLabels = {"com.vesk.veskd", "com.qiv.qivd"};
inline constexpr std::string_view kSystemCommandLink = "/usr/local/bin/veskd";
inline constexpr std::string_view kUserCommandLink = ".local/bin/veskd";
inline constexpr std::string_view kBundleMarker = "vesk.app/Contents/MacOS/";
// The daemon program's file name, which the installer's command link points at.
inline constexpr std::string_view kDaemonProgram = "vesk-daemon";

// (service, account) of every keychain item, in deletion order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kKeychainItems = {{
    {"vesk.store.user", "vesk"},
    {"vesk.store.engine", "vesk"},
    {"vesk.answer.provider", "default"},
    {"vesk.embed.provider", "default"},
    {"vesk.relate.provider", "default"},
    {"qiv.store.user", "qiv"},
    {"qiv.store.engine", "qiv"},
    {"qiv.answer.provider", "default"},
    {"qiv.embed.provider", "default"},
    {"qiv.relate.provider", "default"},
}};

}  // namespace vesk_store::uninstall
