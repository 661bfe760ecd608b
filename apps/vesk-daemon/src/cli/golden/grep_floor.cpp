// The archaeology floor: choosing the most selective grep term and summing what it brings up.
#include "cli/golden/grep_floor.h"

#include <cstddef>

#include "vesk_base/unicode.h"
#include "vesk_graph/inject/estimate_tokens.h"

namespace vesk_daemon::cli::golden {

GrepCorpus::GrepCorpus(std::vector<std::string> messages) {
  messages_.reserve(messages.size());
  for (std::string& text : messages) {
    const std::uint64_t tokens = vesk_graph::inject::estimate_tokens(text);
    // Lower-casing may change a message's length and its estimate: the estimate is of what an
    // agent would read, the raw text.
    messages_.push_back({vesk_base::unicode::to_lower(text), tokens});
    std::string().swap(text);
  }
}

std::optional<Grep> GrepCorpus::most_selective(const std::vector<std::string>& terms) const {
  std::optional<Grep> chosen;
  std::size_t chosen_count = 0;
  for (const std::string& term : terms) {
    std::size_t count = 0;
    std::uint64_t tokens = 0;
    for (const Message& m : messages_) {
      if (m.lowered.find(term) == std::string::npos) continue;
      ++count;
      tokens += m.tokens + 1;
    }
    if (count == 0 || (chosen && count >= chosen_count)) continue;
    chosen = Grep{term, tokens};
    chosen_count = count;
  }
  return chosen;
}

}  // namespace vesk_daemon::cli::golden
