#pragma once
// A fake daemon answering each operation from a table the test fills and changes as it goes,
// with error replies for chosen operations and a gate that holds an operation's replies back.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_testing/fake_daemon.h"

namespace vesk_app_test {

namespace proto = vesk_server::proto;

class ScriptedDaemon {
 public:
  ScriptedDaemon()
      : daemon_(std::make_unique<vesk_testing::FakeDaemon>([this](const proto::Request& r) { return reply_to(r); })) {}
  ~ScriptedDaemon() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    released_.notify_all();
    daemon_.reset();
  }

  // Operations without an answer get "ok".
  void answer(const std::string& op, proto::Response reply) {
    std::lock_guard lock(mutex_);
    replies_.insert_or_assign(op, std::move(reply));
  }
  void fail(const std::string& op) { answer(op, proto::Response::error("refused")); }
  void hold(const std::string& op) {
    std::lock_guard lock(mutex_);
    held_.insert(op);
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
  proto::Response reply_to(const proto::Request& r) {
    const std::string op(r.wire_name());
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !held_.contains(op); });
    auto it = replies_.find(op);
    return it == replies_.end() ? proto::Response::ok() : it->second.clone();
  }

  mutable std::mutex mutex_;  // guards replies_ and held_: the daemon's thread reads, the test writes
  std::condition_variable released_;
  std::map<std::string, proto::Response> replies_;
  std::set<std::string> held_;
  std::unique_ptr<vesk_testing::FakeDaemon> daemon_;
};

}  // namespace vesk_app_test
