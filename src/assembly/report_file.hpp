// The report file "double.hlx": the two strands as letters with their edge
// symbols between them, then the position of every C1' atom.
#pragma once

#include <span>

#include "assembly/atom_table.hpp"
#include "assembly/file_names.hpp"
#include "textio/units.hpp"

namespace strandor {

inline constexpr int kReportUnit = 11;

// Per pair: first letter, first symbol, second symbol, second letter. A
// symbol with code 0 (an edge letter without a symbol) shows as a blank.
struct ReportPair {
  char first_letter, first_symbol, second_symbol, second_letter;
};

// Writes the report to unit 11 (already open) and sends it to the file.
void write_report(Units& units, std::span<const ReportPair> pairs, const AtomTable& table);

}  // namespace strandor
