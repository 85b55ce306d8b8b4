// A model from bases already placed in space: each pair's two bases with
// their atoms where they stand, in double precision and in the model's own
// coordinates. This is the model path's entry for a caller that places the
// bases itself (the standard reference frame's parameter file, through
// model/standard_templates.hpp); the legacy pair frame and its screw motions
// (model/helix_model.hpp) are not involved.
#pragma once

#include <array>
#include <vector>

#include "model/model.hpp"

namespace strandor::model {

// A pair as placed: base I of strand I, base II of strand II. Each residue
// holds its base letter (A, C, G, T or U) and its atoms (the base, its
// hydrogens and C1'); its name is given by the model.
struct PlacedPair {
  ModelResidue base1, base2;
};

// The molecule kind of strands I and II. Forced (KindChoice::kDna, kRna),
// both strands take it, and a T in a strand forced to RNA is refused
// (ModelRefusal). By the letters (KindChoice::kAuto): a strand with a T is
// DNA, one with a U and no T is RNA, and one with neither takes its
// partner's kind (DNA when the partner has neither either).
std::array<Kind, 2> strand_kinds(const std::vector<PlacedPair>& pairs, KindChoice choice);

// Chain A (strand I, pairs 1 ... N) and chain B (strand II, from pair N to
// pair 1), each read from its 5' end; residue names by the chain's kind
// (components.hpp: DA ... DT, A ... U), atoms in the dictionary's order and
// with their elements. Throws ModelRefusal (strand_kinds).
Model model_of_placed_pairs(std::vector<PlacedPair> pairs, KindChoice choice);
// The same with each strand's kind given (strand I, strand II), as a caller
// that has decided them names them; nothing is refused.
Model model_of_placed_pairs(std::vector<PlacedPair> pairs, std::array<Kind, 2> kinds);

}  // namespace strandor::model
