// prepare_frames_dir: the frames directory made private, marked for indexers and tightened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "internal.h"
#include "vesk_base/log.h"
#include "vesk_base/try.h"
#include "vesk_base/unique_fd.h"
#include "vesk_store/fsprivacy.h"

namespace vesk_store::fsprivacy {

namespace {

bool ends_in_noindex(const std::filesystem::path& dir) {
  auto name = dir.filename();
  if (name.empty()) name = dir.parent_path().filename();  // a trailing separator
  const std::string text = name.string();
  constexpr std::string_view suffix = ".noindex";
  if (text == "." || text == ".." || text.size() < suffix.size()) return false;
  return std::string_view(text).ends_with(suffix);
}

Result<void> place_marker(const std::filesystem::path& dir) {
  const auto marker = (dir / never_index_marker).string();
  struct stat st{};
  if (::stat(marker.c_str(), &st) == 0) return {};
  const vesk_base::UniqueFd fd(::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(internal::io_error(errno, marker));
  return {};
}

// An entry that vanished while the tree was walked needs no tightening.
Result<void> tightened(const std::filesystem::path& path, bool directory) {
  auto r = internal::tighten(path.string(), directory);
  if (!r && r.error().is<error::Io>() &&
      r.error().get<error::Io>().source.kind == std::errc::no_such_file_or_directory) {
    return {};
  }
  return r;
}

// Images written by older builds may be readable by others; directories 0700, files 0600. Links
// are neither followed nor changed. Entries that vanish or cannot be read are skipped.
Result<void> tighten_tree(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> stack{dir};
  while (!stack.empty()) {
    const auto current = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    std::filesystem::directory_iterator it(current, ec), end;
    if (ec) continue;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      const auto path = it->path();
      const auto status = it->symlink_status(ec);
      if (ec) {
        ec.clear();
        continue;
      }
      if (std::filesystem::is_directory(status)) {
        VESK_TRY(tightened(path, true));
        stack.push_back(path);
      } else if (std::filesystem::is_regular_file(status)) {
        VESK_TRY(tightened(path, false));
      }
    }
  }
  return {};
}

}  // namespace

Result<void> prepare_frames_dir(const std::filesystem::path& frames_dir) {
  const std::string c = VESK_TRY(internal::c_path(frames_dir));
  VESK_TRY(internal::make_private_dirs(frames_dir));
  VESK_TRY(internal::tighten(c, true));
  VESK_TRY(place_marker(frames_dir));
  VESK_TRY(internal::set_false_attribute(c, backup_attribute));
  VESK_TRY(internal::set_false_attribute(c, index_attribute));
  if (!ends_in_noindex(frames_dir)) {
    vesk_base::log::warn("frames directory does not end in .noindex; Spotlight's suffix rule will not apply",
                         {{"path", c}});
  }
  return tighten_tree(frames_dir);
}

}  // namespace vesk_store::fsprivacy
