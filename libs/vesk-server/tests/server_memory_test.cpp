// What one request line makes a connection hold, measured by counting this program's heap.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "server_fixture.h"

namespace {

// Heap bytes in use, and the most in use since the last reset, across every thread.
std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};

void count_allocation(void* p) {
  const std::size_t now = g_in_use.fetch_add(::malloc_usable_size(p)) + ::malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void count_release(void* p) {
  if (p != nullptr) g_in_use.fetch_sub(::malloc_usable_size(p));
}

}  // namespace

// The replacements hand malloc's blocks to free; the compiler cannot tell that they are the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  count_allocation(p);
  return p;
}
void operator delete(void* p) noexcept {
  count_release(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  count_release(p);
  std::free(p);
}
#pragma GCC diagnostic pop

namespace vesk_test {
namespace {

// The most the heap grew above where it stood when the measure began.
class HeapPeak {
 public:
  HeapPeak() : base_(g_in_use.load()) { g_peak.store(base_); }
  std::size_t grown() const { return g_peak.load() - base_; }

 private:
  std::size_t base_;
};

// A line of `head`, then `element` as often as fits, then `tail`, exactly `size` bytes long.
std::string filled(std::string_view head, std::string_view element, std::string_view tail, std::size_t size) {
  std::string line(head);
  while (line.size() + element.size() + tail.size() <= size) line += element;
  line.append(size - line.size() - tail.size(), ' ');
  line += tail;
  return line;
}

TEST(RequestMemory, ALineAtTheLimitHoldsASmallMultipleOfItsSize) {
  TempHome home;
  // A question sends screen text away, so only a verified peer's question reaches the handler.
  auto check = std::make_shared<FakeCheck>();
  check->set(FakeCheck::Answer::trusted);
  RunningServer server(check);
  const std::size_t limit = vesk_server::ServerLimits{}.max_line_bytes;
  struct Case {
    const char* what;
    std::string line;
    std::string reply_start;
  };
  const Case cases[] = {
      {"numbers", filled(R"({"op":"correct_claim","claim_text":"x","judgement":"stale","frame_ids":[0)", ",0", "]}", limit),
       "{\"kind\":\"error\",\"message\":\"malformed request: not valid JSON at line 1 column "},
      {"empty lists", filled(R"({"op":"top","x":[[])", ",[]", "]}", limit),
       "{\"kind\":\"error\",\"message\":\"malformed request: not valid JSON at line 1 column "},
      {"empty strings", filled(R"({"op":"top","x":["")", ",\"\"", "]}", limit),
       "{\"kind\":\"error\",\"message\":\"malformed request: not valid JSON at line 1 column "},
      {"members", filled(R"({"op":"top")", ",\"a\":0", "}", limit),
       "{\"kind\":\"error\",\"message\":\"malformed request: not valid JSON at line 1 column "},
      {"one long question", filled(R"({"op":"ask","question":")", "a", "\"}", limit), ok_line("ask")},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.line.size(), limit) << c.what;
    RawClient client(server.path());
    const std::string sent = c.line + "\n";
    HeapPeak peak;
    client.send(sent);
    auto reply = client.line(std::chrono::seconds(60));
    ASSERT_TRUE(reply.has_value()) << c.what;
    EXPECT_TRUE(reply->starts_with(c.reply_start)) << c.what << ": " << *reply;
    // The line itself (its buffer may have grown to twice its size), what reading it holds, and
    // the request made of it.
    EXPECT_LE(peak.grown(), 6 * limit) << c.what << ": " << peak.grown() << " bytes for a line of " << limit;
    ::testing::Test::RecordProperty(std::string("held_bytes_") + c.what, std::to_string(peak.grown()));
  }
}

}  // namespace
}  // namespace vesk_test
