// The service's POST over the shared HTTP client.

#include "service_request.h"

#include <fmt/format.h>

namespace vesk_answer::hosted {

// The body is sent unchanged, so the caller must already have written it as JSON. Content-Type is
// always set, and Authorization only when bearer is present.
std::expected<vesk_http::Reply, vesk_http::Failure> post_json(const ServiceRequest& request) {
  vesk_http::Request out;
  out.url = request.url;
  if (request.bearer) out.headers.push_back({"Authorization", "Bearer " + std::string(*request.bearer)});
  out.headers.push_back({"Content-Type", "application/json"});
  out.body = request.body;
  out.timeout_secs = request.timeout_secs;
  out.max_reply_bytes = request.max_reply_bytes;
  return vesk_http::post(out);
}

// A timeout is reported with the configured limit rather than the client's name. Other failures
// wrap the client's name in a sentence per kind.
std::string describe(const vesk_http::Failure& failure, std::uint64_t timeout_secs) {
  switch (failure.kind) {
    case vesk_http::FailureKind::Exchange:
      if (failure.name == "timeout") return fmt::format("no complete reply within {}s", timeout_secs);
      return fmt::format("the exchange with the answer service failed ({})", failure.name);
    case vesk_http::FailureKind::Reach:
      return fmt::format("could not reach the answer service ({})", failure.name);
    case vesk_http::FailureKind::TooLarge:
      return fmt::format("the answer service sent {}", failure.name);
  }
  // A kind outside the switch falls back to the bare name.
  return failure.name;
}

}  // namespace vesk_answer::hosted
