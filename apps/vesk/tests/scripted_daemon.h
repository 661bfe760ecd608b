#pragma once
// A fake daemon answering each operation from a table the test fills and changes as it goes,
// with error replies for chosen operations and a gate that holds an operation's replies back.

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_testing/fake_daemon.h"

namespace vesk_app_test {

namespace proto = vesk_server::proto;

class ScriptedDaemon {
 public:
  // Operations without an answer get `unscripted`.
  explicit ScriptedDaemon(proto::Response unscripted = proto::Response::ok())
      : table_(std::make_shared<Table>(std::move(unscripted))),
        daemon_(std::make_unique<vesk_testing::FakeDaemon>(
            [table = table_](const proto::Request& r) { return table->reply_to(r); })) {}
  ~ScriptedDaemon() {
    {
      std::lock_guard lock(table_->mutex);
      table_->held.clear();
    }
    table_->released.notify_all();
    daemon_.reset();
  }

  void answer(const std::string& op, proto::Response reply) {
    std::lock_guard lock(table_->mutex);
    table_->replies.insert_or_assign(op, std::move(reply));
  }
  // A reply for the next request of the operation only; such replies are used in order.
  void answer_next(const std::string& op, proto::Response reply) {
    std::lock_guard lock(table_->mutex);
    table_->next[op].push_back(std::move(reply));
  }
  void fail(const std::string& op) { answer(op, proto::Response::error("refused")); }
  // Replies as JSON texts ("" for an error reply), one request each, the last one repeated.
  void on(const std::string& op, const std::vector<std::string>& texts) {
    std::lock_guard lock(table_->mutex);
    table_->next.erase(op);
    table_->replies.erase(op);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      proto::Response reply = from_text(texts[i]);
      if (i + 1 < texts.size()) {
        table_->next[op].push_back(std::move(reply));
      } else {
        table_->replies.insert_or_assign(op, std::move(reply));
      }
    }
  }
  void on(const std::string& op, const std::string& text) { on(op, std::vector<std::string>{text}); }
  // Requests of the operation wait until released: one at a time, or all from then on.
  void hold(const std::string& op) {
    std::lock_guard lock(table_->mutex);
    table_->held[op] = 0;
  }
  void release_one(const std::string& op) {
    {
      std::lock_guard lock(table_->mutex);
      if (auto it = table_->held.find(op); it != table_->held.end()) ++it->second;
    }
    table_->released.notify_all();
  }
  void release(const std::string& op) {
    {
      std::lock_guard lock(table_->mutex);
      table_->held.erase(op);
    }
    table_->released.notify_all();
  }

  std::vector<std::string> requests() const { return daemon_->requests(); }
  // The lines of one operation, in arrival order.
  std::vector<std::string> requests_of(std::string_view op) const {
    const std::string prefix = "{\"op\":\"" + std::string(op) + "\"";
    std::vector<std::string> out;
    for (const std::string& line : daemon_->requests())
      if (line.starts_with(prefix) && (line.size() == prefix.size() || line[prefix.size()] == ',' || line[prefix.size()] == '}'))
        out.push_back(line);
    return out;
  }

 private:
  // The answers, shared with the daemon's connection threads: a request still being answered
  // when the test drops this object keeps them alive.
  struct Table {
    explicit Table(proto::Response u) : unscripted(std::move(u)) {}
    proto::Response reply_to(const proto::Request& r) {
      const std::string op(r.wire_name());
      std::unique_lock lock(mutex);
      released.wait(lock, [&] {
        auto it = held.find(op);
        return it == held.end() || it->second > 0;
      });
      if (auto it = held.find(op); it != held.end()) --it->second;
      if (auto queued = next.find(op); queued != next.end() && !queued->second.empty()) {
        proto::Response reply = std::move(queued->second.front());
        queued->second.pop_front();
        return reply;
      }
      auto it = replies.find(op);
      return it == replies.end() ? unscripted.clone() : it->second.clone();
    }

    std::mutex mutex;  // guards replies, next and held: the daemon's threads read, the test writes
    std::condition_variable released;
    std::map<std::string, proto::Response> replies;
    std::map<std::string, std::deque<proto::Response>> next;
    std::map<std::string, int> held;  // operation -> requests released to go ahead
    const proto::Response unscripted;
  };

  static proto::Response from_text(const std::string& text) {
    if (text.empty()) return proto::Response::error("no");
    auto reply = proto::Response::deserialize(text);
    return reply ? std::move(*reply) : proto::Response::error("unreadable script reply");
  }

  std::shared_ptr<Table> table_;
  std::unique_ptr<vesk_testing::FakeDaemon> daemon_;
};

}  // namespace vesk_app_test
