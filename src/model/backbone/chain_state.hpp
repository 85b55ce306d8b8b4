// The chain being built: its bases, each nucleotide's heavy atoms,
// variables and family as the windows leave them, which steps and
// nucleotides closed, what the chain is built among, and the count of
// residual evaluations that the solves' budgets (budget.hpp) are drawn on.
#pragma once

#include <vector>

#include <Eigen/Core>

#include "model/backbone.hpp"
#include "model/backbone/clash_lists.hpp"
#include "model/backbone/families.hpp"
#include "model/backbone/form.hpp"
#include "model/backbone/nucleotide.hpp"
#include "model/backbone/surroundings.hpp"
#include "model/backbone/sweep.hpp"
#include "model/model.hpp"

namespace strandor::model::backbone {

struct Chain {
  // The residues' bases read, every nucleotide at the centre of the family
  // its form gives (form.hpp: A, or BI) and none built; `obstacles` must outlive the chain.
  Chain(const ModelChain& chain, const std::vector<Vector3d>& obstacles, Sweep sweep);
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  int size() const { return static_cast<int>(bases.size()); }
  // Which slots a nucleotide has (the 5' one no phosphate, DNA no O2').
  bool has_slot(int residue, int slot) const {
    if (slot == kO2 && kind != Kind::kRna) return false;
    if ((slot == kP || slot == kOP1 || slot == kOP2) && residue == 0) return false;
    return true;
  }

  Kind kind;
  LinkLimits limits;
  std::vector<Base> bases;
  std::vector<Heavy> heavy;
  std::vector<Vars> vars;
  std::vector<Family> family;
  std::vector<Form> form;  // per residue, from its bases (form.hpp)
  std::vector<bool> built;
  std::vector<bool> closed;  // per step (residue, residue + 1): its window closed it
  // Per residue: the window that placed it last closed (its links, rings and
  // contacts all within the limits).
  std::vector<bool> placed_clear;
  Surroundings surroundings;
  // Evaluations of the closure residuals so far.
  long evaluations = 0;
  // Per residue: its classes let go (released), as a step next to it could
  // not close with them held.
  std::vector<bool> released;
  // Whether the solves hold nucleotide r's alpha, gamma and pucker in its
  // family's class (window.hpp): a nucleotide in A form, DNA or RNA, where a
  // crankshaft of alpha and gamma or a south sugar closes a step as well as
  // the canonical conformation does; not once released.
  bool held_in_class(int r) const { return kind == Kind::kDna && form[r] == Form::kA && !released[r]; }
  ShapeCache shapes;
};

}  // namespace strandor::model::backbone
