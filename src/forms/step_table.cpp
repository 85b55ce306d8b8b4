/*
 * Reads a user's step table row by row, stopping at the first row it refuses, and answers lookups
 * for any two bases. A row is stored only under its own letters, after a check against earlier
 * rows for the same step or its complement; the complement is derived when step() is called. A
 * table that lacks some steps is still accepted, and the gap shows as an empty result from step().
 */
#include "forms/step_table.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "forms/errors.hpp"
#include "textio/table_fields.hpp"

namespace strandor::forms {

namespace {

using table_fields::fields_of;
using table_fields::quoted;

constexpr std::array<const char*, 6> kFields = {"shift", "slide", "rise", "tilt", "roll", "twist"};
constexpr char kLetters[4] = {'A', 'C', 'G', 'T'};
constexpr int kComplement[4] = {3, 2, 1, 0};

// Both letters must be bases, since the -1 for any other character would give a wrong index.
int index_of(char first, char second) { return base_index(first) * 4 + base_index(second); }
// Complements both letters and exchanges them. AC is index 1, with letters 0 and 1; their
// complements 3 and 2 in the other order give 2 * 4 + 3 = 11, which is GT.
int complement_index(int index) { return kComplement[index % 4] * 4 + kComplement[index / 4]; }
std::string letters(int index) { return {kLetters[index / 4], kLetters[index % 4]}; }

// A decimal number as written: an optional sign, digits with at most one
// point (at least one digit), an optional exponent. No hexadecimal, no
// infinity, no NaN.
std::optional<double> number(std::string_view field) {
  std::size_t k = 0;
  if (k < field.size() && (field[k] == '+' || field[k] == '-')) ++k;
  const std::size_t body = k;
  int digits = 0, points = 0;
  for (; k < field.size() && (std::isdigit(static_cast<unsigned char>(field[k])) || field[k] == '.'); ++k)
    (field[k] == '.' ? points : digits) += 1;
  // Refuses fields such as "+" or ".", which have no digit.
  if (digits == 0 || points > 1) return std::nullopt;
  if (k < field.size() && (field[k] == 'e' || field[k] == 'E')) {
    ++k;
    if (k < field.size() && (field[k] == '+' || field[k] == '-')) ++k;
    const std::size_t exponent = k;
    while (k < field.size() && std::isdigit(static_cast<unsigned char>(field[k]))) ++k;
    if (k == exponent) return std::nullopt;
  }
  if (k != field.size()) return std::nullopt;
  // from_chars does not accept a leading '+', so the sign is left out here and applied by hand at
  // the end.
  std::string_view text = field.substr(body);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return field[0] == '-' ? -value : value;
}

std::string shown(const Six& p) {
  std::string out;
  char text[64];
  for (double v : p) {
    // A zero is printed as plain 0, because from_other_strand turns a zero shift or tilt into -0,
    // which %g would show with its sign.
    std::snprintf(text, sizeof text, "%s%g", out.empty() ? "" : " ", v == 0.0 ? 0.0 : v);
    out += text;
  }
  return out;
}

}  // namespace

Six from_other_strand(const Six& step) {
  Six out = step;
  out[0] = -out[0];
  out[3] = -out[3];
  return out;
}

std::string complement_step(char first, char second) { return letters(complement_index(index_of(first, second))); }

StepTable StepTable::of(const Form& form) {
  StepTable out;
  // Uses the same layout as index_of: first letter times four plus the second.
  for (int k = 0; k < 16; ++k) out.given_[k] = form.numbers->steps[k / 4][k % 4];
  out.form_ = form.name;
  return out;
}

std::optional<Six> StepTable::step(char first, char second) const {
  if (base_index(first) < 0 || base_index(second) < 0) return std::nullopt;
  const int k = index_of(first, second);
  // The given row has to be tried first. A self-complementary step such as AT is its own
  // complement, and the next branch would flip its shift and tilt.
  if (given_[k]) return given_[k];
  if (given_[complement_index(k)]) return from_other_strand(*given_[complement_index(k)]);
  return std::nullopt;
}

std::string StepTable::source(char first, char second) const {
  if (!form_.empty()) return "the form " + form_;
  const int k = index_of(first, second);
  // Meaningful only for a step that step() finds; with neither row given, the line would read as
  // 0.
  const int at = given_[k] ? line_[k] : line_[complement_index(k)];
  return file_ + ", line " + std::to_string(at);
}

StepTable read_step_table(std::string_view text, const std::string& file) {
  StepTable table;
  table.file_ = file;
  // Always throws, so the code after each check can rely on what was checked.
  auto refuse = [&](int line, const std::string& field, const std::string& what) {
    throw StepTableError(file, line, field, what);
  };
  int line = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view current = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so that messages give the line number in
    // the file.
    ++line;
    const std::vector<std::string_view> fields = fields_of(current);
    if (fields.empty()) continue;
    const std::string_view name = fields[0];
    if (name.size() != 2 || base_index(name[0]) < 0 || base_index(name[1]) < 0)
      refuse(line, "field 1 (step)", quoted(name) + " is not a step of two bases (A C G T U: AA, AC, ...)");
    Six step{};
    // Stops at six numbers to stay inside step and kFields. The count is checked afterwards, so a
    // malformed number is reported ahead of a wrong number of fields.
    for (std::size_t k = 1; k < fields.size() && k <= 6; ++k) {
      const auto value = number(fields[k]);
      if (!value)
        refuse(line, "field " + std::to_string(k + 1) + " (" + kFields[k - 1] + ")",
               quoted(fields[k]) + " is not a number");
      step[k - 1] = *value;
    }
    if (fields.size() != 7)
      refuse(line, "row",
             std::to_string(fields.size() - 1) + " numbers after the step, 6 expected (shift slide rise tilt roll twist)");
    // Tilt and roll act as two components of one bend: 108 and 144 combine to 180 and are refused,
    // though each alone would pass.
    const double bend = std::hypot(step[3], step[4]);
    if (bend >= 180.0) {
      char degrees[64];
      std::snprintf(degrees, sizeof degrees, "%.4f", bend);
      refuse(line, "fields 5-6 (tilt and roll)",
             std::string("they bend the step by ") + degrees +
                 " degrees; at 180 the two pairs' normals are antiparallel and the twist has no meaning");
    }
    const int k = index_of(name[0], name[1]);
    const int c = complement_index(k);
    // For a self-complementary step k and c are equal, so the row is compared as given and never
    // flipped.
    for (int other : {k, c}) {
      if (!table.given_[other]) continue;
      const Six expected = other == k ? *table.given_[other] : from_other_strand(*table.given_[other]);
      // The comparison is exact, with no tolerance: after an AC row with shift 0.09, a GT row must
      // give -0.09.
      if (expected != step)
        refuse(line, "field 1 (step)",
               letters(k) + (other == k ? " is given again" : " is the step " + letters(other) + " of line " +
                                                                  std::to_string(table.line_[other]) +
                                                                  " read from strand II") +
                   ", with other values: " + shown(step) + " here, " + shown(expected) +
                   (other == k ? " on line " + std::to_string(table.line_[other]) : " from that line"));
    }
    // A repeated row that agrees leaves the first one's line in place. A row that agrees with its
    // complement is stored as well, so source() then names its own line.
    if (!table.given_[k]) {
      table.given_[k] = step;
      table.line_[k] = line;
    }
  }
  return table;
}

}  // namespace strandor::forms
