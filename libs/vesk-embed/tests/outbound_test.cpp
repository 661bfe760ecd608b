// Which labels an embedding pass sends.

#include "vesk_embed/outbound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk_embed::outbound {
namespace {

using vesk_types::NodeId;

TEST(Outbound, KeepsLabelsWithALetterOrDigitAndNoCredential) {
  const std::vector<Outbound::Item> labels = {
      {NodeId{1}, "a1"},
      {NodeId{2}, "-"},
      {NodeId{3}, "\u00e9\u00e8\u00ea"},  // accented letters only
      {NodeId{4}, "::"},
      {NodeId{5}, ""},
      {NodeId{6}, "  spaced label  "},  // kept as it is, not trimmed
      {NodeId{7}, "\u2167"},            // a Roman numeral: a number
      {NodeId{8}, "\u4e2d\u6587"},
      {NodeId{9}, "AKIAIOSFODNN7EXAMPLE"},                  // an AWS key identifier
      {NodeId{10}, "notes sk_live_" + std::string(24, 'x')},  // a label holding a Stripe key
      {NodeId{11}, " \t"},
  };
  const Outbound out = Outbound::from_labels(labels);
  EXPECT_EQ(out.ids(), (std::vector<NodeId>{NodeId{1}, NodeId{3}, NodeId{6}, NodeId{7}, NodeId{8}}));
  EXPECT_EQ(out.preview(),
            (std::vector<std::string>{"a1", "\u00e9\u00e8\u00ea", "  spaced label  ", "\u2167", "\u4e2d\u6587"}));
  EXPECT_EQ(out.items().size(), 5u);
}

}  // namespace
}  // namespace vesk_embed::outbound
