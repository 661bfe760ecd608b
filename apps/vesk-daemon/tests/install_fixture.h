#pragma once
// A machine for the install commands' tests: a temporary HOME, an install folder holding the
// daemon program's stand-in with its two companions, a recording stand-in for systemctl and a
// system-wide command folder of the test's own. Nothing outside temporary folders is touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vesk_daemon/cli/machine.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/temp_home.h"

namespace vesk_daemon_test {

namespace fs = std::filesystem;

inline std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void put_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every file and link under a folder, by relative path: a file's bytes, a link's "-> target".
// Folders are left out: an emptied folder is no content.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  if (!fs::exists(root)) return entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      entries[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      entries[relative] = file_text(it->path());
    }
  }
  return entries;
}

class InstallFixture : public ::testing::Test {
 protected:
  InstallFixture() {
    put_file(tools_ / "systemctl", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.log\"\nexit 3\n");
    fs::permissions(tools_ / "systemctl", fs::perms::owner_all);
    put_file(install_dir() / "vesk-daemon", "");
    put_file(install_dir() / "vesk-hook", "");
    put_file(install_dir() / "vesk-mcp", "");
  }

  fs::path install_dir() const { return tools_ / "app bin"; }
  fs::path program() const { return install_dir() / "vesk-daemon"; }
  const fs::path& home() const { return home_.path(); }
  fs::path system_bin() const { return tools_ / "usr-local-bin"; }
  // What the systemctl stand-in was asked, one call a line.
  std::string systemctl_calls() const { return file_text(tools_ / "systemctl.log"); }

  vesk_daemon::cli::Machine machine() const {
    vesk_daemon::cli::Machine m;
    m.home = home();
    m.path_variable = "/usr/bin:/bin";
    m.shell = "/bin/bash";
    m.system.system_command_link = system_bin() / "veskd";
    return m;
  }

  vesk_testing::TempHome home_;
  vesk_testing::TempDir tools_{"vesk-install-tools"};
  vesk_testing::ScopedEnv systemctl_{"VESK_SYSTEMCTL", (tools_ / "systemctl").string()};
  // An absent folder: the system-wide link is not writable unless a test makes the folder.
  vesk_testing::ScopedEnv system_bin_{"VESK_SYSTEM_BIN_DIR", (tools_ / "usr-local-bin").string()};
};

}  // namespace vesk_daemon_test
