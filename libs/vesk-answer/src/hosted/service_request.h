#pragma once
// One POST of JSON to the answer service: the bearer credential when one is given, the body as
// compact text with members in byte order, a whole-request time-out and a bound on the reply.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_http/post.h"

namespace vesk_answer::hosted {

struct ServiceRequest {
  std::string url;
  std::optional<std::string_view> bearer;  // none: no Authorization header
  std::string body;
  std::uint64_t timeout_secs = 0;
  std::size_t max_reply_bytes = 0;
};

std::expected<vesk_http::Reply, vesk_http::Failure> post_json(const ServiceRequest& request);

// The HTTP client's description of a failed request, for the people who read the logs.
std::string describe(const vesk_http::Failure& failure, std::uint64_t timeout_secs);

}  // namespace vesk_answer::hosted
