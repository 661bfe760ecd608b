// Finding transcripts below a root: every canonical directory is visited once, links never lead
// out of the root's canonical form, and a file reachable under several names is listed once.

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "vesk_extract/sessions.h"

namespace vesk_extract::sessions {
namespace {

namespace fs = std::filesystem;

// "x.jsonl" but not ".jsonl" nor "x.JSONL".
bool has_jsonl_extension(const fs::path& name) {
  const std::string& text = name.native();
  const auto dot = text.rfind('.');
  return dot != std::string::npos && dot != 0 && std::string_view(text).substr(dot + 1) == "jsonl";
}

bool is_within(const fs::path& base, const fs::path& target) {
  const auto [left, right] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
  (void)right;
  return left == base.end();
}

}  // namespace

std::vector<fs::path> discover(const fs::path& root, ScanReport& report) {
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec || !fs::is_directory(base, ec)) return {};

  std::vector<fs::path> stack{base};
  std::set<fs::path> visited;
  // One entry per file (device and inode), under the least of its canonical paths, so that hard
  // links and links to the same file give one listing whatever the order of the walk.
  std::map<std::pair<dev_t, ino_t>, fs::path> files;
  while (!stack.empty()) {
    fs::path dir = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(dir).second) continue;
    fs::directory_iterator it(dir, ec);
    if (ec) {
      ++report.skipped;
      continue;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path entry = it->path();
      const bool is_dir = it->is_directory(ec);
      if (!is_dir && !has_jsonl_extension(entry.filename())) continue;
      fs::path target = fs::canonical(entry, ec);
      struct stat st {};
      if (ec || ::stat(target.c_str(), &st) != 0) {
        ++report.skipped;
        continue;
      }
      if (!is_within(base, target)) {
        ++report.skipped;
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        stack.push_back(std::move(target));
      } else if (!S_ISREG(st.st_mode) || !has_jsonl_extension(entry.filename())) {
        ++report.skipped;
      } else {
        auto [at, inserted] = files.try_emplace({st.st_dev, st.st_ino}, target);
        if (!inserted && target < at->second) at->second = std::move(target);
      }
    }
    if (ec) ++report.skipped;
  }

  std::vector<fs::path> found;
  found.reserve(files.size());
  for (auto& [id, path] : files) found.push_back(std::move(path));
  std::ranges::sort(found);
  return found;
}

}  // namespace vesk_extract::sessions
