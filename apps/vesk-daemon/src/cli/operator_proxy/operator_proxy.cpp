// The operator answer proxy command: the checks in order, the upstream key read from the main
// database, then the proxy program started in this process's place.
#include "vesk_daemon/cli/operator_proxy.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "cli/delivery/open_databases.h"
#include "cli/operator_proxy/private_config.h"
#include "cli/operator_proxy/proxy_environment.h"
#include "vesk_base/io_error.h"
#include "vesk_base/try.h"
#include "vesk_daemon/credentials.h"
#include "vesk_daemon/status_line.h"

extern char** environ;

namespace vesk_daemon::cli::commands {
namespace {

using operator_proxy::ProxyEnvironment;
using operator_proxy::SecretText;
using operator_proxy::UpstreamProvider;

constexpr std::string_view kUsage = "usage: operator-answer-proxy PROXY_BINARY PRIVATE_CONFIG_JSON";

struct UpstreamKey {
  const UpstreamProvider* provider;
  SecretText key;
};

// The chosen provider and its stored key. The main database is opened read-only (the running
// daemon is its one writer) and is closed again when this returns; a key still kept in the keychain
// is used as it is, since only the writer moves keys into the database.
Result<UpstreamKey> upstream_key(const std::optional<std::string>& provider_name) {
  auto store = VESK_TRY(open_main_readonly());
  const UpstreamProvider* provider = provider_name ? operator_proxy::upstream_provider(*provider_name) : nullptr;
  if (provider == nullptr) return std::unexpected(Error("operator provider must be explicitly configured"));
  auto credential = credential_within(store, provider->credential_service).credential();
  if (!credential) return std::unexpected(Error("stored answer provider credential unavailable"));
  return UpstreamKey{provider, SecretText(std::move(*credential))};
}

// The proxy's environment, made from the configuration at config_path and the stored key.
Result<ProxyEnvironment> prepare(const std::filesystem::path& config_path) {
  const auto config = VESK_TRY(operator_proxy::read_private_config(config_path));
  const auto upstream = VESK_TRY(upstream_key(config.provider));
  return ProxyEnvironment::make(environ, {config.signing_secret, config.database, *upstream.provider, upstream.key});
}

// Replaces this process with program, with no arguments but its own path; returns only the error
// of a start that failed.
Error replace_process(const std::string& program, ProxyEnvironment& environment) {
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  auto envp = environment.pointers();
  std::fflush(nullptr);
  ::execve(program.c_str(), argv, envp.data());
  return Error(vesk_base::IoError::from_errno(errno, program));
}

}  // namespace

Result<void> handle_operator_proxy_command(std::span<const std::string> arguments) {
  if (arguments.size() != 3) return std::unexpected(Error(std::string(kUsage)));
  const std::string& program = arguments[1];
  // Started as named, never looked up along PATH.
  if (!std::filesystem::path(program).is_absolute())
    return std::unexpected(Error("PROXY_BINARY must be an absolute path"));
  auto environment = VESK_TRY(prepare(arguments[2]));
  status_line("starting operator-only loopback answer proxy using stored credential");
  return std::unexpected(replace_process(program, environment));
}

}  // namespace vesk_daemon::cli::commands
