#pragma once
// An accessibility tree that a test builds by hand. Not synchronised: one test thread at a time.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_platform/accessibility.h"

namespace vesk_platform::accessibility {

class FakeElement final : public Element {
 public:
  // An attribute with a value.
  FakeElement& set(const std::string& name, Value value) {
    replies_[name] = Reply{AttributeReply{kSuccess, std::move(value)}, false};
    return *this;
  }
  // An attribute that exists without a value.
  FakeElement& set_empty(const std::string& name) {
    replies_[name] = Reply{AttributeReply{kSuccess, std::nullopt}, false};
    return *this;
  }
  FakeElement& set_status(const std::string& name, int status) {
    replies_[name] = Reply{AttributeReply{status, std::nullopt}, false};
    return *this;
  }
  FakeElement& set_raises(const std::string& name) {
    replies_[name] = Reply{{}, true};
    return *this;
  }
  FakeElement& set_names(std::vector<Value> names, int status = kSuccess) {
    names_ = NamesReply{status, std::move(names)};
    return *this;
  }
  FakeElement& set_names_raise() {
    names_raise_ = true;
    return *this;
  }
  FakeElement& set_timeout_raises() {
    timeout_raises_ = true;
    return *this;
  }

  // Attributes not set answer as unsupported.
  Guarded<AttributeReply> copy_attribute_value(std::string_view name) const override {
    reads_.emplace_back(name);
    const auto it = replies_.find(std::string(name));
    if (it == replies_.end()) return AttributeReply{kErrorAttributeUnsupported, std::nullopt};
    if (it->second.raises) return std::unexpected(Raised{});
    return it->second.reply;
  }
  Guarded<NamesReply> copy_attribute_names() const override {
    if (names_raise_) return std::unexpected(Raised{});
    return names_;
  }
  Guarded<int> set_messaging_timeout(float seconds) const override {
    timeout_ = seconds;
    if (timeout_raises_) return std::unexpected(Raised{});
    return kSuccess;
  }

  const std::vector<std::string>& reads() const { return reads_; }
  std::optional<float> timeout() const { return timeout_; }

 private:
  struct Reply {
    AttributeReply reply;
    bool raises = false;
  };
  std::map<std::string, Reply, std::less<>> replies_;
  NamesReply names_;
  bool names_raise_ = false;
  bool timeout_raises_ = false;
  mutable std::vector<std::string> reads_;
  mutable std::optional<float> timeout_;
};

inline std::shared_ptr<FakeElement> fake_element() { return std::make_shared<FakeElement>(); }

class FakeAccessibility final : public Accessibility {
 public:
  bool trusted = true;
  bool trust_raises = false;
  std::shared_ptr<FakeElement> system_wide = fake_element();  // null: no element
  bool system_wide_raises = false;
  std::map<pid_t, std::shared_ptr<FakeElement>> apps;  // a missing process has no element
  bool app_raises = false;

  // Calls that create an element, i.e. reach the tree.
  int tree_calls = 0;

  Guarded<bool> is_process_trusted() override {
    if (trust_raises) return std::unexpected(Raised{});
    return trusted;
  }
  Guarded<ElementRef> create_system_wide() override {
    ++tree_calls;
    if (system_wide_raises) return std::unexpected(Raised{});
    return ElementRef(system_wide);
  }
  Guarded<ElementRef> create_application(pid_t pid) override {
    ++tree_calls;
    if (app_raises) return std::unexpected(Raised{});
    const auto it = apps.find(pid);
    if (it == apps.end()) return ElementRef{};
    return ElementRef(it->second);
  }
};

}  // namespace vesk_platform::accessibility
