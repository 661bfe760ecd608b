#pragma once
// Turns a message written in the object form into the array form: the tag, then the members'
// values in the order the writer put them.

#include <string>
#include <string_view>

#include "vesk_proto/codec.h"
#include "vesk_proto/json_value.h"
#include "vesk_proto/json_write.h"
#include "vesk_proto/response.h"
#include "vesk_proto/tables/response.h"

namespace proto_array_form {

namespace json = vesk_server::proto::json;

inline void write_value(std::string& out, const json::Value& v) {
  struct W {
    std::string& out;
    void operator()(const json::Null&) { out += "null"; }
    void operator()(bool b) { out += b ? "true" : "false"; }
    void operator()(std::int64_t i) { out += std::to_string(i); }
    void operator()(std::uint64_t u) { out += std::to_string(u); }
    void operator()(double d) { vesk_server::proto::write_double(out, d); }
    void operator()(const std::string& s) { vesk_server::proto::write_string(out, s); }
    void operator()(const json::Array& a) {
      out.push_back('[');
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out.push_back(',');
        write_value(out, a[i]);
      }
      out.push_back(']');
    }
    void operator()(const json::Object& o) {
      out.push_back('{');
      for (std::size_t i = 0; i < o.size(); ++i) {
        if (i) out.push_back(',');
        vesk_server::proto::write_string(out, o[i].name);
        out.push_back(':');
        write_value(out, o[i].value);
      }
      out.push_back('}');
    }
  };
  std::visit(W{out}, v.v);
}

// `{"op":"x","a":1,"b":null}` -> `["x",1,null]`.
inline std::string to_array_form(std::string_view object_text) {
  auto v = json::parse(object_text, 1 << 20);
  const auto& members = std::get<json::Object>(v->v);
  std::string out = "[";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i) out.push_back(',');
    write_value(out, members[i].value);
  }
  out.push_back(']');
  return out;
}

// Every member's value in declaration order, also those the object form leaves out; nested
// records stay objects.
template <class R>
void append_positional_members(std::string& out, const R& rec) {
  namespace codec = vesk_server::proto::codec;
  codec::for_each_member(R::members(), [&](auto, const auto& mem) {
    using T = typename std::remove_cvref_t<decltype(mem)>::value_type;
    out.push_back(',');
    codec::Codec<T>::write(out, mem.get(rec));
  });
}

// A record in the array form: `[1,"file",...]`.
template <class R>
std::string positional_record(const R& rec) {
  std::string members;
  append_positional_members(members, rec);  // ",a,b"
  return "[" + (members.empty() ? std::string() : members.substr(1)) + "]";
}

// A reply in the array form: the wire name, then every member in declaration order.
inline std::string positional(const vesk_server::proto::Response& reply) {
  std::string out = "[";
  vesk_server::proto::write_string(out, reply.wire_name());
  std::visit([&](const auto& kind) { append_positional_members(out, kind); }, reply.kind);
  out.push_back(']');
  return out;
}

}  // namespace proto_array_form
