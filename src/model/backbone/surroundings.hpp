// What a chain is built among, and the only way to look at it from where a
// moving atom stands. The fixed points are every residue's C1' and base
// atoms (they never move) and the obstacles (the other chains' heavy atoms
// that count), held by cube (contact_index.hpp): a window looks only at
// those near it, so the cost of a step does not grow with the length of
// the helix.
//
// The obstacles are private here and reached through two doors, each of
// which records the moving atom's position in the sweep (sweep.hpp) before
// a single obstacle is seen: near(), the contact test's search of the eight
// cubes about an atom, and ClashPartners::seen_from(), a clash term's list
// of the fixed points about an atom, handed out only with the atom and
// where it stands. So the sweep holds every position an obstacle could have
// decided something at, which strand II built side by side relies on.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "model/backbone/clash.hpp"
#include "model/backbone/contact_index.hpp"
#include "model/backbone/nucleotide.hpp"
#include "model/backbone/sweep.hpp"

namespace strandor::model::backbone {

// For the contact test: a little more than twice the clash limit.
using ContactIndex = CubeIndex<5210>;
static_assert(ContactIndex::kSide > 2 * kClashLimit);

// Per moving atom of a window, the fixed points its clash term counts: the
// window's fixed atoms and the obstacles within reach, less those bonded to
// it through three bonds or fewer.
class ClashPartners {
 public:
  // Those of moving atom m, which is `atom` standing at p (recorded in the sweep).
  std::span<const Vector3d> seen_from(std::size_t m, const MovingAtom& atom, const Vector3d& p) const {
    sweep_.record(atom.residue, atom.slot, p);
    return {points_.data() + begin_[m], points_.data() + begin_[m + 1]};
  }

 private:
  friend class Surroundings;
  Sweep sweep_;
  std::vector<Vector3d> points_;
  std::vector<int> begin_{0};
};

class Surroundings {
 public:
  // `obstacles` must outlive the surroundings.
  Surroundings(const std::vector<Base>& bases, const std::vector<Vector3d>& obstacles, Sweep sweep);

  // Calls f(item) for every fixed point in the eight cubes about p, where
  // moving atom `atom` stands (see CubeIndex::near): the obstacles among
  // them only where they count for the atom's residue (its C1' counts as an
  // obstacle would), p then recorded in the sweep.
  template <class F>
  void near(const MovingAtom& atom, const Vector3d& p, F&& f) const {
    const bool with_obstacles = counts_as_obstacle(c1_[atom.residue]);
    if (with_obstacles) sweep_.record(atom.residue, atom.slot, p);
    fixed_points_.near(p, [&](const ContactIndex::Item& q) {
      if (q.residue < 0 && !with_obstacles) return;
      f(q);
    });
  }

  // A fixed atom of a window (`atom`: its index in the window's table) and
  // its squared distance from the C1' of a moving residue.
  struct Candidate { Vector3d xyz; double d2; int atom; };
  // The clash partners of a window's moving atoms. `candidates`: per moving
  // residue first, first + 1, ..., the window's fixed atoms within kReach of
  // its C1', in their order; the obstacles within kReach follow them. Each
  // moving atom m keeps those its slot can reach (kSlotReach plus the clash
  // target) that are not among bonded[bonded_begin[m] .. bonded_begin[m + 1]);
  // `unbonded` is an index no atom of the window has.
  ClashPartners clash_partners(int first, std::vector<std::vector<Candidate>> candidates,
                               std::span<const MovingAtom> moving, const std::vector<int>& bonded,
                               const std::vector<int>& bonded_begin, int unbonded);

 private:
  // The obstacles within kReach of residue r's C1' (their indices, in
  // order), found once per residue.
  const std::vector<int>& obstacles_near(int r);

  std::vector<Vector3d> c1_;
  const std::vector<Vector3d>* obstacles_;
  ContactIndex fixed_points_;
  Sweep sweep_;
  std::vector<std::vector<int>> near_of_;
  std::vector<bool> near_found_;
};

}  // namespace strandor::model::backbone
