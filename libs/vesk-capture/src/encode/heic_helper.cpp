// The running side of the HEIC helper: starting it, a request and its reply, replacing it.

#include "vesk_capture/encode_heic_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <system_error>
#include <utility>

#include "vesk_capture/encode_heic_wire.h"
#include "vesk_base/log.h"
#include "vesk_base/try.h"
#include "vesk_capture/encode.h"

extern char** environ;

namespace vesk_capture::encode::imp {

namespace {

// posix_spawn's attribute and file-action sets, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::filesystem::path heic_helper_beside_executable() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  return self.parent_path() / kHeicHelperName;
}

HeicHelper::HeicHelper(std::filesystem::path program, std::size_t images_per_helper)
    : program_(std::move(program)), images_per_helper_(images_per_helper) {}

HeicHelper::~HeicHelper() { stop(false); }

std::expected<void, vesk_base::IoError> HeicHelper::start() {
  assert(pid_ == 0 && !socket_);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return std::unexpected(vesk_base::IoError::from_errno(errno, "HEIC helper socket"));
  }
  vesk_base::UniqueFd ours(fds[0]);
  const vesk_base::UniqueFd theirs(fds[1]);

  // The helper gets its end of the socket as standard input, nothing on standard output, this
  // process's standard error, no other descriptor, and no blocked signals.
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, theirs.get(), STDIN_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK);

  const std::string path = program_.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  if (const int rc = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv, environ); rc != 0) {
    return std::unexpected(vesk_base::IoError::from_errno(rc, path));
  }
  pid_ = pid;
  socket_ = std::move(ours);
  images_ = 0;
  return {};
}

void HeicHelper::stop(bool kill_first) {
  if (pid_ == 0) return;
  // A helper waiting for its next request ends when its socket closes; one that broke off may
  // still be encoding, so it is killed rather than waited for.
  if (kill_first) ::kill(pid_, SIGKILL);
  socket_.reset();
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
  images_ = 0;
}

std::expected<std::optional<std::vector<std::uint8_t>>, vesk_base::IoError> HeicHelper::exchange(
    const stream::imp::CgImage& image, double quality) {
  const heic_wire::RequestHead head{image.width, image.height, quality};
  VESK_TRY(heic_wire::send_all(socket_.get(), heic_wire::bytes_of(head)));
  const std::size_t row = std::size_t{4} * image.width;
  if (image.bytes_per_row == row) {
    VESK_TRY(heic_wire::send_all(socket_.get(), std::span(image.bgra).first(row * image.height)));
  } else {
    for (std::uint32_t y = 0; y < image.height; ++y) {
      VESK_TRY(heic_wire::send_all(socket_.get(), std::span(image.bgra).subspan(y * image.bytes_per_row, row)));
    }
  }

  const auto unreadable = [] {
    return std::unexpected(vesk_base::IoError::from_errno(EBADMSG, "HEIC helper reply"));
  };
  std::uint8_t status = 0;
  if (!VESK_TRY(heic_wire::receive_all(socket_.get(), heic_wire::bytes_of(status)))) return unreadable();
  if (status == heic_wire::kNotWritten) return std::optional<std::vector<std::uint8_t>>{};
  if (status != heic_wire::kWritten) return unreadable();

  std::uint64_t length = 0;
  if (!VESK_TRY(heic_wire::receive_all(socket_.get(), heic_wire::bytes_of(length)))) return unreadable();
  if (length > std::uint64_t{4} * image.width * image.height + heic_wire::kReplyMargin) return unreadable();
  std::vector<std::uint8_t> heic(length);
  if (!VESK_TRY(heic_wire::receive_all(socket_.get(), heic))) return unreadable();
  return heic;
}

std::expected<std::optional<std::vector<std::uint8_t>>, vesk_base::IoError> HeicHelper::encode(
    const stream::imp::CgImage& image, double quality) {
  if (!has_readable_rows(image) || std::uint64_t{image.width} * image.height > kHeicMaxPixels) {
    return std::optional<std::vector<std::uint8_t>>{};
  }
  // A helper that ended while it waited (killed from outside) is replaced before the image goes
  // out, so that the image is not lost with it.
  if (pid_ != 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
    pid_ = 0;
    socket_.reset();
  }
  if (pid_ == 0) VESK_TRY(start());

  auto reply = exchange(image, quality);
  if (!reply) {
    vesk_base::log::warn("HEIC encoder helper failed; it is replaced", {{"error", reply.error().text()}});
    stop(true);
    return std::optional<std::vector<std::uint8_t>>{};
  }
  if (++images_ >= images_per_helper_) stop(false);
  return std::move(*reply);
}

}  // namespace vesk_capture::encode::imp
