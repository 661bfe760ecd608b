#pragma once
// The member tables of every reply kind: the connection's own (hello, ok, error) and, through the
// subjects' tables, all others. Included by the codec's users only: the public header keeps the
// type, and its includers do not pay for the table.

#include <tuple>

#include "vesk_proto/member.h"
#include "vesk_proto/response.h"
#include "vesk_proto/tables/records.h"
#include "vesk_proto/tables/replies_ask.h"
#include "vesk_proto/tables/replies_delivery.h"
#include "vesk_proto/tables/replies_memory.h"
#include "vesk_proto/tables/replies_privacy.h"
#include "vesk_proto/tables/replies_status.h"

namespace vesk_server::proto {

constexpr auto response_kinds::Ok::members() { return std::tuple{optional("state", &Ok::state)}; }

constexpr auto response_kinds::Hello::members() {
  return std::tuple{
      required("protocol", &Hello::protocol),
      required("daemon_version", &Hello::daemon_version),
      defaulted("writable", &Hello::writable),
  };
}

constexpr auto response_kinds::Error::members() { return std::tuple{required("message", &Error::message)}; }

}  // namespace vesk_server::proto
