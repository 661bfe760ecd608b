// The system's MCP table in the Codex configuration: taking the old ones out, making the new one.
#include <string>

#include "vesk_base/unicode.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_daemon/cli/shell_quote.h"

namespace vesk_daemon::cli::install {
namespace {

constexpr std::string_view kOwnHeaders[] = {"[mcp_servers.vesk]", "[mcp_servers.vesk.", "[mcp_servers.qiv]",
                                            "[mcp_servers.qiv."};

}  // namespace

std::string strip_vesk_sections(std::string_view text) {
  std::string out;
  bool skipping = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view bare = vesk_base::unicode::trim_start(line);
    if (bare.starts_with('[')) {
      skipping = false;
      for (std::string_view header : kOwnHeaders) skipping = skipping || bare.starts_with(header);
      if (skipping) continue;
    } else if (skipping) {
      continue;
    }
    out.append(line);
    out += '\n';
  }
  while (out.ends_with("\n\n")) out.pop_back();
  return out;
}

std::string codex_block(const std::filesystem::path& bridge_program) {
  // A TOML basic string: a path with a quote or backslash in it stays one valid value.
  return "\n[mcp_servers.vesk]\ncommand = " + toml_string(bridge_program.string()) + "\nargs = []\n";
}

}  // namespace vesk_daemon::cli::install
