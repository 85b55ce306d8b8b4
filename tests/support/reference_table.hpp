// The standard-frame reference tables (tests/standard/reference/*.tsv): one
// row a pair, its two residue numbers, its name and twelve values (six pair
// and six step parameters; "-" where the row has no step, read as 0).
#pragma once

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace strandor::testing {

struct ReferenceRow {
  int res1 = 0, res2 = 0;
  std::string name;
  std::array<double, 12> values{};
};

inline std::vector<ReferenceRow> read_reference_table(const std::string& path) {
  std::ifstream in(path);
  std::vector<ReferenceRow> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ReferenceRow row;
    int index = 0;
    fields >> index >> row.res1 >> row.res2 >> row.name;
    for (double& v : row.values) {
      std::string text;
      fields >> text;
      v = text == "-" ? 0.0 : std::stod(text);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace strandor::testing
