// Fixed-length, blank-padded text values (atom names, residue names, labels).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace strandor {

template <std::size_t N>
struct FixedText {
  std::array<char, N> c{};

  FixedText() { c.fill(' '); }
  // The text cut or blank-padded to N characters.
  static FixedText of(std::string_view text) {
    FixedText t;
    for (std::size_t i = 0; i < N && i < text.size(); ++i) t.c[i] = text[i];
    return t;
  }
  std::string_view view() const { return std::string_view(c.data(), N); }
  // The text without its trailing blanks.
  std::string_view trimmed() const {
    std::size_t n = N;
    while (n > 0 && c[n - 1] == ' ') --n;
    return std::string_view(c.data(), n);
  }
  char operator[](std::size_t i) const { return c[i]; }
  bool operator==(const FixedText&) const = default;
};

}  // namespace strandor
