// The contacts of a finished chain that involve a hydrogen: the heavy-atom
// contacts are held by the windows themselves (window.hpp), the hydrogens
// are placed only once the heavy atoms are final, so they are judged on the
// chain as written.
//
// A pair counts where its atoms are more than three bonds apart (1-2, 1-3
// and 1-4 pairs aside), at least one of them is a hydrogen and at least one
// is placed by the backbone (a backbone atom or H1'; two base atoms stand
// where the bases were put), and it is closer than its limit: 1.8 A for two
// hydrogens, 2.2 A for a hydrogen and a heavy atom, 1.5 A for a hydrogen on
// N or O and an N or O (a hydrogen bond is at 1.6-2.2 A).
#pragma once

#include <string>
#include <vector>

#include "model/model.hpp"

namespace strandor::model::backbone {

constexpr double kHydrogenHydrogen = 1.8, kHydrogenHeavy = 2.2, kHydrogenBond = 1.5;

struct HydrogenContact {
  double distance = -1;   // -1: none under its limit
  double limit = 0;
  int first = 0, second = 0;  // residues (0-based), first <= second
  std::string first_atom, second_atom;
  bool found() const { return distance >= 0; }
};

// Per residue s, the pair of its atoms with those of residues s - 2 .. s
// that is farthest inside its limit (first <= second == s), or none.
std::vector<HydrogenContact> hydrogen_contacts(const ModelChain& chain);

}  // namespace strandor::model::backbone
