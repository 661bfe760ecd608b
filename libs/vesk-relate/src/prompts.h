#pragma once
// The two fixed prompts sent to the Messages API, each with two insertion points "{}".

#include <string>
#include <string_view>

namespace vesk_relate {

// The relation prompt: the verb list, then the numbered frame texts (nothing follows them).
extern const std::string_view kRelationPrompt;
// The profile prompt: the Things lines, then the Connections lines.
extern const std::string_view kProfilePrompt;

// `prompt` with its first "{}" replaced by `first` and its second by `second`. The prompts hold
// no other braces; this is plain text substitution, not a format string.
std::string fill(std::string_view prompt, std::string_view first, std::string_view second);

}  // namespace vesk_relate
