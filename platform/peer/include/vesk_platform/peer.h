#pragma once
// Who is on the other end of a local socket, and whether it runs one of the system's own programs.
//
// The peer's user and process come from SO_PEERCRED; its program is the file the kernel runs it
// from (/proc/PID/exe). A peer is trusted when it belongs to our user and that file is, by device
// and inode, one of our installed programs in a folder that only root or our user can change.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "vesk_base/io_error.h"

namespace vesk_platform::peer {

struct Credentials {
  uid_t uid = 0;
  gid_t gid = 0;
  pid_t pid = 0;
};

// The credentials the peer had when it connected.
std::expected<Credentials, vesk_base::IoError> credentials(int socket_fd);

// The programs whose peers may change data, by their file names in the install folder.
inline constexpr std::string_view kTrustedProgramNames[] = {"vesk-daemon", "vesk-mcp", "vesk", "vesk-hook"};

// The code check of a connection: true or false, or a failure when the peer cannot be identified
// at all (its credentials cannot be read).
class CodeCheck {
 public:
  virtual ~CodeCheck() = default;
  virtual std::expected<bool, vesk_base::IoError> is_trusted_code(int socket_fd) const = 0;
};

// The check against the programs installed in one folder. Nothing is cached: every call looks at
// the peer and at the folder afresh, so a program replaced on disk stops being trusted at once.
class InstalledPrograms final : public CodeCheck {
 public:
  explicit InstalledPrograms(std::filesystem::path install_dir);

  // The folder of this process's own executable.
  static std::expected<InstalledPrograms, vesk_base::IoError> beside_own_executable();

  const std::filesystem::path& install_dir() const { return install_dir_; }

  std::expected<bool, vesk_base::IoError> is_trusted_code(int socket_fd) const override;

 private:
  std::filesystem::path install_dir_;
};

// A shared default: the programs beside this process's own executable (false for every peer when
// that folder cannot be found).
std::shared_ptr<const CodeCheck> own_installed_programs();

}  // namespace vesk_platform::peer
