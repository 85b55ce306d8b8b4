#include "model/backbone/clash_lists.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "model/backbone/chain_state.hpp"

namespace strandor::model::backbone {

namespace {

// The pairs of the lists' atom table, worked out from its bonds (moving
// atoms by residue from lo, the other atoms by residue and place).
Topology topology(const Chain& chain, const ClashLists& lists) {
  const std::vector<ClashLists::Local>& atoms = lists.atoms;
  const int lo = lists.lo, hi = lists.hi;
  Topology t;
  // Bonds per atom (at most four in a nucleotide; six leaves room for odd bases).
  struct Bonded { int count = 0; std::array<int, 6> atom; };
  std::vector<Bonded> adjacency(atoms.size());
  std::vector<std::vector<int>> extra_bonds;  // past six, for a base with odd geometry
  auto add_bond = [&](int i, int j) {
    Bonded& a = adjacency[i];
    if (a.count < static_cast<int>(a.atom.size())) {
      a.atom[a.count++] = j;
    } else {
      if (extra_bonds.empty()) extra_bonds.resize(atoms.size());
      extra_bonds[i].push_back(j);
    }
  };
  auto bond = [&](int i, int j) {
    add_bond(i, j);
    add_bond(j, i);
  };
  for (int r = lo; r <= hi; ++r) {
    const int k = r - lo;
    for (auto [i, j] : kBackboneBonds) bond(lists.slot_index(k, i), lists.slot_index(k, j));
    const Base& base = chain.bases[r];
    for (auto [i, j] : base.bonds) bond(lists.base_index(k, i), lists.base_index(k, j));
    if (base.glycosidic >= 0) bond(lists.slot_index(k, kC1), lists.base_index(k, base.glycosidic));
    if (r > lo) bond(lists.slot_index(k - 1, kO3), lists.slot_index(k, kP));
  }
  auto ref = [&](int i) {
    const int k = atoms[i].residue - lo;
    return k << Topology::kPlaceBits | (i - lists.start[k]);
  };
  std::vector<int> moving_of(atoms.size(), -1), fixed_backbone_atoms;
  for (size_t i = 0; i < atoms.size(); ++i)
    if (atoms[i].is_moving) {
      moving_of[i] = static_cast<int>(t.moving.size());
      t.moving.push_back({atoms[i].residue - lo, atoms[i].slot});
    } else if (atoms[i].present && atoms[i].slot >= 0 && atoms[i].slot != kC1) {
      fixed_backbone_atoms.push_back(static_cast<int>(i));
    }
  std::vector<int> moving_atoms;
  for (size_t j = 0; j < atoms.size(); ++j)
    if (atoms[j].is_moving) moving_atoms.push_back(static_cast<int>(j));
  t.backbone_begin.assign(1, 0);
  t.bonded_begin.assign(1, 0);
  t.mover_begin.assign(1, 0);
  t.mover.reserve(t.moving.size() * t.moving.size() / 2);
  std::vector<int> depth(atoms.size(), -1), reached, frontier, next;
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (!atoms[i].is_moving) continue;
    // Breadth-first to three bonds.
    for (int r : reached) depth[r] = -1;
    reached.assign(1, static_cast<int>(i));
    frontier.assign(1, static_cast<int>(i));
    depth[i] = 0;
    for (int level = 1; level <= 3; ++level) {
      next.clear();
      auto visit = [&](int g) {
        if (depth[g] < 0) {
          depth[g] = level;
          next.push_back(g);
          reached.push_back(g);
        }
      };
      for (int f : frontier) {
        for (int k = 0; k < adjacency[f].count; ++k) visit(adjacency[f].atom[k]);
        if (!extra_bonds.empty())
          for (int g : extra_bonds[f]) visit(g);
      }
      frontier.swap(next);
    }
    const int m = moving_of[i];
    for (int j : moving_atoms)
      if (moving_of[j] > m && depth[j] < 0) t.mover.push_back(moving_of[j]);
    for (int r : reached)
      if (!atoms[r].is_moving) t.bonded.push_back(ref(r));
    t.bonded_begin.push_back(static_cast<int>(t.bonded.size()));
    for (int f : fixed_backbone_atoms)
      if (depth[f] < 0) t.backbone_partner.push_back(ref(f));
    t.backbone_begin.push_back(static_cast<int>(t.backbone_partner.size()));
    t.mover_begin.push_back(static_cast<int>(t.mover.size()));
  }
  return t;
}

// The lists of a window from those of one shaped the same.
void take(const Topology& t, ClashLists& lists) {
  lists.moving.resize(t.moving.size());
  for (size_t m = 0; m < t.moving.size(); ++m) lists.moving[m] = {t.moving[m].residue + lists.lo, t.moving[m].slot};
  // An atom's index: where its residue starts in the table, and its place there.
  auto placed = [&](const std::vector<int>& refs, std::vector<int>& indices) {
    indices.resize(refs.size());
    for (size_t i = 0; i < refs.size(); ++i)
      indices[i] = lists.start[refs[i] >> Topology::kPlaceBits] + (refs[i] & Topology::kPlaceMask);
  };
  placed(t.bonded, lists.bonded);
  lists.bonded_begin = t.bonded_begin;
  lists.mover = t.mover;
  lists.mover_begin = t.mover_begin;
  placed(t.backbone_partner, lists.backbone_partner);
  lists.backbone_begin = t.backbone_begin;
}

// Whether moving atom m is placed by nucleotide k of the window from
// `first`: its own, or the phosphate oxygens of the next (they follow the
// O3' before).
bool placed_by(const MovingAtom& m, int first, int k) {
  const int own = m.residue - first;
  return own == k || (own == k + 1 && (m.slot == kOP1 || m.slot == kOP2));
}

}  // namespace

ClashLists make_clash_lists(Chain& chain, int first, int last) {
  ClashLists lists;
  const int n = chain.size();
  const int lo = lists.lo = std::max(0, first - 2);
  const int hi = lists.hi = std::min(n - 1, last + 2);
  auto is_moving = [&](int r) { return r >= first && r <= last; };
  // Local atom table: backbone slots and base atoms of residues lo..hi.
  std::vector<ClashLists::Local>& atoms = lists.atoms;
  size_t table_size = 0;
  for (int r = lo; r <= hi; ++r) table_size += kSlots + chain.bases[r].heavy.size();
  atoms.reserve(table_size);
  lists.start.assign(hi - lo + 1, 0);
  std::vector<int>& shape = chain.shapes.scratch;
  shape.assign({first - lo, last - lo, hi - lo});
  for (int r = lo; r <= hi; ++r) {
    const Base& base = chain.bases[r];
    bool has_backbone = base.usable && (chain.built[r] || is_moving(r));
    int slots = 0;
    lists.start[r - lo] = static_cast<int>(atoms.size());
    for (int s = 0; s < kSlots; ++s) {
      bool present = (s == kC1) || (has_backbone && chain.has_slot(r, s));
      bool mov = is_moving(r) && s != kC1 && present;
      slots |= present << s;
      atoms.push_back({r, s, present, mov, s == kC1 ? base.c1 : chain.heavy[r][s]});
    }
    for (const Vector3d& q : base.heavy) atoms.push_back({r, -1, true, false, q});
    // The lists hold an atom by its residue and its place there, so of the
    // other residues' bases (never within three bonds of a moving atom) the
    // shape need not say a thing.
    shape.push_back(slots);
    if (!is_moving(r)) continue;
    shape.insert(shape.end(),
                 {static_cast<int>(base.heavy.size()), base.glycosidic, static_cast<int>(base.bonds.size())});
    for (auto [i, j] : base.bonds) shape.insert(shape.end(), {i, j});
  }
  auto& shapes = chain.shapes.shapes;
  auto found = shapes.find(shape);
  if (found == shapes.end()) {
    Topology made = topology(chain, lists);
    if (shapes.size() >= ShapeCache::kMostShapes) {
      take(made, lists);
      return lists;
    }
    found = shapes.emplace(shape, std::move(made)).first;
  }
  take(found->second, lists);
  return lists;
}

void prepare_clash_terms(Chain& chain, int first, int last, ClashLists& lists) {
  if (lists.terms_ready) return;
  lists.terms_ready = true;
  const std::vector<ClashLists::Local>& atoms = lists.atoms;
  const int count = last - first + 1;
  // Per moving residue, the fixed atoms within kReach of its C1', in their
  // order, with their squared distances from it (`atom`: the index into
  // atoms; an obstacle gets one past the last, bonded to nothing).
  const int unbonded = static_cast<int>(atoms.size());
  std::vector<std::vector<Surroundings::Candidate>> candidates(count);
  for (int r = first; r <= last; ++r) {
    const Vector3d& c1 = chain.bases[r].c1;
    auto& list = candidates[r - first];
    for (size_t j = 0; j < atoms.size(); ++j) {
      if (atoms[j].is_moving || !atoms[j].present) continue;
      const double d2 = (atoms[j].xyz - c1).squaredNorm();
      if (!(d2 > kReach * kReach)) list.push_back({atoms[j].xyz, d2, static_cast<int>(j)});
    }
  }
  lists.partners = chain.surroundings.clash_partners(first, std::move(candidates), lists.moving, lists.bonded,
                                                     lists.bonded_begin, unbonded);
  lists.clash_reach.assign(lists.moving.size(), 0u);
  for (size_t m = 0; m < lists.moving.size(); ++m)
    for (int k = 0; k < count; ++k) {
      bool reached = placed_by(lists.moving[m], first, k);
      for (int other : lists.moving_partners(m)) reached = reached || placed_by(lists.moving[other], first, k);
      if (reached) lists.clash_reach[m] |= 1u << k;
    }
}

}  // namespace strandor::model::backbone
