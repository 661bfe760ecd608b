// The budget order of the agent context's items and how many of them fit.

#include <array>

#include <fmt/format.h>

#include "inject/compile.h"

namespace vesk_graph::inject::detail {

std::vector<std::size_t> budget_order(const std::vector<Candidate>& items) {
  std::vector<std::size_t> order;
  order.reserve(items.size());
  for (Tier tier = 0; tier <= kWeakestTier; ++tier) {
    // The first item of each section leads: one line of every kind comes before a second of any.
    std::array<bool, kSectionCount> led{};
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i].item;
      if (item.tier != tier) continue;
      bool& section_led = led[static_cast<std::size_t>(item.section)];
      if (section_led) {
        rest.push_back(i);
      } else {
        section_led = true;
        order.push_back(i);
      }
    }
    order.insert(order.end(), rest.begin(), rest.end());
  }
  return order;
}

Fit fit_budget(const std::vector<Candidate>& items, const std::vector<std::size_t>& order, std::uint64_t used) {
  Fit fit;
  bool refusing = false;
  for (const std::size_t i : order) {
    const Item& item = items[i].item;
    // Once one item is refused, every later one is too, even one that would fit.
    if (!refusing && used + item.tokens <= kBudgetTokens) {
      used += item.tokens;
      fit.included.push_back(i);
    } else {
      refusing = true;
      fit.refused.insert(item.open_id);
    }
  }
  return fit;
}

std::string overflow_line(std::uint64_t withheld) {
  return fmt::format("{} more related memories were not injected. {}", withheld, kClosingLine);
}

}  // namespace vesk_graph::inject::detail
