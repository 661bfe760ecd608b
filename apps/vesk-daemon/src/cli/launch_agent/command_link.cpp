// The `veskd` command link: where it goes, replacing only a link of our own, and the PATH check.
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ranges>
#include <system_error>

#include "vesk_base/unique_fd.h"
#include "vesk_daemon/cli/launch_agent.h"
#include "vesk_daemon/cli/shell_quote.h"
#include "vesk_store/uninstall.h"

namespace vesk_daemon::cli::install {

namespace fs = std::filesystem;

namespace {

// Writable when a new file can be made in it; a stale probe file makes it count as not writable.
bool writable_folder(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  const fs::path probe = dir / ".vesk-write-probe";
  vesk_base::UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) return false;
  ::unlink(probe.c_str());
  return true;
}

// Compared component by component, so a trailing slash does not matter.
fs::path components(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.empty() && !n.has_filename() && n != n.root_path()) n = n.parent_path();
  return n;
}

bool on_path(const fs::path& dir, const std::optional<std::string>& path_variable) {
  if (!path_variable) return false;
  for (auto element : std::views::split(*path_variable, ':')) {
    const std::string_view text(element.begin(), element.end());
    if (!text.empty() && components(text) == components(dir)) return true;
  }
  return false;
}

// The profile the user's login shell reads for interactive sessions.
std::string_view shell_profile(const std::optional<std::string>& shell) {
  const std::string name = shell ? fs::path(*shell).filename().string() : std::string();
  if (name == "zsh") return "~/.zshrc";
  if (name == "bash") return "~/.bashrc";
  return "~/.profile";
}

}  // namespace

void install_command_alias(const fs::path& program, bool apply, const Machine& machine, std::ostream& out) {
  out << "\n--- veskd on your PATH ---\n";
  const fs::path system_dir = machine.system.system_command_link.parent_path();
  fs::path dir;
  if (writable_folder(system_dir)) {
    dir = system_dir;
  } else if (machine.home) {
    dir = *machine.home / ".local/bin";
  } else {
    fmt::print(out, "  no HOME and {} is not writable; skipping\n", system_dir.string());
    return;
  }
  const fs::path link = dir / "veskd";
  if (!apply) {
    fmt::print(out, "  would link {} -> {}\n", link.string(), program.string());
    return;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    fmt::print(out, "  could not create {}: {}\n", dir.string(), ec.message());
    return;
  }
  if (fs::exists(fs::symlink_status(link, ec))) {
    // Someone else's file or link at that name is theirs to keep.
    if (!vesk_store::uninstall::is_own_command_link(link)) {
      fmt::print(out, "  left {} alone: it is not a link of ours; remove it and run this again to link veskd there\n",
                 link.string());
      return;
    }
    fs::remove(link, ec);
  }
  fs::create_symlink(program, link, ec);
  if (ec) {
    fmt::print(out, "  could not link {}: {}\n", link.string(), ec.message());
    return;
  }
  fmt::print(out, "  linked {} -> {}\n", link.string(), program.string());
  if (on_path(dir, machine.path_variable)) {
    out << "  `veskd doctor` works from anywhere now\n";
    return;
  }
  const std::string export_line = fmt::format("export PATH={}:\"$PATH\"", shell_word(dir.string()));
  fmt::print(out,
             "  NOTE: {} is not on your PATH. Add it to your shell profile, or the\n"
             "        commands this tool prints will still not run:\n"
             "          echo {} >> {}\n",
             dir.string(), shell_quote(export_line), shell_profile(machine.shell));
}

}  // namespace vesk_daemon::cli::install
