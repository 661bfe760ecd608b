// How a write reports a failed store call: an error reply made of the operation's own sentence,
// a colon and the error's text, or a warning with the error's text when the failure is follow-up
// work that must not change the reply.
#pragma once

#include <string>
#include <string_view>

#include "vesk_base/log.h"
#include "vesk_proto/response.h"
#include "vesk_store/error.h"

namespace vesk_daemon::writes {

inline vesk_server::proto::Response failed(std::string_view sentence, const vesk_store::Error& error) {
  std::string text(sentence);
  text.append(": ").append(error.message());
  return vesk_server::proto::Response::error(std::move(text));
}

inline void warn_failed(std::string_view message, std::string error_text) {
  vesk_base::log::warn(message, {{"error", std::move(error_text)}});
}

}  // namespace vesk_daemon::writes
