// The backbone of one chain, built 5' to 3' in three sweeps: every step in
// turn (a remembered conformation where the same step closed before, else
// the window of the step's two nucleotides, then of three, then again with
// a larger share from the chain's store); each step still open, in wider
// windows about it; each nucleotide left with a contact, in the windows
// about it. Then the phosphate oxygens and hydrogens, and the steps left
// open.
#pragma once

#include <vector>

#include <Eigen/Core>

#include "model/backbone/sweep.hpp"
#include "model/model.hpp"

namespace strandor::model::backbone {

// Builds the backbone of the chain `in` into `out`, which holds the same
// residues (it may be `in` itself): each of out's residues gets in's
// residue's base atoms with the new ones. `swept`: if given, where the
// chain's moving atoms stood whenever the obstacles were looked at (see
// sweep.hpp); `watch`: with it, for strand I finished (throws Abandoned).
// Returns the steps left open; `released` gets the nucleotides whose
// classes were let go (their torsions as built).
std::vector<OpenStep> build_chain(const ModelChain& in, ModelChain& out, const std::vector<Vector3d>& obstacles,
                                  std::vector<ReleasedNucleotide>& released, SweptBoxes* swept = nullptr,
                                  Watch* watch = nullptr);

}  // namespace strandor::model::backbone
