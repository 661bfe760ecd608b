#pragma once
// Waiting for a condition instead of sleeping for a guessed time.

#include <chrono>
#include <functional>

namespace vesk_testing {

// Polls `condition` until it holds or `limit` passes; true when it held. The limit is generous on
// purpose: it only bounds a failing test, a passing one returns as soon as the condition holds.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace vesk_testing
