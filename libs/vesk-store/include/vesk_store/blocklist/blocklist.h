#pragma once
// The enabled privacy rules compiled for deciding. A value: once built it never changes, so one
// can be shared between threads (by shared_ptr) and swapped whole when the rules change.

#include <cstdint>
#include <vector>

#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/blocklist/rule.h"
#include "vesk_store/blocklist/subject.h"

namespace vesk_store::blocklist {

class Blocklist {
 public:
  // No rules: every subject without a secure field, private browsing or unidentified application
  // is allowed.
  Blocklist() = default;
  // The rules in the order they are to be tried (the loading order: ascending row id).
  explicit Blocklist(std::vector<Rule> rules);

  const std::vector<Rule>& rules() const noexcept { return rules_; }

  // Some rule of that kind blocks.
  bool blocks_url() const noexcept { return blocks_url_; }
  bool blocks_title() const noexcept { return blocks_title_; }
  bool blocks_app_name() const noexcept { return blocks_app_name_; }
  // Some rule of that kind exists, block or allow.
  bool has_url_rules() const noexcept { return has_url_rules_; }
  bool has_title_rules() const noexcept { return has_title_rules_; }
  bool has_app_name_rules() const noexcept { return has_app_name_rules_; }

  // The subject's inputs as the rules of this list compare them.
  Folded fold(const Subject& subject) const;

  // The index of the vesk_store::archive::SkipReason that keeps the subject out, or
  // archive::skip_allowed (255). Only blocklist_app, blocklist_title, blocklist_url, secure_field,
  // private_browsing and policy_unavailable are given. Never fails; allocates only folded texts.
  std::uint8_t decide(const Subject& subject) const;

 private:
  std::vector<Rule> rules_;
  bool blocks_url_ = false;
  bool blocks_title_ = false;
  bool blocks_app_name_ = false;
  bool has_url_rules_ = false;
  bool has_title_rules_ = false;
  bool has_app_name_rules_ = false;
};

}  // namespace vesk_store::blocklist
