/*
 * Tests the bounded and unbounded channels through their senders and their receiver. try_send
 * hands a refused value back together with the reason, and values leave in the order they were
 * sent. Disconnection is seen once every sender, or the receiver, is gone. Blocking calls are
 * woken when the peer goes or when room frees up; the tests check this with short sleeps on side
 * threads. Two stress tests run several producers against a small bound and show that no value is
 * lost or duplicated.
 */
#include "vesk_base/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace vesk_base::channel {
namespace {

using namespace std::chrono_literals;

// With capacity 2, the third try_send fails as full and returns the unique_ptr holding 3 in its
// error, so nothing is destroyed.
TEST(Channel, BoundedTrySendGivesTheValueBackWhenFull) {
  auto [tx, rx] = bounded<std::unique_ptr<int>>(2);
  ASSERT_TRUE(tx.try_send(std::make_unique<int>(1)));
  ASSERT_TRUE(tx.try_send(std::make_unique<int>(2)));
  auto full = tx.try_send(std::make_unique<int>(3));
  ASSERT_FALSE(full);
  EXPECT_TRUE(full.error().is_full());
  ASSERT_NE(full.error().value, nullptr);
  EXPECT_EQ(*full.error().value, 3);
  EXPECT_EQ(rx.len(), 2u);

  // Values come out in the order sent; taking one frees a slot.
  EXPECT_EQ(**rx.try_recv(), 1);
  ASSERT_TRUE(tx.try_send(std::make_unique<int>(4)));
  EXPECT_EQ(**rx.try_recv(), 2);
  EXPECT_EQ(**rx.try_recv(), 4);
  EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty);
}

// A bound of 0 still accepts one value, so the channel does not act as a rendezvous; only the
// second try_send is full.
TEST(Channel, CapacityZeroHoldsOneValue) {
  auto [tx, rx] = bounded<int>(0);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_TRUE(tx.try_send(2).error().is_full());
}

TEST(Channel, UnboundedNeverReportsFull) {
  auto [tx, rx] = unbounded<int>();
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(tx.try_send(i));
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(*rx.try_recv(), i);
}

// Disconnection is reported as soon as both senders are gone. The two queued values still come out
// first; only after that do recv, try_recv and recv_timeout report disconnected.
TEST(Channel, ReceiverDrainsQueuedValuesBeforeSeeingTheLastSenderGo) {
  auto [tx, rx] = unbounded<int>();
  auto tx2 = tx;
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx2.send(2));
  { auto gone = std::move(tx); }
  EXPECT_FALSE(rx.is_disconnected());  // tx2 is still there
  { auto gone = std::move(tx2); }
  EXPECT_TRUE(rx.is_disconnected());
  EXPECT_EQ(*rx.recv(), 1);
  EXPECT_EQ(*rx.recv_timeout(10ms), 2);
  EXPECT_EQ(rx.recv().error(), RecvError::disconnected);
  EXPECT_EQ(rx.try_recv().error(), TryRecvError::disconnected);
  EXPECT_EQ(rx.recv_timeout(1s).error(), RecvTimeoutError::disconnected);
}

// Dropping the receiver destroys the queued shared_ptr, lowering the count from 2 to 1. Later
// sends return their value inside the error.
TEST(Channel, SendersGetTheirValueBackOnceTheReceiverIsGone) {
  auto [tx, rx] = bounded<std::shared_ptr<int>>(4);
  auto queued = std::make_shared<int>(7);
  ASSERT_TRUE(tx.try_send(queued));
  EXPECT_EQ(queued.use_count(), 2);
  { auto gone = std::move(rx); }
  // Queued values are released with the receiver.
  EXPECT_EQ(queued.use_count(), 1);
  EXPECT_TRUE(tx.is_disconnected());

  auto sent = tx.send(std::make_shared<int>(8));
  ASSERT_FALSE(sent);
  EXPECT_EQ(*sent.error().value, 8);
  auto tried = tx.try_send(std::make_shared<int>(9));
  ASSERT_FALSE(tried);
  EXPECT_TRUE(tried.error().is_disconnected());
  EXPECT_EQ(*tried.error().value, 9);
}

// No sender leaves, so recv_timeout waits the full 30 ms and reports timeout, not disconnection.
TEST(Channel, RecvTimeoutTimesOutWhileSendersLive) {
  auto [tx, rx] = bounded<int>(1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_timeout(30ms).error(), RecvTimeoutError::timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(Channel, BlockedRecvWakesWhenTheLastSenderGoes) {
  auto [tx, rx] = bounded<int>(1);
  std::thread dropper([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);
    auto gone = std::move(tx);
  });
  // Blocks until the dropper thread releases the only sender, about 20 ms later.
  EXPECT_EQ(rx.recv().error(), RecvError::disconnected);
  dropper.join();
}

TEST(Channel, BlockedSendWakesWhenTheReceiverGoes) {
  auto [tx, rx] = bounded<int>(1);
  ASSERT_TRUE(tx.send(1));
  std::thread dropper([rx = std::move(rx)]() mutable {
    std::this_thread::sleep_for(20ms);
    auto gone = std::move(rx);
  });
  auto sent = tx.send(2);  // waits on the full channel until the receiver goes
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().value, 2);
  dropper.join();
}

TEST(Channel, BlockedSendProceedsWhenTheReceiverTakesAValue) {
  auto [tx, rx] = bounded<int>(1);
  ASSERT_TRUE(tx.send(1));
  std::atomic<bool> second_sent{false};
  std::thread sender([&, tx = std::move(tx)]() mutable {
    ASSERT_TRUE(tx.send(2));
    second_sent = true;
  });
  // The sleep gives the sender time to block on the full channel; second_sent still being false
  // shows that it waited.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(second_sent);
  EXPECT_EQ(*rx.recv(), 1);
  EXPECT_EQ(*rx.recv(), 2);
  sender.join();
  EXPECT_TRUE(second_sent);
}

// Several producers with blocking sends into a small channel: every value arrives exactly once,
// each producer's values in its own order, and the receiver ends with the disconnection.
TEST(Channel, ManyProducersDeliverEveryValueOnce) {
  constexpr int kProducers = 6;
  constexpr int kEach = 2000;
  auto [tx, rx] = bounded<int>(3);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, tx]() mutable {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(tx.send(p * kEach + i));
    });
  }
  { auto gone = std::move(tx); }

  std::vector<int> last(kProducers, -1);
  std::set<int> seen;
  while (true) {
    // The 5 s bound turns a hang into a failure. The loop ends only on disconnected, once every
    // producer's copy of tx is gone.
    auto v = rx.recv_timeout(5s);
    if (!v) {
      ASSERT_EQ(v.error(), RecvTimeoutError::disconnected);
      break;
    }
    // Producer p sends p*2000 through p*2000+1999, so division recovers the producer. Each
    // producer's values must rise strictly, for example 4001 after 4000 from producer 2.
    int p = *v / kEach;
    EXPECT_GT(*v, last[p]);
    last[p] = *v;
    EXPECT_TRUE(seen.insert(*v).second);
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProducers * kEach));
}

// Producers that only try: nothing is lost silently, every value is either received or handed
// back as full, and no producer ever waits.
TEST(Channel, TrySendAccountsForEveryValue) {
  constexpr int kProducers = 4;
  constexpr int kEach = 20000;
  auto [tx, rx] = bounded<int>(2);
  std::atomic<int> refused{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, tx]() mutable {
      for (int i = 0; i < kEach; ++i) {
        auto r = tx.try_send(i);
        if (!r) {
          EXPECT_TRUE(r.error().is_full());
          EXPECT_EQ(r.error().value, i);
          ++refused;
        }
      }
    });
  }
  { auto gone = std::move(tx); }
  int received = 0;
  while (rx.recv()) ++received;
  for (auto& t : producers) t.join();
  // Every attempt is counted exactly once: 4 producers × 20000 = 80000 values, split between
  // received and refused.
  EXPECT_EQ(received + refused.load(), kProducers * kEach);
}

TEST(Channel, CopiedAndAssignedSendersCountAsProducers) {
  auto [tx, rx] = unbounded<int>();
  auto [other_tx, other_rx] = unbounded<int>();
  Sender<int> copy = tx;
  // Assignment moves the copy over to the second channel, so dropping tx leaves the first channel
  // with no sender.
  copy = other_tx;  // no longer a sender of the first channel
  { auto gone = std::move(tx); }
  EXPECT_TRUE(rx.is_disconnected());
  EXPECT_FALSE(other_rx.is_disconnected());
  ASSERT_TRUE(copy.send(5));
  EXPECT_EQ(*other_rx.try_recv(), 5);
}

}  // namespace
}  // namespace vesk_base::channel
