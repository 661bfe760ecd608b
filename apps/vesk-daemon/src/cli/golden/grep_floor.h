// The archaeology floor of a golden question: the raw messages a grep for its most selective term
// brings up, and what reading them costs in tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_daemon::cli::golden {

// The chosen term and the tokens of the messages it matches (each message's estimate plus one).
struct Grep {
  std::string term;
  std::uint64_t tokens = 0;
};

// The raw corpus as the grep reads it: each message lower-cased once, beside the token estimate
// of its text as written.
class GrepCorpus {
 public:
  explicit GrepCorpus(std::vector<std::string> messages);

  // The term matched by the fewest messages, at least one; ties keep the earlier term. None when
  // no term matches anything (or there is no term, or no message).
  std::optional<Grep> most_selective(const std::vector<std::string>& terms) const;

 private:
  struct Message {
    std::string lowered;
    std::uint64_t tokens = 0;
  };
  std::vector<Message> messages_;
};

}  // namespace vesk_daemon::cli::golden
