#pragma once
// The labels an embedding pass will send: only labels with a letter or digit, and never one that
// would need a credential placeholder (a label is the only thing of a node that is sent).

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vesk_types/ids.h"

namespace vesk_embed::outbound {

class Outbound {
 public:
  using Item = std::pair<vesk_types::NodeId, std::string>;

  // The pairs whose label holds at least one Unicode letter or number and no credential, in input
  // order; labels are not trimmed or otherwise changed.
  static Outbound from_labels(std::span<const Item> labels);

  const std::vector<Item>& items() const noexcept { return items_; }
  std::vector<vesk_types::NodeId> ids() const;
  // Copies of the labels, in order: what will be sent.
  std::vector<std::string> preview() const;

 private:
  std::vector<Item> items_;
};

}  // namespace vesk_embed::outbound
