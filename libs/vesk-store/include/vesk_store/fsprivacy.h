#pragma once
// Keeps the memory out of the operating system's own copies (backups, the search index) and out
// of other local users' reach. Frame images are not encrypted, so the data directory, its state
// folder and the frames tree are 0700, and images, databases and logs 0600.
//
// The exclusions are user extended attributes. A file system without them (tmpfs, overlay) is
// not an error: it is noted once in the log and the hardening goes on.
//
// Every function can run again on an already hardened path without changing anything.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "vesk_store/error.h"

namespace vesk_store::fsprivacy {

// Backup tools that honour it skip an item carrying this attribute with this value.
inline constexpr std::string_view backup_attribute = "user.xdg.robots.backup";
// Indexers that honour it skip the item; set on the frames directory.
inline constexpr std::string_view index_attribute = "user.xdg.robots.index";
inline constexpr std::string_view attribute_value = "false";
// The empty file inside the frames directory that tells indexers to stay out.
inline constexpr std::string_view never_index_marker = ".metadata_never_index";

// Sets the backup-exclusion attribute on the path (following a symbolic link).
Result<void> exclude_from_backup(const std::filesystem::path& path);

// Excludes the database file and, when they exist, its -wal and -shm companions; tightens each of
// them to 0600 and the directory holding them to 0700.
Result<void> harden_db(const std::filesystem::path& db_path);

// Creates the frames directory (missing ancestors 0700), marks it for the indexers, excludes it
// from backups, and tightens the tree under it: directories 0700, files 0600.
Result<void> prepare_frames_dir(const std::filesystem::path& frames_dir);

// Excludes the log directory and each file in it from backups and sets each file to 0600. A
// missing directory is fine; subdirectories are not visited.
Result<void> harden_log_dir(const std::filesystem::path& log_dir);

// Creates the directory (and missing ancestors) 0700, or tightens an existing one to 0700: for
// the data directory and its state folder.
Result<void> harden_private_dir(const std::filesystem::path& dir);

// Writes a frame image (or any private file) owner-only: missing parent directories are made
// 0700, and the file, 0600, replaces an existing one whole (written beside it, synced, renamed), so
// a failed write leaves the old file or none, never a cut one. A symbolic link at the final
// component is refused.
Result<void> write_private_file(const std::filesystem::path& path, std::span<const std::byte> bytes);

namespace detail {
// Forgets that a file system without user extended attributes was already noted, so the next one
// is logged again (tests).
void reset_unsupported_note() noexcept;
}  // namespace detail

}  // namespace vesk_store::fsprivacy
