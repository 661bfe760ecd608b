#pragma once
// The shortest decimal digits of a finite double that read back to the same value.

#include <string>

namespace vesk_server::proto {

struct Digits {
  bool negative = false;
  std::string digits;  // d1 d2 ... dn, no trailing zeros ("0" for zero)
  int exponent = 0;    // value = d1.d2...dn times ten to the exponent
};

Digits shortest_digits(double value);

}  // namespace vesk_server::proto
