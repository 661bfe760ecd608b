// The golden evaluation: what the memory's prepared context costs a coding agent against reading the
// raw transcripts a grep for the question's most selective word would bring up.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::golden {

// The question's words of at least three characters, lower-cased, in order, repeats kept. Letters
// and digits of any script, "_" and "-" make words; Chinese, Japanese and Korean characters (no
// spaces between their words) and everything else end them.
std::vector<std::string> golden_terms(std::string_view question);

// The text of every message of every Claude Code transcript, then of every Codex session, found
// under HOME: files in discovery order, messages in file order. Subagent transcripts and files
// that do not parse are left out.
std::vector<std::string> golden_corpus();

// The 99th-percentile retrieval time in whole milliseconds (truncated): the time at position
// n * 99 / 100 of the sorted times, counting from 0; 0 when there is none.
std::uint64_t p99_ms(std::vector<std::chrono::nanoseconds> times);

// The "golden" command; takes every argument, the command word included.
Result<void> handle_golden_command(std::span<const std::string> arguments);

}  // namespace vesk_daemon::cli::golden
