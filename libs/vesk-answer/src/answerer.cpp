// The unconfigured answerer and the readable form of an answer failure.

#include "vesk_answer/answerer.h"

#include <fmt/format.h>

#include "vesk_base/debug_text.h"

namespace vesk_answer {

// Refuses every ask at once with the Unconfigured failure, whatever the question holds.
std::expected<Answer, AnswerError> Unconfigured::answer(const Ask&) const {
  return std::unexpected(AnswerError{AnswerError::Unconfigured{}});
}

// Renders whichever failure the variant holds; texts go through debug_quoted, and an absent reset
// time prints as none, so a 503 without the header reads Http(503, ..., reset_at=none).
std::string AnswerError::debug() const {
  struct Visitor {
    std::string operator()(const Http& e) const {
      return fmt::format("Http({}, {}, reset_at={})", e.status, vesk_base::debug_quoted(e.category),
                         e.reset_at ? std::to_string(*e.reset_at) : "none");
    }
    std::string operator()(const NotEnabled&) const { return "NotEnabled"; }
    std::string operator()(const Unconfigured&) const { return "Unconfigured"; }
    std::string operator()(const Other& e) const { return "Other(" + vesk_base::debug_quoted(e.message) + ")"; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace vesk_answer
