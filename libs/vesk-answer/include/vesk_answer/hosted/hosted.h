#pragma once
// The hosted answerer: cited answers and retrieval plans from a chat-completions endpoint with tool
// calls, after registering the device credential with the service once.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "vesk_answer/answerer.h"
#include "vesk_answer/hosted/config.h"
#include "vesk_answer/planner/plan.h"
#include "vesk_base/guarded.h"

namespace vesk_answer::hosted {

class Hosted final : public Answerer {
 public:
  // The plain constructor: the credential trimmed of white space at both ends. None when nothing
  // is left, or when it holds a control character (a CR or LF would start another header).
  static std::unique_ptr<Hosted> create(Config config, std::string_view credential);
  // The daemon's constructor: as create, but only for an endpoint that may carry the credential
  // (https, or plain http to 127.0.0.1 or [::1] as written; no user information, query or
  // fragment) and a credential of one of the two accepted forms before trimming.
  static std::unique_ptr<Hosted> managed(Config config, std::string_view credential);

  Hosted(const Hosted&) = delete;
  Hosted& operator=(const Hosted&) = delete;

  std::string_view name() const override { return "hosted-openai-compatible-1"; }
  std::expected<Answer, AnswerError> answer(const Ask& ask) const override;

  // The retrieval plan of a question, or one sentence for the user.
  std::expected<planner::Plan, std::string> plan(std::string_view question) const;

  // Registers a device credential with the service unless this answerer already has; success, or
  // one sentence for the user. Threads sharing the answerer wait for one registration.
  std::expected<void, std::string> ensure_enrolled() const;

  const Config& config() const noexcept { return config_; }
  const std::string& credential() const noexcept { return credential_; }
  bool enrolled() const;

 private:
  Hosted(Config config, std::string credential);

  const Config config_;
  const std::string credential_;
  // Whether the service confirmed the credential; held across the registration request.
  mutable vesk_base::Guarded<bool> enrolled_{false};
};

}  // namespace vesk_answer::hosted
