// The daemon's error value: its text and the chain of causes beneath it.
#include "vesk_daemon/error.h"

namespace vesk_daemon {

Error::Error(std::string text) : text_(std::move(text)) {}

Error::Error(const char* text) : text_(text) {}

Error::Error(std::string text, Error cause)
    : text_(std::move(text)), cause_(std::make_shared<const Error>(std::move(cause))) {}

Error::Error(const vesk_store::Error& e) : text_(e.message()) {
  if (auto source = e.source()) cause_ = std::make_shared<const Error>(std::move(*source));
}

Error::Error(const vesk_base::IoError& e) : text_(e.text()) {}

Error Error::context(std::string text) const& { return Error(std::move(text), *this); }

}  // namespace vesk_daemon
