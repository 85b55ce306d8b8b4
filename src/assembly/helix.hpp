// Helix assembly: choosing each pair, appending its atoms to the atom table
// and moving the whole model by the pair's step transform.
#pragma once

#include "assembly/atom_table.hpp"
#include "basepair/base_pair.hpp"
#include "geometry/step_to_helical.hpp"

namespace strandor {

// Sequence mode: the Watson-Crick partner from "ATGC" (A-T, T-A, G-C, C-G),
// both edges Watson-Crick, cis.
PairLetters sequence_pair_letters(char first_base);
// The six pair parameters of every sequence-mode pair.
PairParameters sequence_pair_parameters();

// Whether the table has room for the pair's two bases.
bool pair_fits(const AtomTable& table, const BaseAtoms& first, const BaseAtoms& second);

// Appends pair `pair_number`'s two bases (raw residue numbers 2i - 1 and 2i).
// Stops the run when the table would overflow.
void append_pair(AtomTable& table, int pair_number, char b1, const BaseAtoms& first, char b2,
                 const BaseAtoms& second);

// Moves every atom of the table by the screw motion of the helical values:
// R_y(a_y), R_x(a_x) and the shift (D, S), R_z(-a_z) and the shift back with
// the rise, R_x(-a_x), R_y(-a_y).
void move_by_step(AtomTable& table, const HelicalValues& h);
// The same for the table's first `count` atoms only: each atom is moved on
// its own, so the steps of a helix can be applied after its last pair is
// appended, each to the atoms that were in the table at its pair.
void move_by_step(AtomTable& table, const HelicalValues& h, int count);

}  // namespace strandor
