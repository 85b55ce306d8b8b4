// The sweep: where a chain's moving atoms stood whenever the obstacles were
// looked at, and the test that lets strand II, built beside strand I
// against strand I's bases only, be kept once strand I is finished.
//
// A chain built against obstacles `before` comes out as it would against
// `after` if the points that count in `before` are the same, in the same
// order, among those of `after`, and every other point of `after` stands
// farther than the clash margin (kNewObstacleReach) from every position the
// chain's moving atoms took where the obstacles were looked at: such a point
// adds nothing to a clash term and never decides a contact test, so every
// number of the build is the same. The record of those positions is only
// complete if every look at the obstacles is recorded; the one way to look
// at them (surroundings.hpp) records it.
#pragma once

#include <array>
#include <atomic>
#include <limits>
#include <vector>

#include <Eigen/Core>

#include "model/backbone/clash.hpp"
#include "model/backbone/contact_index.hpp"
#include "model/backbone/nucleotide.hpp"
#include "textio/error.hpp"

namespace strandor::model::backbone {

// An axis-aligned box about points, empty until the first.
struct Box {
  Vector3d low = Vector3d::Constant(std::numeric_limits<double>::infinity()), high = -low;
  void extend(const Vector3d& p) {
    low = low.cwiseMin(p);
    high = high.cwiseMax(p);
  }
  bool empty() const { return !(low.x() <= high.x()); }
  // The squared distance from q to the nearest point of the box (infinite for an empty one).
  double squared_distance(const Vector3d& q) const {
    if (empty()) return std::numeric_limits<double>::infinity();
    return (q - q.cwiseMax(low).cwiseMin(high)).squaredNorm();
  }
};
// Per residue and slot, the box about every position the atom took where
// the obstacles were looked at.
using SweptBoxes = std::vector<std::array<Box, kSlots>>;

// An obstacle counts where it is finite and within 1e9 A of the origin.
inline bool counts_as_obstacle(const Vector3d& q) { return q.allFinite() && q.cwiseAbs().maxCoeff() <= 1e9; }

// A new obstacle counts for a chain built without it only within the clash
// margin of a position its moving atoms took, with a margin for rounding.
constexpr double kNewObstacleReach = kClashTarget + 0.05;
// For that test: a little more than twice the reach.
using NewObstacleIndex = CubeIndex<6010>;
static_assert(NewObstacleIndex::kSide > 2 * kNewObstacleReach);

// Strand I's finished backbone as strand II, built beside it against its
// bases, sees it: whether strand I's other atoms are the same points in the
// same order among strand II's obstacles, and the atoms that are new.
struct FinishedFirst {
  bool same_points = true;
  NewObstacleIndex added;
};
// Strand I's atoms as obstacles `after` against those strand II was built
// with, `before`.
FinishedFirst finished_first(const std::vector<Vector3d>& before, const std::vector<Vector3d>& after);
// Whether a new atom stands within reach of p.
bool near_new(const FinishedFirst& f, const Vector3d& p);
// Whether a new atom stands within reach of a box a residue's moving atoms swept.
bool near_new(const FinishedFirst& f, const SweptBoxes& swept);

// What the builder of strand II watches for: strand I finished (set by the
// thread that built it), and whether it has checked what it swept so far.
struct Watch {
  std::atomic<const FinishedFirst*> finished{nullptr};
  bool checked = false;
};
// Thrown where a new atom of strand I comes within reach of a position
// strand II's moving atoms took: strand II is then built again after strand I.
struct Abandoned : Error {
  Abandoned() : Error("strand II abandoned") {}
};

// Where the sweep goes: nowhere (a chain built against its final
// obstacles), or into boxes, with a watch for strand I finished.
class Sweep {
 public:
  Sweep() = default;
  Sweep(SweptBoxes* boxes, Watch* watch) : boxes_(boxes), watch_(boxes ? watch : nullptr) {}
  // Moving atom (residue, slot) stands at p while the obstacles are looked
  // at. Once strand I is finished, throws Abandoned where a new atom of it
  // comes within reach of what was swept.
  void record(int residue, int slot, const Vector3d& p) const {
    if (!boxes_ || !p.allFinite()) return;
    extend(residue, slot, p);
  }

 private:
  void extend(int residue, int slot, const Vector3d& p) const;
  SweptBoxes* boxes_ = nullptr;
  Watch* watch_ = nullptr;
};

}  // namespace strandor::model::backbone
