// The coordinate file: one ATOM record per atom, the first strand ascending
// and the second strand descending, then END.
//
// ATOM record: "ATOM", 9X, A4, A3, 2X, I4, 4X, 3F8.3
//   1-4    "ATOM"
//   5-13   blanks (no serial number)
//   14-17  atom name (template name and one blank)
//   18-20  residue name, characters 2 to 4 (the base letter in column 20)
//   21-22  blanks (no chain)
//   23-26  residue number
//   27-30  blanks
//   31-54  x, y, z
#pragma once

#include <string>

#include "assembly/atom_table.hpp"
#include "assembly/file_names.hpp"
#include "textio/units.hpp"

namespace strandor {

inline constexpr int kCoordinateUnit = 7;

// Writes the model; returns how many atoms had a coordinate that does not
// fit its columns (written as asterisks).
int write_coordinate_file(Units& units, const std::string& file_name, const AtomTable& table);

// The line on standard error that reports atoms lost to the columns.
std::string lost_atoms_message(int atoms);

}  // namespace strandor
