// The fields of a line of a parameter table: runs of characters between
// blanks, tabs and commas, up to a '#' and what follows it. Step tables and
// standard parameter files share this layout; each reads its numbers by its
// own grammar.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace strandor::table_fields {

inline bool separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

inline std::vector<std::string_view> fields_of(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> out;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && separator(line[k])) ++k;
    const std::size_t start = k;
    while (k < line.size() && !separator(line[k])) ++k;
    if (k > start) out.push_back(line.substr(start, k - start));
  }
  return out;
}

// A field as a refusal quotes it.
inline std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out += '\'';
  return out;
}

}  // namespace strandor::table_fields
