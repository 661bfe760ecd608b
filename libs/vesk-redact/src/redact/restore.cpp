// Putting the replaced texts back into a reply.

#include "vesk_answer/redact.h"

#include "redact/placeholder.h"

namespace vesk_answer::redact {
namespace {

// The pair of placeholder `text`, numbered `number`: pairs[N - 1] holds "[redacted:N]".
const Pair* pair_for(const std::vector<Pair>& pairs, std::string_view text, std::size_t number) noexcept {
  if (number >= 1 && number <= pairs.size() && pairs[number - 1].first == text) return &pairs[number - 1];
  return nullptr;
}

}  // namespace

std::string Redacted::restore(std::string_view reply) const {
  std::string out;
  if (pairs.empty()) return std::string(reply);
  out.reserve(reply.size());
  std::size_t from = 0;
  for (std::size_t at = reply.find(placeholder::kOpen); at != std::string_view::npos;
       at = reply.find(placeholder::kOpen, at + 1)) {
    const auto found = placeholder::match_at(reply.substr(at));
    if (!found) continue;
    const std::string_view text = reply.substr(at, found->length);
    const Pair* pair = pair_for(pairs, text, found->number);
    if (pair == nullptr) continue;
    out.append(reply.substr(from, at - from));
    out.append(pair->second);
    from = at + found->length;
    at = from - 1;
  }
  out.append(reply.substr(from));
  return out;
}

}  // namespace vesk_answer::redact
