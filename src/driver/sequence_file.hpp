// The sequence file "sequence.ply": the first strand's bases, the letters A,
// C, G, T (either case) taken from anywhere in the text.
#pragma once

#include <optional>
#include <span>

#include "driver/parameter_file.hpp"
#include "textio/units.hpp"

namespace strandor {

inline constexpr int kSequenceUnit = 3;
inline constexpr const char* kSequenceFileName = "sequence.ply";
inline constexpr int kMaxSequenceRecords = 1000;

// Opens the file, creating it empty when it is absent.
void open_sequence_file(Units& units);

// Reads up to 1000 records of 80 columns into `bases.baseseq`, at most
// npair + 3 bases.
void read_sequence(Units& units, int npair, BaseTables& bases);
// The same into any table that holds npair + 3 bases.
void read_sequence(Units& units, int npair, std::span<char> baseseq);

// The first step-table row whose label equals the two letters exactly.
std::optional<int> find_step(const StepTable& steps, char first, char second);

}  // namespace strandor
