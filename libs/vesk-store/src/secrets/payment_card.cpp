#include "secrets/text_scan.h"
#include "vesk_store/secrets.h"

#include <array>
#include <cstddef>

namespace vesk_store::secrets {
namespace {

constexpr std::size_t kMinCardDigits = 13;
constexpr std::size_t kMaxCardDigits = 19;

// A run of digits; only the first 19 are kept, since a longer run can never be a card number.
class DigitRun {
 public:
  void push(char digit) noexcept {
    if (count_ < kMaxCardDigits) digits_[count_] = static_cast<unsigned char>(digit - '0');
    ++count_;
  }
  bool empty() const noexcept { return count_ == 0; }
  void clear() noexcept { count_ = 0; }

  bool is_card_number() const noexcept {
    if (count_ < kMinCardDigits || count_ > kMaxCardDigits) return false;
    unsigned sum = 0;
    bool doubled = false;  // the rightmost digit is not doubled
    for (std::size_t i = count_; i-- > 0;) {
      unsigned d = digits_[i];
      if (doubled) {
        d *= 2;
        if (d > 9) d -= 9;
      }
      sum += d;
      doubled = !doubled;
    }
    return sum % 10 == 0;
  }

 private:
  std::array<unsigned char, kMaxCardDigits> digits_{};
  std::size_t count_ = 0;
};

}  // namespace

bool payment_card_in_line(std::string_view text) {
  DigitRun run;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (scan::is_digit(c)) {
      run.push(c);
      continue;
    }
    if (c == ' ' || c == '-') {
      // Single separators between digit groups keep the run going.
      if (run.empty() || (i + 1 < text.size() && scan::is_digit(text[i + 1]))) continue;
    }
    if (run.is_card_number()) return true;
    run.clear();
  }
  return run.is_card_number();
}

}  // namespace vesk_store::secrets
