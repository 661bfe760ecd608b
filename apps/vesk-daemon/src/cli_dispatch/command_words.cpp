// The command words and how a first argument is matched against them.
#include <array>
#include <utility>

#include "vesk_daemon/entry.h"

namespace vesk_daemon {
namespace {

// By length, then in the order each length is tested.
constexpr std::array<std::pair<Command, std::string_view>, 22> kWords = {{
    {Command::inject, "inject"},
    {Command::doctor, "doctor"},
    {Command::golden, "golden"},
    {Command::dedupe, "dedupe"},
    {Command::install, "install"},
    {Command::migrate, "migrate"},
    {Command::answers, "answers"},
    {Command::profile, "profile"},
    {Command::ax_check, "ax-check"},
    {Command::backfill, "backfill"},
    {Command::embed_key, "embed-key"},
    {Command::relations, "relations"},
    {Command::uninstall, "uninstall"},
    {Command::answer_key, "answer-key"},
    {Command::embeddings, "embeddings"},
    {Command::relate_key, "relate-key"},
    {Command::policy_status, "policy-status"},
    {Command::service_token, "service-token"},
    {Command::forget_session, "forget-session"},
    {Command::context_package, "context-package"},
    {Command::lifecycle_review, "lifecycle-review"},
    {Command::operator_answer_proxy, "operator-answer-proxy"},
}};

// Checks at compile time that lengths never decrease along the table. command_word's early break
// relies on this order.
constexpr bool ordered_by_length() {
  for (std::size_t i = 1; i < kWords.size(); ++i)
    if (kWords[i - 1].second.size() > kWords[i].second.size()) return false;
  return true;
}
static_assert(ordered_by_length(), "the words are tested by length first");
// These two lengths, 6 and 21, are the bounds that command_word rejects outside of.
static_assert(kWords.front().second.size() == 6 && kWords.back().second.size() == 21);

}  // namespace

// Matches bytes exactly. Lengths outside 6..21 are rejected at once. Otherwise shorter words are
// skipped and the loop stops at the first longer word, so only words of equal length are compared.
// For example, "install2" (8) is compared with "ax-check" and "backfill", then the loop stops at
// "embed-key" and returns none.
std::optional<Command> command_word(std::string_view first_argument) {
  const std::size_t length = first_argument.size();
  if (length < kWords.front().second.size() || length > kWords.back().second.size()) return std::nullopt;
  for (const auto& [command, word] : kWords) {
    if (word.size() < length) continue;
    if (word.size() > length) break;
    if (word == first_argument) return command;
  }
  return std::nullopt;
}

// A linear search through the table. A Command that has no word in the table gives an empty view.
std::string_view word_of(Command command) {
  for (const auto& [c, word] : kWords)
    if (c == command) return word;
  return {};
}

}  // namespace vesk_daemon
