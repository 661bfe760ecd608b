// Error propagation with VESK_TRY: values pass through, errors leave at once, converted.
#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>

#include "vesk_base/try.h"

namespace {

struct Narrow { int code; };
struct Wide {
  Wide(Narrow n) : text("code " + std::to_string(n.code)) {}  // NOLINT: converts on purpose
  std::string text;
};

std::expected<std::unique_ptr<int>, Narrow> make(int v) {
  if (v < 0) return std::unexpected(Narrow{v});
  return std::make_unique<int>(v);
}
std::expected<void, Narrow> check(int v) {
  if (v == 0) return std::unexpected(Narrow{0});
  return {};
}

std::expected<int, Wide> sum(int a, int b, int* reached) {
  auto first = VESK_TRY(make(a));  // a move-only value is moved out
  VESK_TRY(check(b));
  ++*reached;
  auto second = VESK_TRY(make(b));
  return *first + *second;
}

TEST(Try, PassesValuesAndStopsAtTheFirstErrorConvertingIt) {
  int reached = 0;
  EXPECT_EQ(sum(2, 3, &reached).value(), 5);
  EXPECT_EQ(reached, 1);

  auto failed = sum(-7, 3, &reached);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "code -7");
  auto void_failed = sum(1, 0, &reached);
  ASSERT_FALSE(void_failed);
  EXPECT_EQ(void_failed.error().text, "code 0");
  EXPECT_EQ(reached, 1);  // nothing after a failed step ran
}

TEST(Try, EvaluatesItsExpressionOnce) {
  int calls = 0;
  auto once = [&]() -> std::expected<int, Narrow> {
    auto v = VESK_TRY(([&]() -> std::expected<int, Narrow> { return ++calls; })());
    return v;
  };
  EXPECT_EQ(once().value(), 1);
  EXPECT_EQ(calls, 1);
}

}  // namespace
