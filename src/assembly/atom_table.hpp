// The atom table: every atom of the model in building order, held as
// parallel arrays so that moving the whole model runs as tight loops.
#pragma once

#include <array>

#include "textio/fixed_text.hpp"

namespace strandor {

inline constexpr int kMaxAtoms = 10000;

struct AtomTable {
  std::array<float, kMaxAtoms> x{}, y{}, z{};
  // 2i - 1 for the first base of pair i, 2i for its second base.
  std::array<int, kMaxAtoms> raw_residue{};
  // The template's 3-character name and one blank.
  std::array<FixedText<4>, kMaxAtoms> atom_name{};
  // Three blanks and the base letter.
  std::array<FixedText<4>, kMaxAtoms> residue_name{};
  int natom = 0;
};

}  // namespace strandor
