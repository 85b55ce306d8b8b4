// A window's clash lists: the atoms a clash of its moving atoms is counted
// with (the backbone slots, C1' and base atoms of the residues two either
// side of it, and the obstacles), and which pairs of them are more than
// three bonds apart (breadth-first over the bonds from each moving atom).
//
// Which pairs are bonded depends only on the window's shape: which backbone
// atoms each of its residues has and how the moving residues' bases are
// bonded (the other residues' bases are never within three bonds of a
// moving atom). The pairs are worked out once per shape and held by residue
// and place in the residue (Topology), so every window of that shape takes
// them.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include <Eigen/Core>

#include "model/backbone/nucleotide.hpp"
#include "model/backbone/numbers_hash.hpp"
#include "model/backbone/surroundings.hpp"

namespace strandor::model::backbone {

struct Chain;

// A window's clash pairs as indices into its local atom table, the same for
// every window of the same shape. Atoms other than the moving ones are held
// by residue (from the window's lo) and place in that residue's part of the
// table, residue << kPlaceBits | place.
struct Topology {
  static constexpr int kPlaceBits = 20, kPlaceMask = (1 << kPlaceBits) - 1;
  struct Moving { int residue, slot; };  // residue counted from the window's lo
  std::vector<Moving> moving;
  std::vector<int> bonded, backbone_partner;  // atoms by residue and place
  std::vector<int> bonded_begin, mover, mover_begin, backbone_begin;
};

// The pairs of every window shape met so far. A chain of bases of a few
// kinds has few window shapes; past kMostShapes (bases of many odd
// geometries), a new shape's lists are worked out and not kept.
struct ShapeCache {
  static constexpr std::size_t kMostShapes = 4096;
  std::unordered_map<std::vector<int>, Topology, NumbersHash> shapes;
  std::vector<int> scratch;
};

struct ClashLists {
  // The moving atoms, residue by residue, slot by slot.
  std::vector<MovingAtom> moving;
  // The atoms a clash is counted with: the backbone slots, C1' and base
  // atoms of residues lo..hi (slot -1: a base atom).
  int lo = 0, hi = 0;
  struct Local { int residue, slot; bool present; bool is_moving; Vector3d xyz; };
  std::vector<Local> atoms;
  // Per residue lo + k: where its atoms begin in `atoms` (its kSlots slots, C1'
  // among them, then its base atoms).
  std::vector<int> start;
  int slot_index(int k, int slot) const { return start[k] + slot; }
  int base_index(int k, int atom) const { return start[k] + kSlots + atom; }
  // Per moving atom m, the fixed backbone atoms not bonded to it,
  // backbone_partner[backbone_begin[m] .. backbone_begin[m + 1]).
  std::vector<int> backbone_partner, backbone_begin;
  // Per moving atom m, the fixed atoms bonded to it through three bonds or
  // fewer, bonded[bonded_begin[m] .. bonded_begin[m + 1]), and the moving
  // ones after it that are not, mover[mover_begin[m] .. mover_begin[m + 1]).
  std::vector<int> bonded, bonded_begin;
  std::vector<int> mover, mover_begin;
  std::span<const int> moving_partners(std::size_t m) const {
    return {mover.data() + mover_begin[m], mover.data() + mover_begin[m + 1]};
  }
  std::span<const int> bonded_to(std::size_t m) const {
    return {bonded.data() + bonded_begin[m], bonded.data() + bonded_begin[m + 1]};
  }

  // For the clash terms of the solver, made when first asked for (most
  // windows are only judged): per moving atom, its fixed partners (the fixed
  // atoms and the obstacles within reach of its residue's C1', in their
  // order, less the bonded ones), and a bit for each nucleotide of the
  // window whose variables change its clash term (its own position or a
  // moving partner's).
  bool terms_ready = false;
  ClashPartners partners;
  std::vector<unsigned> clash_reach;
};

// The lists of the window whose nucleotides first..last move, from the
// chain as it stands: the fixed atoms' positions are copied, so the lists
// hold for a solve that moves only first..last.
ClashLists make_clash_lists(Chain& chain, int first, int last);

// The clash terms' lists of `lists` (see ClashLists::terms_ready).
void prepare_clash_terms(Chain& chain, int first, int last, ClashLists& lists);

}  // namespace strandor::model::backbone
