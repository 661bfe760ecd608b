// Reading one transcript whole, within the size bound. Opened without blocking and checked to be
// a regular file, so a FIFO or device placed under a name never stalls the reader.

#include "transcript_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vesk_base/unicode.h"
#include "vesk_base/unique_fd.h"

namespace vesk_extract::sessions {

std::optional<std::string> read_transcript(const std::filesystem::path& path, ScanReport& report) {
  vesk_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxTranscriptBytes) {
    ++report.oversized;
    return std::nullopt;
  }
  std::string contents;
  contents.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  // A file that grows while it is read is read up to the bound and no further.
  while (true) {
    if (used == contents.size()) {
      if (contents.size() > kMaxTranscriptBytes) {
        ++report.oversized;
        return std::nullopt;
      }
      contents.resize(std::min<std::size_t>(contents.size() * 2, kMaxTranscriptBytes + 1));
    }
    const ssize_t n = ::read(fd.get(), contents.data() + used, contents.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  contents.resize(used);
  if (!vesk_base::unicode::is_valid_utf8(contents)) return std::nullopt;
  return contents;
}

}  // namespace vesk_extract::sessions
