// The field's parameter file of base-pair and step parameters (bp_step.par;
// bp_helical.par with the local helical parameters in the step columns),
// read and written.
//
//     12 base-pairs                                   line 1: the pair count, rest ignored
//      0  ***local base-pair & step parameters***     line 2: 0 step columns, 1 helical
//         Shear  Stretch ...                          line 3: a title
//   C-G     0.14   -0.18 ... (12 numbers)             one row per pair
//
// Row i: a three-character pair name (character 1 the base of strand I,
// character 3 the base of strand II, letters of standard_base(), lower case
// a modified base; character 2 '+' when base II is not turned over, any
// other character a '-' pair), pair i's six parameters (shear, stretch,
// stagger, buckle, propeller, opening), then the six of the step from pair
// i-1 to pair i (shift, slide, rise, tilt, roll, twist; or x-displacement,
// y-displacement, helical rise, inclination, tip, helical twist). Row 1's
// step columns place pair 1 in the global frame (analysers write zeros).
//
// Fields are separated by blanks, commas or tabs. As an extension of the
// format, a line whose first non-blank character is '#' is a comment line
// (never the title), and text from a '#' to the end of a row is a comment.
// Blank lines among the rows are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standard/parameters.hpp"

namespace strandor::standard {

enum class ParameterKind { kStep, kHelical };

struct ParameterRow {
  char base1 = 'A', base2 = 'T';
  bool same_way = false;  // '+'
  Six pair{};
  Six step{};  // or the helical parameters
  int line = 0;  // the row's line in the file read (0: not read from a file)
  std::string name() const { return {base1, same_way ? '+' : '-', base2}; }
};

struct ParameterTable {
  ParameterKind kind = ParameterKind::kStep;
  std::vector<ParameterRow> rows;
};

// Reads a parameter file. Throws ParameterFileError (file, line, field) for
// a pair count that is not a positive integer or disagrees with the rows, a
// kind other than 0 or 1, a pair name that is not three characters or whose
// letters have no standard base, a row of other than 12 numbers, a field
// that is not a finite number, and a step whose tilt and roll bend it by
// 180 degrees or more (the normals antiparallel: the twist has no meaning).
ParameterTable read_parameter_file(std::string_view text, const std::string& file_name);

// The file as analysers write it: each number "%8.2f" after the name and a
// blank; with `decimals` 4 "%10.4f", for round trips to 5e-5. A number that
// fills its field (-1000.00) gets a blank before it, so that the file reads
// back.
std::string write_parameter_file(const ParameterTable& table, int decimals = 2);

}  // namespace strandor::standard
