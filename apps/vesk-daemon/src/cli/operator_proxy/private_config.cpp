// The operator's private configuration: the file checks on the open descriptor, the JSON reading,
// and the members the proxy needs. Error texts never quote the file, which holds a secret.
#include "cli/operator_proxy/private_config.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "vesk_base/io_error.h"
#include "vesk_base/try.h"
#include "vesk_base/unique_fd.h"

namespace vesk_daemon::cli::operator_proxy {
namespace {

Error not_private(const std::filesystem::path& path, std::string_view what_is_wrong) {
  return Error(fmt::format("{} must be a file of your own with mode 0600; {}", path.string(), what_is_wrong));
}

// Why the opened file may not hold a secret, or none.
std::optional<std::string> refusal(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (st.st_uid != ::getuid()) return fmt::format("it belongs to user {}", st.st_uid);
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return fmt::format("its mode is {:04o}", st.st_mode & 07777);
  return std::nullopt;
}

// Far more than three short settings take; a larger file is not read.
constexpr std::size_t kMaxConfigBytes = 1 << 20;

// The rest of the file; every buffer it passed through is wiped.
Result<SecretText> read_all(int fd, const std::filesystem::path& path) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      ::explicit_bzero(chunk, sizeof chunk);
      wipe_text(bytes);
      return std::unexpected(Error(vesk_base::IoError::from_errno(err, path.string())));
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxConfigBytes) {
      ::explicit_bzero(chunk, sizeof chunk);
      wipe_text(bytes);
      return std::unexpected(Error(vesk_base::IoError{
          std::errc::file_too_large, fmt::format("{}: larger than {} bytes", path.string(), kMaxConfigBytes)}));
    }
    if (bytes.size() + static_cast<std::size_t>(got) > bytes.capacity()) {
      // Grown by hand so that no copy of the secret is left behind in a freed buffer.
      std::string larger;
      larger.reserve(2 * (bytes.size() + static_cast<std::size_t>(got)));
      larger.append(bytes);
      wipe_text(bytes);
      bytes.swap(larger);
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::explicit_bzero(chunk, sizeof chunk);
  return SecretText(std::move(bytes));
}

// The JSON reader's message (with its position, when it has one), without its exception id and
// without the text it quotes, which may be part of the secret: what a syntax error last read, the
// digits of a number out of range.
std::string message_of(const nlohmann::json::exception& e) {
  std::string_view what = e.what();
  if (const auto close = what.find("] "); what.starts_with("[json.exception.") && close != std::string_view::npos)
    what.remove_prefix(close + 2);
  for (const std::string_view quoting : {"; last read:", " parsing '"})
    if (const auto quoted = what.find(quoting); quoted != std::string_view::npos) what = what.substr(0, quoted);
  return std::string(what);
}

// The string member name of value, taken out of it; none when value is no object or the member is
// missing or of another type.
std::optional<SecretText> take_string(nlohmann::json& value, std::string_view name) {
  if (!value.is_object()) return std::nullopt;
  const auto member = value.find(name);
  if (member == value.end() || !member->is_string()) return std::nullopt;
  return SecretText(std::move(member->get_ref<std::string&>()));
}

}  // namespace

Result<SecretText> read_private_file(const std::filesystem::path& path) {
  // Non-blocking so that a FIFO is refused instead of waited on; a regular file reads the same.
  vesk_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    const int err = errno;
    if (err == ELOOP) return std::unexpected(not_private(path, "it is a symbolic link"));
    return std::unexpected(Error(vesk_base::IoError::from_errno(err, path.string())));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(Error(vesk_base::IoError::from_errno(errno, path.string())));
  if (auto why = refusal(st)) return std::unexpected(not_private(path, *why));
  return read_all(fd.get(), path);
}

Result<PrivateConfig> parse_private_config(const std::filesystem::path& path, std::string_view text) {
  nlohmann::json value;
  try {
    // The reader refuses anything but white space after the value.
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // A syntax error, or a number out of range: the reader throws both.
    return std::unexpected(Error(fmt::format("{}: {}", path.string(), message_of(e))));
  }
  auto secret = take_string(value, "signing_secret");
  if (!secret) return std::unexpected(Error("missing signing secret"));
  const auto database = take_string(value, "database");
  if (!database) return std::unexpected(Error("missing database path"));
  PrivateConfig config;
  config.signing_secret = std::move(*secret);
  config.database = std::string(database->view());
  if (const auto provider = take_string(value, "provider")) config.provider = std::string(provider->view());
  return config;
}

Result<PrivateConfig> read_private_config(const std::filesystem::path& path) {
  const auto text = VESK_TRY(read_private_file(path));
  return parse_private_config(path, text.view());
}

}  // namespace vesk_daemon::cli::operator_proxy
