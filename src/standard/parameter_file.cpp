/*
 * Turns parameter-file text into a table and a table back into text. Reading walks the lines
 * through four states, pair count, kind, title and rows, and a line that does not fit its state
 * ends the read with an exception naming line and field. The kind has to be known before the rows,
 * because it decides how their last six columns are named and checked. Writing pads numbers to a
 * fixed width while reading splits on separators, so two written numbers must not touch.
 */
#include "standard/parameter_file.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "standard/errors.hpp"
#include "standard/standard_bases.hpp"
#include "textio/table_fields.hpp"

namespace strandor::standard {

namespace {

using table_fields::fields_of;
using table_fields::quoted;
using table_fields::separator;

// These names appear in error messages; their order must match the order of the numbers in Six,
// since both are indexed by the same column.
constexpr std::array<const char*, 6> kPairFields = {"shear", "stretch", "stagger", "buckle", "propeller", "opening"};
constexpr std::array<const char*, 6> kStepFields = {"shift", "slide", "rise", "tilt", "roll", "twist"};
constexpr std::array<const char*, 6> kHelicalFields = {"x-displacement", "y-displacement", "helical rise",
                                                       "inclination",    "tip",            "helical twist"};

// A blank line is no comment line and reaches the state switch, where the count and kind states
// refuse it, the title state takes it as the title and the row state skips it.
bool comment_line(std::string_view line) {
  for (char c : line) {
    if (c == '#') return true;
    if (!separator(c)) return false;
  }
  return false;
}

// The integer a field starts with (line 1 may read "12base-pairs").
std::optional<long> leading_integer(std::string_view field) {
  long value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // Trailing text is accepted, so "12base-pairs" gives 12, but a field without leading digits or a
  // number too large for long gives nothing.
  if (error != std::errc() || end == field.data()) return std::nullopt;
  return value;
}

std::optional<double> number(std::string_view field) {
  // from_chars does not accept a leading plus, so "+1.5" is read as "1.5". "+-1" and "++1" keep
  // their plus and are therefore refused.
  if (field.size() > 1 && field.front() == '+' && field[1] != '-' && field[1] != '+') field.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The whole field must be consumed, so "1.5x" is no number. from_chars also reads "inf" and
  // "nan", which the finiteness test rejects.
  if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Holds the file name by reference for the error messages, so a Reader must not outlive that
// string.
struct Reader {
  const std::string& file;

  [[noreturn]] void refuse(int line, const std::string& field, const std::string& what) const {
    throw ParameterFileError(file, line, field, what);
  }

  // The text must hold at least one field, because the first is taken unchecked; the caller skips
  // blank lines for this reason.
  ParameterRow row(std::string_view text, int line, ParameterKind kind, bool first) const {
    const std::vector<std::string_view> fields = fields_of(text);
    const std::string_view name = fields.front();
    if (name.size() == 1) refuse(line, "pair name", quoted(name) + ": rows of a single strand are not read; a pair name has 3 characters");
    if (name.size() != 3) refuse(line, "pair name", quoted(name) + " is not a pair name of 3 characters (C-G, A+A)");
    // Only the two base letters are checked. The middle character may be anything, and whatever is
    // not '+' makes a '-' pair.
    for (int k : {0, 2})
      if (!standard_base(name[k]))
        refuse(line, "pair name", quoted(name) + ": '" + std::string(1, name[k]) +
                                      "' is no standard base (A C G T U I P; lower case for a modified base)");
    const auto& step_fields = kind == ParameterKind::kStep ? kStepFields : kHelicalFields;
    ParameterRow out;
    out.line = line;
    out.base1 = name[0];
    out.base2 = name[2];
    out.same_way = name[1] == '+';
    // Fields 1 to 6 fill the pair columns and 7 to 12 the step columns: field 9 goes to step[2],
    // "rise" or "helical rise". The bound of 12 keeps a longer row from writing past the arrays
    // before the field count is checked below.
    for (std::size_t k = 1; k < fields.size() && k <= 12; ++k) {
      const std::string field = k <= 6 ? kPairFields[k - 1] : step_fields[k - 7];
      const auto value = number(fields[k]);
      if (!value) refuse(line, field, quoted(fields[k]) + " is not a number");
      (k <= 6 ? out.pair[k - 1] : out.step[k - 7]) = *value;
    }
    if (fields.size() != 13)
      refuse(line, "row", std::to_string(fields.size() - 1) + " numbers after the pair name, 12 expected (six pair, six " +
                              (kind == ParameterKind::kStep ? "step" : "helical") + " parameters)");
    // Row 1 is exempt because its step columns place the first pair in the global frame. Helical
    // rows are exempt because the same columns hold inclination and tip there.
    if (kind == ParameterKind::kStep && !first) {
      // The same bend angle that place() derives from the two columns: tilt 3 and roll 4 bend the
      // step by 5 degrees.
      const double bend = std::hypot(out.step[step_index::kTilt], out.step[step_index::kRoll]);
      if (bend >= 180.0) {
        char text_bend[64];
        std::snprintf(text_bend, sizeof text_bend, "%.4f", bend);
        refuse(line, "tilt and roll",
               std::string("they bend the step by ") + text_bend +
                   " degrees; at 180 the two pairs' normals are antiparallel and the twist has no meaning (at most 180 is read)");
      }
    }
    return out;
  }
};

}  // namespace

ParameterTable read_parameter_file(std::string_view text, const std::string& file_name) {
  const Reader reader{file_name};
  ParameterTable table;
  enum class Expect { kCount, kKind, kTitle, kRows } expect = Expect::kCount;
  long count = 0;
  int count_line = 1, line = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view current = text.substr(start, end - start);
    // Stepping past the newline means that a final newline adds no empty last line, and a last
    // line without one is still read.
    start = end + 1;
    // Counted before comment lines are skipped, so that reported line numbers match the file.
    ++line;
    if (comment_line(current)) continue;
    const std::vector<std::string_view> fields = fields_of(current);
    switch (expect) {
      case Expect::kCount: {
        // The emptiness test comes first because front() on an empty vector is undefined.
        const auto value = fields.empty() ? std::nullopt : leading_integer(fields.front());
        if (!value || *value < 1)
          reader.refuse(line, "pair count", (fields.empty() ? std::string("an empty line") : quoted(fields.front())) +
                                                 " where the number of pairs (a positive integer) is expected");
        count = *value;
        count_line = line;
        expect = Expect::kKind;
        break;
      }
      case Expect::kKind: {
        const auto value = fields.empty() ? std::nullopt : leading_integer(fields.front());
        if (!value || (*value != 0 && *value != 1))
          reader.refuse(line, "parameter kind", (fields.empty() ? std::string("an empty line") : quoted(fields.front())) +
                                                     " where 0 (step parameters) or 1 (helical parameters) is expected");
        table.kind = *value == 0 ? ParameterKind::kStep : ParameterKind::kHelical;
        expect = Expect::kTitle;
        break;
      }
      case Expect::kTitle:
        expect = Expect::kRows;
        break;
      case Expect::kRows:
        if (fields.empty()) break;
        // Tested before the row is parsed, so a surplus row is reported as surplus even if its
        // contents are malformed too.
        if (static_cast<long>(table.rows.size()) == count)
          reader.refuse(line, "pair count",
                        "a row beyond the " + std::to_string(count) + " pairs of line " + std::to_string(count_line));
        table.rows.push_back(reader.row(current, line, table.kind, table.rows.empty()));
        break;
    }
  }
  if (expect == Expect::kCount) reader.refuse(1, "pair count", "the file holds no pair count");
  // Also catches a file that ends after the count or kind line, since the count is at least 1 and
  // no rows were read.
  if (static_cast<long>(table.rows.size()) != count)
    reader.refuse(count_line, "pair count",
                  std::to_string(count) + " pairs, but the file has " + std::to_string(table.rows.size()) + " rows");
  return table;
}

std::string write_parameter_file(const ParameterTable& table, int decimals) {
  const bool step = table.kind == ParameterKind::kStep;
  // With four decimals the largest double takes a sign, 309 digits, the point and 4 digits, 315
  // characters in all.
  char buffer[400];  // a double of any size with four decimals
  std::snprintf(buffer, sizeof buffer, "%4d base-pairs\n", static_cast<int>(table.rows.size()));
  std::string out = buffer;
  out += step ? "   0  ***local base-pair & step parameters***\n" : "   1  ***local base-pair & helical parameters***\n";
  if (decimals == 2) {
    out += step ? "      Shear  Stretch  Stagger Buckle Prop-Tw Opening   Shift  Slide    Rise    Tilt    Roll   Twist\n"
                : "      Shear  Stretch  Stagger Buckle Prop-Tw Opening  X-disp  Y-disp  h-Rise   Incl.     Tip h-Twist\n";
  } else {
    // The last six entries are null until the loop below fills them, which has to happen before
    // any name is printed.
    const char* names[12] = {"Shear", "Stretch", "Stagger", "Buckle", "Prop-Tw", "Opening"};
    const char* step_names[6] = {"Shift", "Slide", "Rise", "Tilt", "Roll", "Twist"};
    const char* helical_names[6] = {"X-disp", "Y-disp", "h-Rise", "Incl.", "Tip", "h-Twist"};
    for (int k = 0; k < 6; ++k) names[6 + k] = step ? step_names[k] : helical_names[k];
    out += "    ";
    for (const char* name : names) {
      std::snprintf(buffer, sizeof buffer, "%*s", decimals + 6, name);
      out += buffer;
    }
    out += '\n';
  }
  for (const ParameterRow& row : table.rows) {
    // The name is rebuilt from the parsed parts, so a pair read as "C*G" is written as "C-G".
    out += row.name();
    out += ' ';
    for (const Six* six : {&row.pair, &row.step})
      for (double v : *six) {
        // With two decimals the width is 8: 999.99 leaves blanks in front, while -1000.00 takes
        // all 8 characters and needs the extra one.
        std::snprintf(buffer, sizeof buffer, "%*.*f", decimals + 6, decimals, v);
        // A number that fills its field is kept apart from the one before.
        if (buffer[0] != ' ') out += ' ';
        out += buffer;
      }
    out += '\n';
  }
  return out;
}

}  // namespace strandor::standard
