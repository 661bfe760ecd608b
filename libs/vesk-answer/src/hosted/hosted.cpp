// Building a hosted answerer: the plain constructor and the daemon's checked one.

#include "vesk_answer/hosted/hosted.h"

#include "vesk_answer/hosted/credential.h"
#include "vesk_base/unicode.h"
#include "vesk_http/url.h"
#include "vesk_types/provider_key.h"

namespace vesk_answer::hosted {
namespace {

// An endpoint the credential may travel to: https anywhere, plain http only to a loopback address
// written as one (a model server on this machine); nothing that would carry other secrets or
// parameters in the URL.
bool endpoint_acceptable(std::string_view url) {
  const auto parts = vesk_http::parse_url(url);
  if (!parts) return false;
  if (parts->scheme != "https") {
    if (parts->scheme != "http") return false;
    const std::string_view written = vesk_http::host_as_written(url);
    if (written != "127.0.0.1" && written != "[::1]") return false;
  }
  if (parts->user && !parts->user->empty()) return false;
  return !parts->password && !parts->has_query && !parts->has_fragment;
}

}  // namespace

Hosted::Hosted(Config config, std::string credential) : config_(std::move(config)), credential_(std::move(credential)) {}

std::unique_ptr<Hosted> Hosted::create(Config config, std::string_view credential) {
  const std::string_view trimmed = vesk_base::unicode::trim(credential);
  if (trimmed.empty() || vesk_types::has_control_character(trimmed)) return nullptr;
  return std::unique_ptr<Hosted>(new Hosted(std::move(config), std::string(trimmed)));
}

std::unique_ptr<Hosted> Hosted::managed(Config config, std::string_view credential) {
  if (!endpoint_acceptable(config.url) || !is_device_credential(credential)) return nullptr;
  return create(std::move(config), credential);
}

bool Hosted::enrolled() const {
  auto held = enrolled_.lock();
  return held && **held;
}

}  // namespace vesk_answer::hosted
