#pragma once
// The error shape that the relation and embedding clients share: the tier is off, the exchange
// with the provider failed, or its reply could not be used. Each client names its own type with
// its own text for the first case:
//
//   struct RelateErrorTexts { static constexpr std::string_view disabled = "relation extraction is off"; };
//   using RelateError = vesk_http::ClientError<RelateErrorTexts>;

#include <string>
#include <string_view>
#include <utility>

#include "vesk_base/debug_text.h"

namespace vesk_http {

template <class Texts>
class ClientError {
 public:
  enum class Kind { Disabled, Network, Protocol };

  static ClientError disabled() { return ClientError(Kind::Disabled, {}); }
  static ClientError network(std::string detail) { return ClientError(Kind::Network, std::move(detail)); }
  static ClientError protocol(std::string detail) { return ClientError(Kind::Protocol, std::move(detail)); }

  Kind kind() const noexcept { return kind_; }
  // The carried message; empty for Disabled.
  const std::string& detail() const noexcept { return detail_; }

  // The text a person reads.
  std::string message() const {
    switch (kind_) {
      case Kind::Disabled:
        return std::string(Texts::disabled);
      case Kind::Network:
        return "network: " + detail_;
      case Kind::Protocol:
        return "unexpected reply: " + detail_;
    }
    return {};
  }

  // The variant name, with the carried message quoted in parentheses.
  std::string debug() const {
    switch (kind_) {
      case Kind::Disabled:
        return "Disabled";
      case Kind::Network:
        return "Network(" + vesk_base::debug_quoted(detail_) + ")";
      case Kind::Protocol:
        return "Protocol(" + vesk_base::debug_quoted(detail_) + ")";
    }
    return {};
  }

  friend bool operator==(const ClientError&, const ClientError&) = default;

 private:
  ClientError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

}  // namespace vesk_http
