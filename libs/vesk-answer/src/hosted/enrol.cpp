// Registering the device credential with the answer service, once per answerer.

#include <nlohmann/json.hpp>

#include "json_text.h"
#include "service_request.h"
#include "vesk_answer/hosted/credential.h"
#include "vesk_answer/hosted/hosted.h"

namespace vesk_answer::hosted {
namespace {

// The registration URL replaces this suffix of the configured URL, so a URL without it cannot
// register.
constexpr std::string_view kCompletionsPath = "/chat/completions";
constexpr std::uint64_t kRegistrationTimeoutSecs = 15;
// The reply is expected to be only the small echo checked by confirms.
constexpr std::size_t kMaxRegistrationReplyBytes = 1024;

constexpr std::string_view kUnavailable = "Vesk access is unavailable.";
constexpr std::string_view kCouldNotConnect = "Could not connect Vesk. Please try again.";
constexpr std::string_view kCouldNotConfirm = "Could not confirm Vesk access.";

// Whether the reply echoes the credential: a JSON object whose "device_token" is the same text.
bool confirms(std::string_view body, const std::string& credential) {
  // An unreadable body or a non-object counts as unconfirmed; the reader's message is not passed
  // on.
  const auto value = json_text::read(body);
  if (!value || !value->is_object()) return false;
  const auto token = value->find("device_token");
  return token != value->end() && token->is_string() && token->get_ref<const std::string&>() == credential;
}

}  // namespace

std::expected<void, std::string> Hosted::ensure_enrolled() const {
  // Signed tokens need no registration, and this returns without taking the lock.
  if (!needs_registration(credential_)) return {};
  // Held across the request, so threads sharing this answerer register once.
  auto held = enrolled_.lock();
  // When the lock yields nothing, registration cannot be recorded, so access is reported
  // unavailable.
  if (!held) return std::unexpected(std::string(kUnavailable));
  // An earlier call, possibly from another thread, already registered.
  if (**held) return {};
  if (!config_.url.ends_with(kCompletionsPath)) return std::unexpected(std::string(kUnavailable));

  ServiceRequest request;
  request.url = config_.url.substr(0, config_.url.size() - kCompletionsPath.size()) + "/register";
  // The credential goes in the body as installation_key; no bearer header is set.
  request.body = json_text::write({{"installation_key", credential_}});
  request.timeout_secs = kRegistrationTimeoutSecs;
  request.max_reply_bytes = kMaxRegistrationReplyBytes;
  const auto reply = post_json(request);
  if (!reply) {
    // An oversized reply means the service answered but could not be checked. Every other failure
    // means it was not reached.
    if (reply.error().kind == vesk_http::FailureKind::TooLarge) return std::unexpected(std::string(kCouldNotConfirm));
    return std::unexpected(std::string(kCouldNotConnect));
  }
  if (reply->status >= 400) return std::unexpected(std::string(kCouldNotConnect));
  if (!confirms(reply->body, credential_)) return std::unexpected(std::string(kCouldNotConfirm));
  **held = true;
  return {};
}

}  // namespace vesk_answer::hosted
