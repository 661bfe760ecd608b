#pragma once
// Sets or unsets one environment variable for a scope and puts the earlier value back.

#include <optional>
#include <string>
#include <string_view>

namespace vesk_testing {

class ScopedEnv {
 public:
  // value none unsets the variable for the scope.
  ScopedEnv(std::string name, std::optional<std::string_view> value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> earlier_;
};

}  // namespace vesk_testing
