// Text that holds a secret: its bytes are overwritten when it is dropped or moved from.
#pragma once

#include <string.h>

#include <string>
#include <string_view>
#include <utility>

namespace vesk_daemon::cli::operator_proxy {

// Overwrites the whole buffer of text (also bytes past its end that a shorter value left there)
// and empties it.
inline void wipe_text(std::string& text) noexcept {
  ::explicit_bzero(text.data(), text.capacity());
  text.clear();
}

class SecretText {
 public:
  SecretText() = default;
  // Takes the text and wipes what a move leaves in the source (a short text is copied, not moved).
  explicit SecretText(std::string&& text) noexcept : text_(std::move(text)) { wipe_text(text); }
  SecretText(SecretText&& other) noexcept : SecretText(std::move(other.text_)) {}
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      wipe_text(text_);
      text_ = std::move(other.text_);
      wipe_text(other.text_);
    }
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { wipe_text(text_); }

  std::string_view view() const noexcept { return text_; }

 private:
  std::string text_;
};

}  // namespace vesk_daemon::cli::operator_proxy
