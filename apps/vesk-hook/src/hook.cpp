// The session-start hook's one exchange with the daemon.
#include "vesk_hook/hook.h"

#include <nlohmann/json.hpp>

#include "vesk_proto/client.h"

namespace vesk_hook {

namespace proto = vesk_server::proto;

namespace {

// The agent whose hook this is: Claude Code runs it as its session-start command.
constexpr std::string_view kAgent = "claude";

// Yields a member only when it is present and a JSON string, so a wrong-typed member such as
// "session_id":7 is dropped without rejecting the rest of the object.
std::optional<std::string> text_member(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// With exceptions off, unparsable input yields a discarded value, which fails is_object like
// arrays do. The agent is filled in only after session_id or cwd is found.
std::optional<proto::WorkScopeHint> session_scope(std::string_view hook_json) {
  const nlohmann::json object = nlohmann::json::parse(hook_json, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  proto::WorkScopeHint scope;
  scope.session_id = text_member(object, "session_id");
  scope.cwd = text_member(object, "cwd");
  if (!scope.session_id && !scope.cwd) return std::nullopt;
  scope.agent = std::string(kAgent);
  return scope;
}

// A hook JSON without a scope still sends an inject request, with no scope. A transport failure, a
// reply of another kind such as an error, or an absent body all give empty text.
std::string context_for(std::string_view hook_json, const std::filesystem::path& socket,
                        std::chrono::nanoseconds timeout) {
  proto::Request::Inject inject;
  inject.scope = session_scope(hook_json);
  const proto::Request request{std::move(inject)};
  const auto reply = vesk_server::request(socket, request, timeout);
  if (!reply) return {};
  const auto* context = reply->get_if<proto::Response::Inject>();
  if (context == nullptr || !context->body) return {};
  return *context->body;
}

}  // namespace vesk_hook
