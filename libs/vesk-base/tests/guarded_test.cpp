// Guarded values: exclusive access, and poisoning by a holder that leaves by an exception.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "vesk_base/guarded.h"

namespace {

using vesk_base::Guarded;

TEST(Guarded, HoldersAreExclusive) {
  Guarded<long> counter(0L);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        auto held = counter.lock();
        ASSERT_TRUE(held);
        // A read-modify-write in two steps: lost updates show up without exclusion.
        const long seen = **held;
        **held = seen + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(**counter.lock(), 40000);
}

TEST(Guarded, AHolderLeavingByAnExceptionPoisonsIt) {
  Guarded<std::vector<int>> list;
  { (*list.lock())->push_back(1); }  // an ordinary holder leaves it usable
  EXPECT_FALSE(list.is_poisoned());

  EXPECT_THROW(
      {
        auto held = list.lock();
        (*held)->push_back(2);
        throw std::runtime_error("half-way");
      },
      std::runtime_error);
  EXPECT_TRUE(list.is_poisoned());
  EXPECT_FALSE(list.lock().has_value());
}

TEST(Guarded, TakingItDuringAnUnrelatedUnwindDoesNotPoison) {
  Guarded<int> value(1);
  struct TakesOnDestruction {
    Guarded<int>& g;
    ~TakesOnDestruction() { **g.lock() = 2; }  // locked and released inside a stack unwind
  };
  try {
    TakesOnDestruction t{value};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.is_poisoned());
  EXPECT_EQ(**value.lock(), 2);
}

}  // namespace
