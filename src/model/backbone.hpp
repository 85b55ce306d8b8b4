// Full nucleotides: the sugar, the phosphate and every hydrogen added to
// bases that are already placed, with the chain closed O3'(i)-P(i+1) at every
// step. The method is written down in docs/backbone.md, with a map of its
// parts in src/model/backbone/.
#pragma once

#include <functional>
#include <vector>

#include <Eigen/Core>

#include "model/model.hpp"

namespace strandor::model {

// The limits a closed step keeps (the link O3'(i)-P(i+1)).
struct LinkLimits {
  double length = 1.60;            // O3'-P, angstrom
  double length_tolerance = 0.02;
  double c3_o3_p = 120.0;          // C3'-O3'-P, degrees
  double o3_p_o5 = 104.0;          // O3'-P-O5', degrees
  double angle_tolerance = 4.0;
  double clash = 2.6;              // closest non-bonded heavy atoms (1-4 pairs aside), angstrom
};

// What one step's link measures in a finished chain.
struct LinkGeometry {
  double length = 0;   // O3'(i)-P(i+1)
  double c3_o3_p = 0;  // degrees
  double o3_p_o5 = 0;  // degrees
  bool closed(const LinkLimits& limits = {}) const;
};

// Completes every residue of the chain (listed 5' to 3', each holding the
// base atoms, base hydrogens and C1' as placed) into a full nucleotide:
// 2'-deoxyribose (Kind::kDna) or ribose with O2' (Kind::kRna), the phosphate
// (none on the 5' residue, which carries HO5'; the 3' residue carries HO3'),
// every hydrogen, with the PDB component dictionary's atom names and
// elements. The base atoms and C1' do not move. `obstacles` are heavy atoms
// the new atoms must keep clear of (the other strand). Returns the steps
// whose O3'-P link is left outside the limits (step = 1-based position in the
// chain of the step's 5' nucleotide; distance = the O3'-P distance, or -1
// where a residue lacks C1' or its glycosidic N and has no backbone).
// Every coordinate written is finite.
std::vector<OpenStep> add_backbone(ModelChain& chain, const std::vector<Eigen::Vector3d>& obstacles = {});

// How the two strands of a duplex are built: strand I, then strand II
// against it; or side by side on two threads, strand II against strand I's
// bases, and built again after strand I where strand I's backbone comes
// near enough to have changed it. The chains come out the same either way.
enum class Strands { kOneAfterOther, kSideBySide };

// Every chain of the model, each keeping clear of the others (chain c of the
// chains before it as completed, of those after it as they stand); the open
// steps are also stored in model.open_steps, and the nucleotides whose
// classes were let go to close a step in model.released. `second_built_again`: whether
// strand II built side by side had to be built again. `first_done`: where
// the strands are built side by side, called on the thread that built
// strand I as soon as chain A is complete, while strand II may still be
// under way; the build reads chain A no more, so the call may reorder chain
// A's atoms, and may read the other chains (strand II is built on a copy
// until the call returns).
std::vector<OpenStep> add_backbone(Model& model, Strands strands = Strands::kSideBySide,
                                   bool* second_built_again = nullptr,
                                   const std::function<void(Model&)>& first_done = {});

// The link of step `step` (0-based: residues step and step + 1) of a chain
// holding full nucleotides; zeros where an atom is missing.
LinkGeometry measure_link(const ModelChain& chain, int step);

}  // namespace strandor::model
