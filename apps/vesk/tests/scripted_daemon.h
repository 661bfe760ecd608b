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
      : unscripted_(std::move(unscripted)),
        daemon_(std::make_unique<vesk_testing::FakeDaemon>([this](const proto::Request& r) { return reply_to(r); })) {}
  ~ScriptedDaemon() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    released_.notify_all();
    daemon_.reset();
  }

  void answer(const std::string& op, proto::Response reply) {
    std::lock_guard lock(mutex_);
    replies_.insert_or_assign(op, std::move(reply));
  }
  // A reply for the next request of the operation only; such replies are used in order.
  void answer_next(const std::string& op, proto::Response reply) {
    std::lock_guard lock(mutex_);
    next_[op].push_back(std::move(reply));
  }
  void fail(const std::string& op) { answer(op, proto::Response::error("refused")); }
  // Replies as JSON texts ("" for an error reply), one request each, the last one repeated.
  void on(const std::string& op, const std::vector<std::string>& texts) {
    std::lock_guard lock(mutex_);
    next_.erase(op);
    replies_.erase(op);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      proto::Response reply = from_text(texts[i]);
      if (i + 1 < texts.size()) {
        next_[op].push_back(std::move(reply));
      } else {
        replies_.insert_or_assign(op, std::move(reply));
      }
    }
  }
  void on(const std::string& op, const std::string& text) { on(op, std::vector<std::string>{text}); }
  // Requests of the operation wait until released: one at a time, or all from then on.
  void hold(const std::string& op) {
    std::lock_guard lock(mutex_);
    held_[op] = 0;
  }
  void release_one(const std::string& op) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = held_.find(op); it != held_.end()) ++it->second;
    }
    released_.notify_all();
  }
  void release(const std::string& op) {
    {
      std::lock_guard lock(mutex_);
      held_.erase(op);
    }
    released_.notify_all();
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
  static proto::Response from_text(const std::string& text) {
    if (text.empty()) return proto::Response::error("no");
    auto reply = proto::Response::deserialize(text);
    return reply ? std::move(*reply) : proto::Response::error("unreadable script reply");
  }

  proto::Response reply_to(const proto::Request& r) {
    const std::string op(r.wire_name());
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] {
      auto held = held_.find(op);
      return held == held_.end() || held->second > 0;
    });
    if (auto held = held_.find(op); held != held_.end()) --held->second;
    if (auto queued = next_.find(op); queued != next_.end() && !queued->second.empty()) {
      proto::Response reply = std::move(queued->second.front());
      queued->second.pop_front();
      return reply;
    }
    auto it = replies_.find(op);
    return it == replies_.end() ? unscripted_.clone() : it->second.clone();
  }

  mutable std::mutex mutex_;  // guards replies_, next_ and held_: the daemon's thread reads, the test writes
  std::condition_variable released_;
  std::map<std::string, proto::Response> replies_;
  std::map<std::string, std::deque<proto::Response>> next_;
  std::map<std::string, int> held_;  // operation -> requests released to go ahead
  const proto::Response unscripted_;
  std::unique_ptr<vesk_testing::FakeDaemon> daemon_;
};

}  // namespace vesk_app_test
