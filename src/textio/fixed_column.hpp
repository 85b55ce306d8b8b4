// Fixed-column records: a record's columns are described by a layout, a list
// of field descriptors in the notation users of the files know:
//
//   "text"  literal characters (output only)
//   nX      n columns skipped on input, n blanks on output
//   Aw      character field of w columns
//   Iw      decimal integer field of w columns
//   Fw.d    fixed-point real field of w columns with d digits after the point
//
// A layout is written once and serves both directions where both exist.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "textio/error.hpp"
#include <variant>

namespace strandor::fixed {

struct Text {
  std::string_view text;
};
struct Skip {
  int n;
};
struct Chars {
  int w;
};
struct Int {
  int w;
};
struct Real {
  int w;
  int d;
};

using Descriptor = std::variant<Text, Skip, Chars, Int, Real>;

template <std::size_t N>
struct Layout {
  std::array<Descriptor, N> fields;
  template <class... D>
  constexpr Layout(D... d) : fields{Descriptor{d}...} {}  // NOLINT: a layout is its descriptors
  constexpr std::span<const Descriptor> view() const { return fields; }
};
template <class... D>
Layout(D...) -> Layout<sizeof...(D)>;

// A value given to an output field, in layout order.
using OutValue = std::variant<std::string_view, int, float, double>;

// Where an input field's value goes. A character variable is a string whose
// size is the variable's fixed length.
using InTarget = std::variant<std::string*, int*, float*>;

// A numeric input field that its grammar does not allow.
class ConversionError : public Error {
 public:
  using Error::Error;
};

// Field formatters (output). Overflow gives w asterisks; a value that rounds
// to zero carries no minus sign; a half-way value rounds as its exact binary
// value does.
std::string format_int(long long value, int w);
std::string format_real(double value, int w, int d);
std::string format_chars(std::string_view value, int w);
// The same, appended to `out`.
void append_int(std::string& out, long long value, int w);
void append_real(std::string& out, double value, int w, int d);
void append_chars(std::string& out, std::string_view value, int w);

// Field parsers (input). Blanks anywhere in a numeric field are ignored; an
// all-blank field is 0.
int parse_int(std::string_view field);
float parse_real(std::string_view field, int d);
// Aw into a variable of length len.
std::string parse_chars(std::string_view field, std::size_t len);

// One output record (without its line feed).
std::string write_record(std::span<const Descriptor> layout, std::initializer_list<OutValue> values);
// The same, appended to `out`.
void append_record(std::string& out, std::span<const Descriptor> layout, std::initializer_list<OutValue> values);

// One input record: a shorter record reads as if padded with blanks, columns
// beyond the layout are ignored.
void read_record(std::span<const Descriptor> layout, std::string_view record,
                 std::initializer_list<InTarget> targets);

}  // namespace strandor::fixed
