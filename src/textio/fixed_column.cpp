/*
 * Turns values into fixed-column text and back, field by field and record by record. For output,
 * append_record walks the layout, takes the next value for each value field and passes it to the
 * append functions, which the format functions wrap with a fresh string. For input, read_record
 * cuts the fields out of the record by a running column and stores what the parse functions return
 * through the targets. Field text that cannot be converted raises ConversionError; a layout whose
 * value fields do not match the number of values or targets raises std::logic_error.
 */
#include "textio/fixed_column.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace strandor::fixed {

namespace {

// A negative width counts as zero, since the cast to size_t would otherwise ask for an enormous
// string.
void append_asterisks(std::string& out, int w) { out.append(static_cast<std::size_t>(w < 0 ? 0 : w), '*'); }

// `text` right-justified in w columns, or w asterisks when it is wider.
void append_right_justified(std::string& out, std::string_view text, int w) {
  // Compared as int, so a negative w takes this branch too and the subtraction below cannot wrap.
  if (static_cast<int>(text.size()) > w) {
    append_asterisks(out, w);
    return;
  }
  out.append(static_cast<std::size_t>(w) - text.size(), ' ');
  out += text;
}

// Compares characters directly, so the locale plays no part and a negative char is simply not a
// digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Blanks inside a number vanish as well as those around it: "1 2" becomes "12".
std::string without_blanks(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field)
    if (c != ' ') out.push_back(c);
  return out;
}

// Decimal digits of n into the end of buf, at least `min_digits` of them
// (leading zeros); returns where they start.
char* digits_before(char* end, unsigned long long n, int min_digits) {
  // Fills backwards from the end, least significant digit first. The body runs at least once, so 0
  // gives "0"; 62 with min_digits 3 gives "062".
  char* p = end;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
    --min_digits;
  } while (n != 0 || min_digits > 0);
  return p;
}

// Each entry is exact in double. The index is the number of decimals, which append_real limits to
// 0 through 9 before it takes this path.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Fw.d of a value that single precision holds, |value| < 1e9, d <= 9, by
// integer arithmetic. Its binary value is m * 2^e with m < 2^24, so
// value * 10^d = m * 5^d * 2^(e+d) with m * 5^d < 2^45: the product is exact
// in double, and rounding it to an integer (to nearest, ties to even) is the
// rounding of the exact binary value to d decimals that the general path
// makes.
void append_real_exact(std::string& out, double value, int w, int d) {
  // With d = 2, 0.125 becomes 12.5, which the default rounding mode takes to the even 12, written
  // 0.12; 0.375 becomes 37.5, then 38, written 0.38.
  const double rounded = std::nearbyint(value * kPowersOfTen[d]);
  const auto n = static_cast<unsigned long long>(std::fabs(rounded));
  char buf[32];
  char* const end = buf + sizeof buf;
  char* p = end;
  if (d > 0) {
    // The remainder is padded to d digits, or 1.0625 with d = 3 (n = 1062) would lose the zero
    // after its point: the remainder 62 must read "062".
    p = digits_before(end, n % static_cast<unsigned long long>(kPowersOfTen[d]), d);
  }
  *--p = '.';
  p = digits_before(p, n / static_cast<unsigned long long>(kPowersOfTen[d]), 1);
  // A value that rounds to zero is written without a minus sign.
  if (n != 0 && rounded < 0) *--p = '-';
  append_right_justified(out, std::string_view(p, static_cast<std::size_t>(end - p)), w);
}

}  // namespace

void append_int(std::string& out, long long value, int w) {
  char buf[32];
  char* const end = buf + sizeof buf;
  // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude does
  // not fit the signed type.
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  char* p = digits_before(end, magnitude, 1);
  if (value < 0) *--p = '-';
  append_right_justified(out, std::string_view(p, static_cast<std::size_t>(end - p)), w);
}

void append_real(std::string& out, double value, int w, int d) {
  if (!std::isfinite(value)) {
    append_asterisks(out, w);
    return;
  }
  // The range test comes before the cast to float, so the cast cannot overflow. The comparison
  // admits values such as 0.5 or a widened float; the double 0.1 changes when narrowed and goes to
  // snprintf.
  if (d >= 0 && d <= 9 && std::fabs(value) < 1e9 && static_cast<double>(static_cast<float>(value)) == value) {
    append_real_exact(out, value, w, d);
    return;
  }
  // Room for a sign, the 309 integer digits of the largest double, the point, 200 decimals and the
  // terminating null.
  char buf[512];
  // The '#' flag keeps the decimal point when d is 0.
  std::snprintf(buf, sizeof buf, "%#.*f", d, value);
  std::string_view text = buf;
  if (!text.empty() && text[0] == '-') {
    bool all_zero = true;
    for (char c : text)
      if (is_digit(c) && c != '0') all_zero = false;
    // Dropped before the width is checked, so "-0.00" becomes "0.00" and still fits a field of 4
    // columns.
    if (all_zero) text.remove_prefix(1);
  }
  append_right_justified(out, text, w);
}

// Short values are padded on the left and long ones keep their first w characters: "CA" in 4
// columns gives two blanks and "CA", "ABCDE" in 3 gives "ABC". w must not be negative, as it is
// cast to an unsigned size.
void append_chars(std::string& out, std::string_view value, int w) {
  const std::size_t width = static_cast<std::size_t>(w);
  if (width >= value.size()) {
    out.append(width - value.size(), ' ');
    out += value;
  } else {
    out += value.substr(0, width);
  }
}

std::string format_int(long long value, int w) {
  std::string out;
  append_int(out, value, w);
  return out;
}

std::string format_real(double value, int w, int d) {
  std::string out;
  append_real(out, value, w, d);
  return out;
}

std::string format_chars(std::string_view value, int w) {
  std::string out;
  append_chars(out, value, w);
  return out;
}

int parse_int(std::string_view field) {
  const std::string s = without_blanks(field);
  if (s.empty()) return 0;
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  if (i == s.size()) throw ConversionError("sign without digits");
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) throw ConversionError("not an integer");
    v = v * 10 + (s[i] - '0');
    // Tested after each digit, so v stays far from overflowing long long. The limit is one above
    // the largest int to let the digits of -2147483648 through; the test after the sign is applied
    // refuses +2147483648.
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
      throw ConversionError("integer out of range");
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
    throw ConversionError("integer out of range");
  return static_cast<int>(v);
}

// Gathers the digits without their point and folds the point's position into the exponent, so
// strtof rounds only once. With d = 3, "1234" becomes "1234e-3", or 1.234; "1.5E2" has one
// fraction digit and becomes "15e1", or 150, whatever d is.
float parse_real(std::string_view field, int d) {
  const std::string s = without_blanks(field);
  if (s.empty()) return 0.0f;
  std::size_t i = 0;
  std::string sign;
  if (s[i] == '+' || s[i] == '-') {
    if (s[i] == '-') sign = "-";
    ++i;
  }
  std::string digits;  // all mantissa digits, point removed
  long long fraction_digits = 0;
  bool point = false;
  bool any_digit = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (is_digit(c)) {
      digits.push_back(c);
      any_digit = true;
      if (point) ++fraction_digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any_digit) throw ConversionError("no digits");
  long long exponent = 0;
  if (i < s.size()) {
    const char c = s[i];
    // The exponent letter may be left out when a sign stands in its place: "1.5+2" reads as 150.
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') ++i;
    else if (c != '+' && c != '-') throw ConversionError("bad character in real field");
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    if (i == s.size()) throw ConversionError("exponent without digits");
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) throw ConversionError("bad character in exponent");
      // Growth stops below ten million, so a long exponent cannot overflow; its remaining digits
      // are still checked.
      if (exponent < 1000000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  // Without a point the last d digits are the fraction.
  if (!point) fraction_digits = d;
  const long long scale = exponent - fraction_digits;
  const std::string decimal = sign + digits + "e" + std::to_string(scale);
  errno = 0;
  // The string holds no decimal point, so the locale's decimal mark cannot affect the result. Too
  // large a value comes back infinite and is refused below; one too small is accepted as strtof
  // returns it.
  const float value = std::strtof(decimal.c_str(), nullptr);
  if (std::isinf(value)) throw ConversionError("real value out of range");
  return value;
}

// A field wider than the variable gives its rightmost characters, a narrower one is padded on the
// right: "ABCD" into length 2 gives "CD", "AB" into length 4 gives "AB" and two blanks.
std::string parse_chars(std::string_view field, std::size_t len) {
  if (field.size() >= len) return std::string(field.substr(field.size() - len));
  return std::string(field) + std::string(len - field.size(), ' ');
}

// Appends as it goes, so when it throws, `out` keeps the fields already written.
void append_record(std::string& out, std::span<const Descriptor> layout, std::initializer_list<OutValue> values) {
  auto next = values.begin();
  auto take = [&]() -> const OutValue& {
    if (next == values.end()) throw std::logic_error("layout has more value fields than values");
    return *next++;
  };
  // Widening a float or an int to double is exact, so a real field prints the value it was given.
  auto as_double = [](const OutValue& v) -> double {
    if (auto f = std::get_if<float>(&v)) return static_cast<double>(*f);
    if (auto g = std::get_if<double>(&v)) return *g;
    if (auto n = std::get_if<int>(&v)) return static_cast<double>(*n);
    throw std::logic_error("real field given a character value");
  };
  for (const Descriptor& field : layout) {
    if (auto t = std::get_if<Text>(&field)) {
      out += t->text;
    } else if (auto x = std::get_if<Skip>(&field)) {
      out.append(static_cast<std::size_t>(x->n), ' ');
    } else if (auto a = std::get_if<Chars>(&field)) {
      const OutValue& v = take();
      // The value must hold exactly the type the field asks for; std::get throws
      // std::bad_variant_access otherwise. Only real fields accept several types.
      append_chars(out, std::get<std::string_view>(v), a->w);
    } else if (auto n = std::get_if<Int>(&field)) {
      append_int(out, std::get<int>(take()), n->w);
    } else if (auto r = std::get_if<Real>(&field)) {
      append_real(out, as_double(take()), r->w, r->d);
    }
  }
  if (next != values.end()) throw std::logic_error("more values than value fields in layout");
}

std::string write_record(std::span<const Descriptor> layout, std::initializer_list<OutValue> values) {
  std::string out;
  append_record(out, layout, values);
  return out;
}

// Targets are set in layout order, so when a later field fails to convert, the earlier ones
// already have their new values.
void read_record(std::span<const Descriptor> layout, std::string_view record,
                 std::initializer_list<InTarget> targets) {
  std::size_t column = 0;
  auto field_text = [&](int w) {
    const std::size_t width = static_cast<std::size_t>(w);
    std::string text;
    // The test guards substr, which throws for a start beyond the end. A field wholly past the end
    // stays blank, and a numeric one then reads as 0.
    if (column < record.size()) text = std::string(record.substr(column, width));
    text.resize(width, ' ');
    column += width;
    return text;
  };
  auto next = targets.begin();
  auto take = [&]() -> const InTarget& {
    if (next == targets.end()) throw std::logic_error("layout has more value fields than targets");
    return *next++;
  };
  for (const Descriptor& field : layout) {
    if (std::holds_alternative<Text>(field)) {
      throw std::logic_error("text descriptor in an input layout");
    } else if (auto x = std::get_if<Skip>(&field)) {
      column += static_cast<std::size_t>(x->n);
    } else if (auto a = std::get_if<Chars>(&field)) {
      // The target's size on entry is the variable's length, so the caller must size the string
      // before the call.
      std::string* target = std::get<std::string*>(take());
      *target = parse_chars(field_text(a->w), target->size());
    } else if (auto n = std::get_if<Int>(&field)) {
      *std::get<int*>(take()) = parse_int(field_text(n->w));
    } else if (auto r = std::get_if<Real>(&field)) {
      *std::get<float*>(take()) = parse_real(field_text(r->w), r->d);
    }
  }
  if (next != targets.end()) throw std::logic_error("more targets than value fields in layout");
}

}  // namespace strandor::fixed
