#include "textio/fixed_column.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace strandor::fixed {

namespace {

std::string asterisks(int w) { return std::string(static_cast<std::size_t>(w < 0 ? 0 : w), '*'); }

std::string right_justify(const std::string& text, int w) {
  if (static_cast<int>(text.size()) > w) return asterisks(w);
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string without_blanks(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field)
    if (c != ' ') out.push_back(c);
  return out;
}

}  // namespace

std::string format_int(long long value, int w) {
  return right_justify(std::to_string(value), w);
}

std::string format_real(double value, int w, int d) {
  if (!std::isfinite(value)) return asterisks(w);
  char buf[512];
  // The '#' flag keeps the decimal point when d is 0.
  std::snprintf(buf, sizeof buf, "%#.*f", d, value);
  std::string text = buf;
  if (!text.empty() && text[0] == '-') {
    bool all_zero = true;
    for (char c : text)
      if (is_digit(c) && c != '0') all_zero = false;
    if (all_zero) text.erase(0, 1);
  }
  return right_justify(text, w);
}

std::string format_chars(std::string_view value, int w) {
  const std::size_t width = static_cast<std::size_t>(w);
  if (width >= value.size()) return std::string(width - value.size(), ' ') + std::string(value);
  return std::string(value.substr(0, width));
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
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
      throw ConversionError("integer out of range");
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
    throw ConversionError("integer out of range");
  return static_cast<int>(v);
}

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
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') ++i;
    else if (c != '+' && c != '-') throw ConversionError("bad character in real field");
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    if (i == s.size()) throw ConversionError("exponent without digits");
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) throw ConversionError("bad character in exponent");
      if (exponent < 1000000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  // Without a point the last d digits are the fraction.
  if (!point) fraction_digits = d;
  const long long scale = exponent - fraction_digits;
  const std::string decimal = sign + digits + "e" + std::to_string(scale);
  errno = 0;
  const float value = std::strtof(decimal.c_str(), nullptr);
  if (std::isinf(value)) throw ConversionError("real value out of range");
  return value;
}

std::string parse_chars(std::string_view field, std::size_t len) {
  if (field.size() >= len) return std::string(field.substr(field.size() - len));
  return std::string(field) + std::string(len - field.size(), ' ');
}

std::string write_record(std::span<const Descriptor> layout, std::initializer_list<OutValue> values) {
  std::string out;
  auto next = values.begin();
  auto take = [&]() -> const OutValue& {
    if (next == values.end()) throw std::logic_error("layout has more value fields than values");
    return *next++;
  };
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
      out += format_chars(std::get<std::string_view>(v), a->w);
    } else if (auto n = std::get_if<Int>(&field)) {
      out += format_int(std::get<int>(take()), n->w);
    } else if (auto r = std::get_if<Real>(&field)) {
      out += format_real(as_double(take()), r->w, r->d);
    }
  }
  if (next != values.end()) throw std::logic_error("more values than value fields in layout");
  return out;
}

void read_record(std::span<const Descriptor> layout, std::string_view record,
                 std::initializer_list<InTarget> targets) {
  std::size_t column = 0;
  auto field_text = [&](int w) {
    const std::size_t width = static_cast<std::size_t>(w);
    std::string text;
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
