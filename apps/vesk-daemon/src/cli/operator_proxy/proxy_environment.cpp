// The upstream providers and the proxy's environment: only what it needs of ours, then its six
// settings, which no inherited variable can override.
#include "cli/operator_proxy/proxy_environment.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

namespace vesk_daemon::cli::operator_proxy {
namespace {

constexpr std::array<UpstreamProvider, 2> kProviders = {{
    {"anthropic", "vesk.relate.provider", "claude-haiku-4-5", "https://api.anthropic.com/v1/chat/completions"},
    {"fireworks", "vesk.answer.provider", "accounts/fireworks/models/kimi-k3",
     "https://api.fireworks.ai/inference/v1/chat/completions"},
}};

// What a program needs to run, find its certificates and reach the network through a proxy; the
// rest of the command's environment (other secrets among it) stays behind.
constexpr std::array<std::string_view, 15> kPassedOn = {
    "PATH",          "HOME",         "USER",        "LOGNAME",     "LANG",
    "LC_ALL",        "LC_CTYPE",     "TZ",          "TMPDIR",      "SSL_CERT_FILE",
    "SSL_CERT_DIR",  "HTTPS_PROXY",  "https_proxy", "NO_PROXY",    "no_proxy",
};

constexpr std::size_t kSettings = 6;

// "name=value", built in one buffer of its final size so that no copy of a secret is left behind.
std::string entry(std::string_view name, std::string_view value) {
  std::string text;
  text.reserve(name.size() + 1 + value.size());
  text.append(name).append("=").append(value);
  return text;
}

// The value of the first entry named name, or null.
const char* inherited(const char* const* parent, std::string_view name) {
  for (const char* const* e = parent; e != nullptr && *e != nullptr; ++e) {
    const std::string_view text(*e);
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=')
      return *e + name.size() + 1;
  }
  return nullptr;
}

}  // namespace

const UpstreamProvider* upstream_provider(std::string_view name) {
  const auto row = std::ranges::find(kProviders, name, &UpstreamProvider::name);
  return row == kProviders.end() ? nullptr : &*row;
}

Result<ProxyEnvironment> ProxyEnvironment::make(const char* const* parent, const ProxySettings& settings) {
  const std::array<std::pair<std::string_view, std::string_view>, kSettings> ours = {{
      {"VESK_PROXY_LISTEN", "127.0.0.1:8787"},
      {"VESK_PROXY_AUTH_HMAC_SECRET", settings.signing_secret.view()},
      {"VESK_PROXY_QUOTA_DB_PATH", settings.database},
      {"VESK_PROXY_UPSTREAM_URL", settings.provider.url},
      {"VESK_PROXY_MODEL", settings.provider.model},
      {"VESK_PROXY_UPSTREAM_API_KEY", settings.upstream_key.view()},
  }};
  for (const auto& [name, value] : ours)
    if (value.find('\0') != std::string_view::npos)
      return std::unexpected(Error(fmt::format("{} cannot be handed on: it holds a NUL character", name)));
  ProxyEnvironment environment;
  // Reserved whole: a growing vector would move short entries by copying them.
  environment.entries_.reserve(kPassedOn.size() + kSettings);
  for (const std::string_view name : kPassedOn)
    if (const char* value = inherited(parent, name)) environment.entries_.push_back(entry(name, value));
  for (const auto& [name, value] : ours) environment.entries_.push_back(entry(name, value));
  assert(environment.entries_.size() <= kPassedOn.size() + kSettings);
  return environment;
}

ProxyEnvironment::~ProxyEnvironment() {
  for (auto& text : entries_) wipe_text(text);
}

std::vector<char*> ProxyEnvironment::pointers() {
  std::vector<char*> result;
  result.reserve(entries_.size() + 1);
  for (auto& text : entries_) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace vesk_daemon::cli::operator_proxy
