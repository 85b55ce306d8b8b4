// One nucleotide of a chain being built: the base it hangs from (fixed),
// its backbone's heavy atoms placed outward from C1' by the nucleotide's
// free variables (families.hpp) with the standard bond lengths and angles
// (standard_geometry.hpp), the link O3'(i)-P(i + 1) measured against its
// limits, and at the end the phosphate oxygens and every hydrogen.
//
// The sugar is built from chi and its pseudorotation (Altona & Sundaralingam
// 1972): O4' by chi, C2' at its two valence angles, C3' and C4' by the
// torsions nu1 = tau_m cos(P - 144 deg) and nu2 = tau_m cos P, and the ring
// closed at C4' (the point of the circle at its bond lengths from C3' and O4'
// nearest to where the torsions put it); O3' and C5' at standard angles on
// the ring, O5' and P by gamma and beta.
#pragma once

#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "model/backbone.hpp"
#include "model/backbone/clash.hpp"
#include "model/backbone/families.hpp"
#include "model/model.hpp"

namespace strandor::model::backbone {

using Eigen::Vector3d;

// The heavy atoms of a nucleotide's backbone, C1' among them.
enum Slot { kP, kOP1, kOP2, kO5, kC5, kC4, kO4, kC3, kO3, kC2, kO2, kC1, kSlots };
constexpr std::array<const char*, kSlots> kSlotName{"P", "OP1", "OP2", "O5'", "C5'", "C4'",
                                                     "O4'", "C3'", "O3'", "C2'", "O2'", "C1'"};
using Heavy = std::array<Vector3d, kSlots>;
// The bonds between the backbone slots of one nucleotide.
constexpr std::array<std::pair<int, int>, 12> kBackboneBonds{{{kP, kOP1}, {kP, kOP2}, {kP, kO5}, {kO5, kC5},
                                                              {kC5, kC4}, {kC4, kO4}, {kC4, kC3}, {kC3, kO3},
                                                              {kC3, kC2}, {kC2, kO2}, {kC2, kC1}, {kC1, kO4}}};

// An atom of the chain by residue and slot (a window's moving atoms).
struct MovingAtom { int residue, slot; };

// The range real sugars show: the amplitude, and the two ring angles' departures.
constexpr double kAmplitudeMin = 20.0 * kRadPerDegD, kAmplitudeMax = 50.0 * kRadPerDegD,
                 kRingAngleMax = 6.0 * kRadPerDegD;

// How far each slot can stand from its nucleotide's C1', whatever the free
// variables, along the path the nucleotide is built by: a bond adds its
// length, and two bonds that meet at a fixed valence angle add the distance
// across that angle (at its widest: C1'-C2'-C3' is the larger of the two
// sugars' angles, bent as far as the ring may bend).
extern const std::array<double, kSlots> kSlotReach;
// A fixed atom farther than this from a moving nucleotide's C1' is never
// within the clash distance of one of its atoms.
extern const double kReach;

// The fixed part a nucleotide hangs from: C1' and its base.
struct Base {
  bool usable = false;
  // C1', glycosidic N, the atom that defines chi (not a number where missing)
  Vector3d c1 = Vector3d::Constant(std::numeric_limits<double>::quiet_NaN()), n = c1, cx = c1;
  std::vector<Vector3d> heavy;             // base heavy atoms (C1' excluded)
  std::vector<std::pair<int, int>> bonds;  // between heavy atoms (indices into `heavy`)
  int glycosidic = -1;                     // index of N9/N1 in `heavy`
  bool purine = false;                     // N9 present: a purine
};

// Whether the atom name is one of the sugar-phosphate backbone's (its
// hydrogens and the terminal ones among them).
bool is_backbone_name(const std::string& name);

// The residue's C1' and base heavy atoms; usable where C1', the glycosidic N
// and the chi atom are there, bonded, at a bond angle.
Base read_base(const ModelResidue& residue);

// O5' and P at torsions gamma and beta from the sugar; the phosphate
// oxygens, until the O3' before them is known, on the P.
void place_o5_p(Heavy& h, double gamma, double beta);

// The nucleotide's heavy atoms from its variables q (kVars of them).
void build_nucleotide(const Base& base, const double* q, Kind kind, Heavy& h);
// h, built from q by build_nucleotide, built again after q[variable]
// changed: only the atoms that variable moves, with the same numbers a
// whole build gives (the amplitude and the C2' ring angle move C3' on, the
// C3' ring angle C4' on, gamma and beta O5' and P).
void rebuild_nucleotide(const Base& base, const double* q, Kind kind, Heavy& h, int variable);

// OP1 and OP2 of h, once the O3' before it is known.
void place_phosphate_oxygens(Heavy& h, const Vector3d& o3_previous);

// The link O3'(first)-P(second): its length, the two angles at O3' and P,
// and the torsions alpha, epsilon and zeta about it.
struct Link {
  double length, c3_o3_p, o3_p_o5, alpha, epsilon, zeta;  // angles in radians
};
Link measure(const Heavy& first, const Heavy& second);
// The link's length and two angles alone, for judging it (its torsions left 0).
Link measure_closure(const Heavy& first, const Heavy& second);

// How far a link is outside its limits, in units of the tolerance (<= 1: inside).
double link_violation(const Link& k, const LinkLimits& limits);

// How far the ring angles that the torsions do not set are from standard, in
// units of the angle tolerance.
double ring_violation(const Heavy& h, const double* q, const LinkLimits& limits);

// The residue's atoms as written: the backbone's heavy atoms of h (no
// phosphate on the 5' residue; O2' in RNA only), `kept` (its base atoms as
// given, the base hydrogens after the backbone's), every backbone hydrogen,
// and HO5' on the 5' residue, HO3' on the 3' one. Points of h that are not
// finite must already be replaced; atoms still not finite come out at the
// origin.
std::vector<ModelAtom> full_nucleotide(std::vector<ModelAtom> kept, const Heavy& h, const Base& base, const Vars& q,
                                       Kind kind, bool five_prime, bool three_prime);

}  // namespace strandor::model::backbone
