/*
 * Sets up a chain's state before any window is solved: the bases read, then each nucleotide's
 * form, family and starting variables, with every progress flag false.
 */
#include "model/backbone/chain_state.hpp"

namespace strandor::model::backbone {

namespace {

std::vector<Base> read_bases(const ModelChain& chain) {
  std::vector<Base> bases;
  bases.reserve(chain.residues.size());
  for (const ModelResidue& residue : chain.residues) bases.push_back(read_base(residue));
  return bases;
}

}  // namespace

// `surroundings` is made from the member `bases`, so `bases` must stay declared before it in
// Chain.
Chain::Chain(const ModelChain& chain, const std::vector<Vector3d>& obstacles, Sweep sweep)
    : kind(chain.kind), bases(read_bases(chain)), surroundings(bases, obstacles, sweep) {
  const int n = size();
  heavy.assign(n, Heavy{});
  form = nucleotide_forms(bases, kind);
  family.resize(n);
  vars.resize(n);
  for (int r = 0; r < n; ++r) {
    // RNA starts in kA whatever its form; only for DNA does form[r] decide.
    family[r] = kind == Kind::kRna || form[r] == Form::kA ? kA : kBI;
    vars[r] = family_vars(family[r]);
  }
  built.assign(n, false);
  // Sized per residue, though n residues have n - 1 steps: the last entry matches no step.
  closed.assign(n, false);
  placed_clear.assign(n, false);
  released.assign(n, false);
  // A nucleotide's atoms are looked at only once a window has built it.
  for (int r = 0; r < n; ++r)
    for (auto& p : heavy[r]) p = bases[r].usable ? bases[r].c1 : Vector3d::Zero();
}

}  // namespace strandor::model::backbone
