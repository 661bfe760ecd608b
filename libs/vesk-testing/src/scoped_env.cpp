// One environment variable set or unset for a scope.
#include "vesk_testing/scoped_env.h"

#include <stdlib.h>

#include <utility>

namespace vesk_testing {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string_view> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) earlier_ = old;
  if (value) ::setenv(name_.c_str(), std::string(*value).c_str(), 1);
  else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (earlier_) ::setenv(name_.c_str(), earlier_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

}  // namespace vesk_testing
