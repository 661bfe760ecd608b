// The agent contexts built for particular places (a working directory with its task and
// incident), beside the global one: at most eight, each valid for the context generation it was
// built at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_graph/inject/injection.h"

namespace vesk_daemon {

class ScopedInjections {
 public:
  static constexpr std::size_t kCapacity = 8;

  // Puts the context of a place at the end, replacing the place's earlier entry; the place put
  // least recently is dropped beyond the capacity.
  void put(std::string place_key, std::uint64_t generation, vesk_graph::inject::Injection context);

  // The context of the place when it was built at this generation; an entry of another
  // generation is never served. Valid until the next put.
  const vesk_graph::inject::Injection* find(std::string_view place_key, std::uint64_t generation) const;

  // The place keys held, oldest first.
  std::vector<std::string> place_keys() const;

 private:
  struct Entry {
    std::string place_key;
    std::uint64_t generation = 0;
    vesk_graph::inject::Injection context;
  };
  // Oldest first; a place key occurs at most once; never more than kCapacity entries.
  std::vector<Entry> entries_;
};

}  // namespace vesk_daemon
