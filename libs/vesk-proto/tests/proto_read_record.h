#pragma once
// Reads one record from a JSON text with the reply rules, for the record tables of the tests.

#include <expected>
#include <string>
#include <string_view>

#include "vesk_proto/codec.h"
#include "vesk_proto/json_value.h"

namespace proto_read_record {

template <class R>
std::expected<R, std::string> read(std::string_view text) {
  namespace proto = vesk_server::proto;
  auto value = proto::json::parse(text, std::size_t{1} << 20);
  if (!value) return std::unexpected("syntax: " + value.error().text());
  R record{};
  std::string err;
  const proto::codec::Ctx ctx{proto::codec::Dialect::reply};
  if (!proto::codec::Codec<R>::read(*value, record, ctx, err, {})) return std::unexpected(err);
  return record;
}

template <class R>
std::string write(const R& record) {
  std::string out;
  vesk_server::proto::codec::Codec<R>::write(out, record);
  return out;
}

template <class R>
std::string debug(const R& record) {
  std::string out;
  vesk_server::proto::codec::Codec<R>::debug(out, record);
  return out;
}

}  // namespace proto_read_record
