#pragma once
// Which addresses a request may go to: https anywhere, plain http only to this machine.

#include <string_view>

namespace vesk_http::address {

enum class Verdict {
  Remote,    // https to another machine: the environment's proxy settings apply
  Loopback,  // this machine: never through a proxy
  Refused,   // not a URL, another scheme, or plain http to another machine
};

Verdict judge(std::string_view url);

}  // namespace vesk_http::address
