// What the proxy program is handed: the upstream providers it may serve and its environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/operator_proxy/secret_text.h"
#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::operator_proxy {

struct UpstreamProvider {
  std::string_view name;  // the configuration's "provider" text, compared exactly
  std::string_view credential_service;
  std::string_view model;
  std::string_view url;
};

// The row of the provider named exactly so, or null.
const UpstreamProvider* upstream_provider(std::string_view name);

struct ProxySettings {
  const SecretText& signing_secret;
  std::string_view database;
  const UpstreamProvider& provider;
  const SecretText& upstream_key;
};

// The proxy's whole environment: the few variables of the command's own environment it needs (the
// first entry of each name), then its six settings. Every entry is wiped when this is dropped.
class ProxyEnvironment {
 public:
  // parent: "NAME=value" entries ending in a null entry, as environ holds them. A setting holding
  // a NUL character is refused: the environment would cut it short without a word.
  static Result<ProxyEnvironment> make(const char* const* parent, const ProxySettings& settings);
  ProxyEnvironment(ProxyEnvironment&&) noexcept = default;
  ProxyEnvironment& operator=(ProxyEnvironment&&) = delete;
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;
  ~ProxyEnvironment();

  // The entries for execve, ending in a null entry; valid while this lives.
  std::vector<char*> pointers();

 private:
  ProxyEnvironment() = default;

  std::vector<std::string> entries_;
};

}  // namespace vesk_daemon::cli::operator_proxy
