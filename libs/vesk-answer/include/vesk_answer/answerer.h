#pragma once
// The answerer interface the request handler calls, and the answerer used when no answer service
// is set up.

#include <expected>
#include <string_view>

#include "vesk_answer/records.h"

namespace vesk_answer {

// Every implementation may be called from several threads at once.
class Answerer {
 public:
  virtual ~Answerer() = default;
  // A fixed text naming the implementation.
  virtual std::string_view name() const = 0;
  virtual std::expected<Answer, AnswerError> answer(const Ask& ask) const = 0;
};

// No answer service: every answer fails as unconfigured, and nothing is sent.
class Unconfigured final : public Answerer {
 public:
  std::string_view name() const override { return "unconfigured"; }
  std::expected<Answer, AnswerError> answer(const Ask& ask) const override;
};

}  // namespace vesk_answer
