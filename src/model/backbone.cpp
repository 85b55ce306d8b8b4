// The backbone builder: internal coordinates outward from the fixed base and
// C1', closed step by step with a small least-squares problem over the free
// torsions of the step's two nucleotides (docs/backbone.md).
#include "model/backbone.hpp"

#include "model/components.hpp"
#include "model/side_task.hpp"
#include "geometry/constants.hpp"
#include "model/backbone/contact_index.hpp"
#include "model/backbone/families.hpp"
#include "model/backbone/placement.hpp"
#include "model/backbone/standard_geometry.hpp"
#include "textio/error.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Eigen/Geometry>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

namespace strandor::model {
namespace {

using namespace backbone;
using Eigen::Vector3d;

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

// Widths of the priors (degrees) and of the closure terms.
constexpr double kTorsionWidth = 40.0 * kRadPerDegD, kPhaseWidth = 50.0 * kRadPerDegD, kAmplitudeWidth = 5.0 * kRadPerDegD;
constexpr double kLengthWidth = 0.005, kAngleWidth = 0.5 * kRadPerDegD, kRingAngleWidth = 0.5 * kRadPerDegD;
constexpr double kRingAngleSpread = 2.0 * kRadPerDegD;  // how far the C2' and C3' ring angles are let go
constexpr double kRingAngleSoft = 3.5 * kRadPerDegD, kRingAngleStiff = 0.1 * kRadPerDegD;  // and past which they are held
constexpr int kRestarts = 2;
// A remembered conformation, or one solver step from it, is taken only with
// its links within this share of their tolerances: the written coordinates
// (three decimals) then still measure inside the limits.
constexpr double kRememberedMargin = 0.5;
constexpr int kHintedTrials = 1;  // for a step started where the same step closed before
constexpr int kGridStarts = 4;  // geometric starts tried for a step the families leave open
// Residual evaluations a step may take before it stops trying new starts.
// A step closes in about 150 (up to a few thousand for a non-canonical one);
// one that cannot close would otherwise try every start in three windows.
// Steps whose C1' atoms stand closer or farther apart than real steps do
// (below 3.8 or beyond 8 A; real steps keep about 4.5 to 7 A) get a smaller
// share: they rarely close, and crowded bases make every evaluation dear.
// A fuzz build (sanitizers and coverage, some thirty times slower) gives each
// step a fortieth of these, so that a run of hard steps fits in the fuzzer's
// time limit; the paths taken are the same.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr long kBudgetShare = 40;
#else
constexpr long kBudgetShare = 1;
#endif
constexpr long kStepBudget = 20000 / kBudgetShare;
constexpr long kUnlikelyStepBudget = 1500 / kBudgetShare;
constexpr long kSettleBudget = 4000 / kBudgetShare;  // for settling the chain about a step left open
// A step its share leaves open is solved again with more restarts and a
// larger share, from a store the whole chain draws on: a few hard steps in
// a real helix close, and a chain of steps that cannot close costs at most
// the store more.
constexpr long kHardStepBudget = 50000 / kBudgetShare;
constexpr long kHardChainBudget = 100000 / kBudgetShare;
constexpr int kHardRestarts = 20;
long step_budget(const Eigen::Vector3d& c1, const Eigen::Vector3d& c1_next) {
  const double d = (c1_next - c1).norm();
  return d < 3.8 || d > 8.0 ? kUnlikelyStepBudget : kStepBudget;
}
constexpr double kAmplitudeMin = 20.0 * kRadPerDegD, kAmplitudeMax = 50.0 * kRadPerDegD, kRingAngleMax = 6.0 * kRadPerDegD;
constexpr double kClashTarget = 2.95, kClashWidth = 0.02;
// Held to the limits: a link's departure costs steeply past this share of
// its tolerance (one tolerance past costs as much as kLimitStiff tolerances
// more at the usual rate), and contacts are kept to this distance.
constexpr double kLimitSoft = 0.6, kLimitStiff = 0.05, kClashHeld = 2.7;
constexpr double kHeldClashWeight = 4.0;  // where the links then hold but a contact does not
constexpr long kHeldBudget = 2000 / kBudgetShare;
// A bound a little above kClashTarget squared: beyond it a pair cannot be within kClashTarget.
constexpr double kClashTargetSquared = kClashTarget * kClashTarget * (1 + 1e-9);
// The closest a closed window lets two non-bonded heavy atoms come; a
// contact is looked for only under it (every test of one is against it).
constexpr double kClashLimit = LinkLimits{}.clash, kClashLimitSquared = kClashLimit * kClashLimit;
// In ranking the starts of a window, a ring bent one tolerance past its limit
// weighs as much as the window's own link a hundred tolerances off.
constexpr double kRingRank = 100.0;

// ---------------------------------------------------------------- one nucleotide

enum Slot { kP, kOP1, kOP2, kO5, kC5, kC4, kO4, kC3, kO3, kC2, kO2, kC1, kSlots };
constexpr std::array<const char*, kSlots> kSlotName{"P", "OP1", "OP2", "O5'", "C5'", "C4'",
                                                     "O4'", "C3'", "O3'", "C2'", "O2'", "C1'"};
using Heavy = std::array<Vector3d, kSlots>;
// How far each slot can stand from its nucleotide's C1', whatever the free
// variables, along the path the nucleotide is built by: a bond adds its
// length, and two bonds that meet at a fixed valence angle add the distance
// across that angle (at its widest: C1'-C2'-C3' is the larger of the two
// sugars' angles, bent as far as the ring may bend).
double across(double first, double second, double angle) {
  return std::sqrt(first * first + second * second - 2 * first * second * std::cos(angle));
}
const std::array<double, kSlots> kSlotReach = [] {
  std::array<double, kSlots> r{};
  r[kC1] = 0;
  r[kO4] = kC1O4;
  r[kC2] = kC1C2;
  r[kC3] = across(kC1C2, kC2C3, std::max(kC1C2C3.c3endo, kC1C2C3.c2endo) * kRadPerDegD + kRingAngleMax);
  r[kC4] = r[kC3] + kC3C4;
  r[kO3] = r[kC3] + kC3O3;
  r[kC5] = r[kC4] + kC4C5;
  r[kO5] = r[kC4] + across(kC4C5, kC5O5, kC4C5O5);
  r[kP] = std::min(r[kO5] + kO5P, r[kC5] + across(kC5O5, kO5P, kC5O5P));
  r[kOP1] = r[kOP2] = r[kP] + kPOP;
  r[kO2] = r[kC2] + kC2O2;
  return r;
}();
// A fixed atom farther than this from a moving nucleotide's C1' is never
// within the clash distance of one of its atoms.
const double kReach = *std::max_element(kSlotReach.begin(), kSlotReach.end()) + kClashTarget + 1e-6;

struct Base {
  bool usable = false;
  // C1', glycosidic N, the atom that defines chi (not a number where missing)
  Vector3d c1 = Vector3d::Constant(std::numeric_limits<double>::quiet_NaN()), n = c1, cx = c1;
  std::vector<Vector3d> heavy;        // base heavy atoms (C1' excluded)
  std::vector<std::pair<int, int>> bonds;  // between heavy atoms (indices into `heavy`)
  int glycosidic = -1;                // index of N9/N1 in `heavy`
};

// O5' and P at torsions gamma and beta from the sugar; the phosphate
// oxygens, until the O3' before them is known, on the P.
void place_o5_p(Heavy& h, double gamma, double beta) {
  h[kO5] = place_torsion(h[kC3], h[kC4], h[kC5], kC5O5, kTurnC4C5O5, gamma);
  h[kP] = place_torsion(h[kC4], h[kC5], h[kO5], kO5P, kTurnC5O5P, beta);
  h[kOP1] = h[kP];
  h[kOP2] = h[kP];
}

void build_nucleotide(const Base& base, const double* q, Kind kind, Heavy& h) {
  // The amplitude and the two ring-angle departures stay in the range real
  // sugars show, whatever the solver tries.
  double chi = q[0], phase = q[1], gamma = q[3], beta = q[4];
  double amplitude = std::clamp(q[2], kAmplitudeMin, kAmplitudeMax);
  double bend2 = std::clamp(q[5], -kRingAngleMax, kRingAngleMax), bend3 = std::clamp(q[6], -kRingAngleMax, kRingAngleMax);
  double s = pucker_blend(phase);
  h[kC1] = base.c1;
  h[kO4] = place_torsion(base.cx, base.n, base.c1, kC1O4, kNC1O4.at(s), chi);
  h[kC2] = place_two_angles(base.c1, base.n, h[kO4], kC1C2, kNC1C2.at(s), kO4C1C2.at(s), +1);
  double nu1 = amplitude * std::cos(phase - 144.0 * kRadPerDegD);
  double nu2 = amplitude * std::cos(phase);
  h[kC3] = place_torsion(h[kO4], h[kC1], h[kC2], kC2C3, kC1C2C3.at(s) + bend2, nu1);
  Vector3d c4 = place_torsion(h[kC1], h[kC2], h[kC3], kC3C4, kC2C3C4.at(s) + bend3, nu2);
  // Close the ring: C4' on the circle at its bond lengths from C3' and O4',
  // at the point nearest the one the torsions give.
  Vector3d d = h[kO4] - h[kC3];
  double dd = d.norm();
  if (dd > 1e-6 && dd < kC3C4 + kC4O4 && dd > std::abs(kC3C4 - kC4O4)) {
    Vector3d e = d / dd;
    double t = (dd * dd + kC3C4 * kC3C4 - kC4O4 * kC4O4) / (2 * dd);
    double radius = std::sqrt(std::max(kC3C4 * kC3C4 - t * t, 0.0));
    Vector3d centre = h[kC3] + t * e;
    Vector3d p = c4 - centre;
    p -= p.dot(e) * e;
    c4 = centre + radius * unit_or_perpendicular(p, e);
  }
  h[kC4] = c4;
  h[kO3] = place_two_angles(h[kC3], h[kC2], h[kC4], kC3O3, kC2C3O3.at(s), kC4C3O3.at(s), -1);
  h[kC5] = place_two_angles(h[kC4], h[kC3], h[kO4], kC4C5, kC3C4C5.at(s), kO4C4C5.at(s), +1);
  h[kO2] = kind == Kind::kRna ? place_two_angles(h[kC2], h[kC1], h[kC3], kC2O2, kC1C2O2, kC3C2O2, -1) : h[kC2];
  place_o5_p(h, gamma, beta);
}

void place_phosphate_oxygens(Heavy& h, const Vector3d& o3_previous) {
  h[kOP1] = place_pair(h[kP], o3_previous, h[kO5], kPOP, kTurnHalfOPO, +1);
  h[kOP2] = place_pair(h[kP], o3_previous, h[kO5], kPOP, kTurnHalfOPO, -1);
}

struct Link {
  double length, c3_o3_p, o3_p_o5, alpha, epsilon, zeta;  // angles in radians
};

Link measure(const Heavy& first, const Heavy& second) {
  return {(first[kO3] - second[kP]).norm(),
          angle_at(first[kC3], first[kO3], second[kP]),
          angle_at(first[kO3], second[kP], second[kO5]),
          dihedral(first[kO3], second[kP], second[kO5], second[kC5]),
          dihedral(first[kC4], first[kC3], first[kO3], second[kP]),
          dihedral(first[kC3], first[kO3], second[kP], second[kO5])};
}

// How far a link is outside its limits, in units of the tolerance (<= 1: inside).
double link_violation(const Link& k, const LinkLimits& limits) {
  double v = std::abs(k.length - limits.length) / limits.length_tolerance;
  v = std::max(v, std::abs(k.c3_o3_p / kRadPerDegD - limits.c3_o3_p) / limits.angle_tolerance);
  v = std::max(v, std::abs(k.o3_p_o5 / kRadPerDegD - limits.o3_p_o5) / limits.angle_tolerance);
  return std::isfinite(v) ? v : std::numeric_limits<double>::max();
}

// How far the ring angles that the torsions do not set are from standard, in
// units of the angle tolerance.
double ring_violation(const Heavy& h, const double* q, const LinkLimits& limits) {
  double s = pucker_blend(q[1]);
  double v = std::max(std::abs(angle_at(h[kC3], h[kC4], h[kO4]) - kC3C4O4.at(s)),
                      std::abs(angle_at(h[kC4], h[kO4], h[kC1]) - kC4O4C1.at(s)));
  v = std::max({v, std::abs(q[5]), std::abs(q[6])});
  v /= limits.angle_tolerance * kRadPerDegD;
  return std::isfinite(v) ? v : std::numeric_limits<double>::max();
}

// ---------------------------------------------------------------- the chain being built

bool is_backbone_name(const std::string& name) {
  // By their packed bytes (every name listed is shorter than eight bytes).
  static const std::array<std::uint64_t, 23> names = [] {
    constexpr std::array<std::string_view, 23> listed{
        "P", "OP1", "OP2", "OP3", "O5'", "C5'", "C4'", "O4'", "C3'", "O3'", "C2'", "O2'",
        "H5'", "H5''", "H4'", "H3'", "H2'", "H2''", "HO2'", "H1'", "HO5'", "HO3'", "HOP3"};
    std::array<std::uint64_t, 23> keys{};
    for (size_t i = 0; i < listed.size(); ++i) keys[i] = *packed_name(listed[i]);
    std::sort(keys.begin(), keys.end());
    return keys;
  }();
  const std::optional<std::uint64_t> key = packed_name(name);
  return key && std::binary_search(names.begin(), names.end(), *key);
}

Base read_base(const ModelResidue& residue) {
  Base base;
  bool has_c1 = false, has_n = false, has_cx = false;
  bool purine = std::any_of(residue.atoms.begin(), residue.atoms.end(),
                            [](const ModelAtom& a) { return a.name == "N9"; });
  const std::string n_name = purine ? "N9" : "N1", cx_name = purine ? "C4" : "C2";
  base.heavy.reserve(residue.atoms.size());
  for (const ModelAtom& atom : residue.atoms) {
    if (!atom.xyz.allFinite()) continue;
    if (atom.name == "C1'") {
      base.c1 = atom.xyz;
      has_c1 = true;
      continue;
    }
    if (is_backbone_name(atom.name) || atom.element == "H" || (!atom.name.empty() && atom.name[0] == 'H')) continue;
    if (atom.name == n_name) {
      base.n = atom.xyz;
      has_n = true;
      base.glycosidic = static_cast<int>(base.heavy.size());
    }
    if (atom.name == cx_name) {
      base.cx = atom.xyz;
      has_cx = true;
    }
    base.heavy.push_back(atom.xyz);
  }
  // The glycosidic bond and the base bond that define chi must be bonds.
  auto bond_like = [](const Vector3d& p, const Vector3d& q) {
    double d = (p - q).norm();
    return d > 1.0 && d < 2.0;
  };
  base.usable = has_c1 && has_n && has_cx && bond_like(base.c1, base.n) && bond_like(base.n, base.cx) &&
                angle_at(base.c1, base.n, base.cx) > 60.0 * kRadPerDegD && angle_at(base.c1, base.n, base.cx) < 170.0 * kRadPerDegD;
  base.bonds.reserve(base.heavy.size() + 2);  // a base of one or two rings has as many bonds as atoms, or one more
  for (int i = 0; i < static_cast<int>(base.heavy.size()); ++i)
    for (int j = i + 1; j < static_cast<int>(base.heavy.size()); ++j)
      if ((base.heavy[i] - base.heavy[j]).norm() < 1.75) base.bonds.emplace_back(i, j);
  return base;
}

// The bonds between the backbone slots of one nucleotide.
constexpr std::array<std::pair<int, int>, 12> kBackboneBonds{{{kP, kOP1}, {kP, kOP2}, {kP, kO5}, {kO5, kC5},
                                                              {kC5, kC4}, {kC4, kO4}, {kC4, kC3}, {kC3, kO3},
                                                              {kC3, kC2}, {kC2, kO2}, {kC2, kC1}, {kC1, kO4}}};

// For the contact test: a little more than twice the clash limit.
using ContactIndex = CubeIndex<5210>;
static_assert(ContactIndex::kSide > 2 * kClashLimit);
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
bool near_new(const FinishedFirst& f, const Vector3d& p) {
  bool near = false;
  f.added.near(p, [&](const NewObstacleIndex::Item& q) {
    near = near || (q.xyz - p).squaredNorm() < kNewObstacleReach * kNewObstacleReach;
  });
  return near;
}
// Whether a new atom stands within reach of a box a residue's moving atoms swept.
bool near_new(const FinishedFirst& f, const std::vector<std::array<Box, kSlots>>& swept);

// A window's clash pairs as indices into its local atom table, the same for
// every window of the same shape (see Window::prepare_clash_lists).
// Atoms other than the moving ones are held by residue (from the window's
// lo) and place in that residue's part of the table, residue << kPlaceBits
// | place.
struct Topology {
  static constexpr int kPlaceBits = 20, kPlaceMask = (1 << kPlaceBits) - 1;
  struct Moving { int residue, slot; };  // residue counted from the window's lo
  std::vector<Moving> moving;
  std::vector<int> fixed_backbone, bonded, backbone_partner;  // atoms by residue and place
  std::vector<int> bonded_begin, mover, mover_begin, backbone_begin;
};
// FNV-1a over the numbers of a key (a window's shape, a step's placement).
struct NumbersHash {
  template <class T>
  size_t operator()(const std::vector<T>& key) const {
    size_t h = 1469598103934665603ull;
    for (T v : key) h = (h ^ static_cast<size_t>(v)) * 1099511628211ull;
    return h;
  }
};
// A chain of bases of a few kinds has a few dozen window shapes; past this
// many (bases of many odd geometries), a new shape's lists are worked out
// and not kept.
constexpr size_t kMostShapes = 4096;

struct Builder {
  Kind kind;
  LinkLimits limits;
  std::vector<Base> bases;
  std::vector<Heavy> heavy;
  std::vector<Vars> vars;
  std::vector<Family> family;
  std::vector<bool> built;
  std::vector<bool> closed;  // per step (residue, residue + 1): its window closed it
  // Per residue: the window that placed it last closed (its links, rings and
  // contacts all within the limits).
  std::vector<bool> placed_clear;
  const std::vector<Vector3d>* obstacles = nullptr;
  // Where the moving atoms stood whenever the obstacles were looked at
  // (clash terms, contact tests): per residue and slot the box about every
  // such position, kept only when asked for (see add_backbone(Model&)).
  std::vector<std::array<Box, kSlots>>* swept = nullptr;
  // With a watch: once strand I is finished, what was swept so far is
  // checked against its new atoms, then every new position.
  Watch* watch = nullptr;
  void sweep(int residue, int slot, const Vector3d& p) {
    if (!swept || !p.allFinite()) return;
    (*swept)[residue][slot].extend(p);
    if (!watch) return;
    const FinishedFirst* f = watch->finished.load(std::memory_order_acquire);
    if (!f) return;
    if (!watch->checked) {
      watch->checked = true;
      if (!f->same_points || near_new(*f, *swept)) throw Abandoned{};
    } else if (near_new(*f, p)) {
      throw Abandoned{};
    }
  }
  // The points that never move, by cube: every residue's C1' and base atoms,
  // and the obstacles that count; a window looks only at those near it, so
  // the cost of a step does not grow with the length of the helix.
  ContactIndex fixed_points;
  void index_fixed_points() {
    std::vector<ContactIndex::Item> all;
    std::size_t count = obstacles ? obstacles->size() : 0;
    for (const Base& b : bases) count += 1 + b.heavy.size();
    all.reserve(count);
    for (int r = 0; r < static_cast<int>(bases.size()); ++r) {
      all.push_back({bases[r].c1, r, -1});
      for (int k = 0; k < static_cast<int>(bases[r].heavy.size()); ++k) all.push_back({bases[r].heavy[k], r, k});
    }
    if (obstacles)
      for (int i = 0; i < static_cast<int>(obstacles->size()); ++i)
        if (counts_as_obstacle((*obstacles)[i])) all.push_back({(*obstacles)[i], -1, i});
    fixed_points.build(std::move(all));
  }
  static bool counts_as_obstacle(const Vector3d& q) { return q.allFinite() && q.cwiseAbs().maxCoeff() <= 1e9; }
  // The obstacles within kReach of residue r's C1' (their indices, in order), found once per residue.
  std::vector<std::vector<int>> near_of;
  std::vector<bool> near_found;
  const std::vector<int>& obstacles_near(int r) {
    if (near_found.empty()) {
      near_of.assign(bases.size(), {});
      near_found.assign(bases.size(), false);
    }
    if (near_found[r]) return near_of[r];
    near_found[r] = true;
    std::vector<int>& near = near_of[r];
    const Vector3d& c = bases[r].c1;
    if (!obstacles || !counts_as_obstacle(c)) return near;
    fixed_points.within(c, kReach, [&](const ContactIndex::Item& q) {
      if (q.residue < 0 && (q.xyz - c).squaredNorm() <= kReach * kReach) near.push_back(q.atom);
    });
    std::sort(near.begin(), near.end());
    return near;
  }
  // Evaluations of the closure residuals so far, and where the current
  // step's share ends: a step that will not close stops taking new starts
  // once its share is spent, so no input costs more than its share a step.
  mutable long evaluations = 0;
  long budget_end = 0;
  bool budget_spent() const { return evaluations >= budget_end; }
  int restarts = kRestarts;  // scattered restarts of a window still open
  long hard_left = kHardChainBudget;

  // The clash pairs of every window shape met so far.
  std::unordered_map<std::vector<int>, Topology, NumbersHash> shapes;
  std::vector<int> shape_scratch;

  // Which slots a nucleotide has (the 5' one no phosphate, DNA no O2').
  bool has_slot(int residue, int slot) const {
    if (slot == kO2 && kind != Kind::kRna) return false;
    if ((slot == kP || slot == kOP1 || slot == kOP2) && residue == 0) return false;
    return true;
  }
};

// One window: the nucleotides first..last move; the links between them
// close, the link (first - 1, first) is held closed if it was, and the last
// link (last - 1, last) is the step the window is for.
struct Window {
  Builder* b = nullptr;
  int first = 0, last = 1;
  bool with_previous = false;  // the link (first - 1, first) is held
  bool with_next = false;      // the link (last, last + 1) is held
  bool with_clash = false;
  // Links held to their limits rather than drawn to their ideal values, and
  // contacts kept only clear of the accepted distance (the last try of a
  // window still open).
  bool to_limits = false;
  double clash_weight = 1.0;  // of the clash terms
  double own_weight = 1.0;  // weight of the closure terms of the window's own step
  // Clash pairs: moving atom (residue, slot) against a fixed point or another moving atom.
  struct MovingAtom { int residue, slot; };
  std::vector<MovingAtom> moving;
  // The atoms a clash is counted with: the backbone slots, C1' and base
  // atoms of residues lo..hi, and the obstacles.
  int lo = 0, hi = 0;
  struct Local { int residue, slot; bool present; bool is_moving; Vector3d xyz; };
  std::vector<Local> atoms;  // slot -1: a base atom
  // Per residue lo + k: where its atoms begin in `atoms` (its kSlots slots, C1'
  // among them, then its base atoms).
  std::vector<int> start;
  int slot_index(int k, int slot) const { return start[k] + slot; }
  int base_index(int k, int atom) const { return start[k] + kSlots + atom; }
  std::vector<int> fixed_backbone;  // the backbone atoms present that do not move (not C1')
  // Per moving atom m, those of them not bonded to it, backbone_partner[backbone_begin[m] ..]
  std::vector<int> backbone_partner, backbone_begin;
  // Per moving atom m, the fixed atoms bonded to it through three bonds or
  // fewer, bonded[bonded_begin[m] .. bonded_begin[m + 1]), and the moving
  // ones after it that are not, mover[mover_begin[m] .. mover_begin[m + 1]).
  std::vector<int> bonded, bonded_begin;
  std::vector<int> mover, mover_begin;
  // For the clash terms of the solver, made when first asked for (most
  // windows are only judged): per moving atom m, its fixed partners
  // fixed[fixed_begin[m] .. fixed_begin[m + 1]): the fixed atoms and the
  // obstacles within reach of its residue's C1', in their order, less the
  // bonded ones.
  std::vector<Vector3d> fixed;
  std::vector<int> fixed_begin;
  bool fixed_ready = false;
  void count_clashes(bool on) {
    with_clash = on;
    if (on && !fixed_ready) {
      prepare_fixed_partners();
      prepare_clash_reach();
    }
  }
  std::span<const Vector3d> fixed_partners(size_t m) const {
    return {fixed.data() + fixed_begin[m], fixed.data() + fixed_begin[m + 1]};
  }
  std::span<const int> moving_partners(size_t m) const {
    return {mover.data() + mover_begin[m], mover.data() + mover_begin[m + 1]};
  }

  int count() const { return last - first + 1; }
  int inputs() const { return count() * kVars; }
  int residuals() const {
    return (with_previous ? 6 : 0) + 6 * (count() - 1) + (with_next ? 6 : 0) + count() * (kVars + 2) +
           (with_clash ? static_cast<int>(moving.size()) : 0);
  }

  // `built`: how many of h's first nucleotides are already built from x
  // (their phosphate oxygens not yet placed).
  void positions(const double* x, std::vector<Heavy>& h, int built = 0) const {
    h.resize(count());
    for (int k = built; k < count(); ++k) build_nucleotide(b->bases[first + k], x + k * kVars, b->kind, h[k]);
    if (first > 0 && b->built[first - 1]) place_phosphate_oxygens(h[0], b->heavy[first - 1][kO3]);
    for (int k = 1; k < count(); ++k) place_phosphate_oxygens(h[k], h[k - 1][kO3]);
  }

  const Vector3d& at(const std::vector<Heavy>& h, const MovingAtom& m) const { return h[m.residue - first][m.slot]; }

  // Past kLimitSoft of its tolerance, a departure costs steeply.
  static double held(double departure, double tolerance, double width) {
    const double excess = std::max(std::abs(departure) - kLimitSoft * tolerance, 0.0);
    return departure / width + std::copysign(excess / (kLimitStiff * tolerance), departure);
  }
  static void link_terms(const Link& k, const Family& f, const LinkLimits& limits, double weight, bool to_limits,
                         double* r) {
    const double length = k.length - limits.length, c3_o3_p = k.c3_o3_p - limits.c3_o3_p * kRadPerDegD,
                 o3_p_o5 = k.o3_p_o5 - limits.o3_p_o5 * kRadPerDegD;
    if (to_limits) {
      r[0] = weight * held(length, limits.length_tolerance, kLengthWidth);
      r[1] = weight * held(c3_o3_p, limits.angle_tolerance * kRadPerDegD, kAngleWidth);
      r[2] = weight * held(o3_p_o5, limits.angle_tolerance * kRadPerDegD, kAngleWidth);
    } else {
      r[0] = weight * length / kLengthWidth;
      r[1] = weight * c3_o3_p / kAngleWidth;
      r[2] = weight * o3_p_o5 / kAngleWidth;
    }
    r[3] = wrap(k.alpha - f.alpha * kRadPerDegD) / kTorsionWidth;
    r[4] = wrap(k.epsilon - f.epsilon * kRadPerDegD) / kTorsionWidth;
    r[5] = wrap(k.zeta - f.zeta * kRadPerDegD) / kTorsionWidth;
  }

  // A ring-angle departure costs little while it stays well inside what a
  // closed step accepts, and steeply past that: the solver bends a torsion
  // rather than the ring.
  static double ring_departure_term(double q) {
    const double excess = std::max(std::abs(q) - kRingAngleSoft, 0.0);
    return q / kRingAngleSpread + std::copysign(excess / kRingAngleStiff, q);
  }

  static void var_terms(const double* q, const Family& f, double* r) {
    r[0] = wrap(q[0] - f.chi * kRadPerDegD) / kTorsionWidth;
    r[1] = wrap(q[1] - f.phase * kRadPerDegD) / kPhaseWidth;
    r[2] = (q[2] - f.amplitude * kRadPerDegD) / kAmplitudeWidth;
    r[3] = wrap(q[3] - f.gamma * kRadPerDegD) / kTorsionWidth;
    r[4] = wrap(q[4] - f.beta * kRadPerDegD) / kTorsionWidth;
    r[5] = ring_departure_term(q[5]);
    r[6] = ring_departure_term(q[6]);
  }

  // The two ring angles the torsions do not set, at their standard values:
  // the ring closed at C4'-O4' stays a sugar ring.
  static void ring_terms(const Heavy& h, double phase, double* r) {
    double s = pucker_blend(phase);
    r[0] = (angle_at(h[kC3], h[kC4], h[kO4]) - kC3C4O4.at(s)) / kRingAngleWidth;
    r[1] = (angle_at(h[kC4], h[kO4], h[kC1]) - kC4O4C1.at(s)) / kRingAngleWidth;
  }

  mutable std::vector<Heavy> scratch;  // the positions of the last evaluation

  void evaluate(const double* x, double* r) const {
    ++b->evaluations;
    positions(x, scratch);
    residuals_of(scratch, x, r);
  }

  // The forward-difference Jacobian exactly as Eigen's NumericalDiff takes it
  // (the same steps, the same evaluations counted, the same numbers), with
  // each column's positions rebuilt only for the nucleotide its variable
  // moves. Returns the evaluations made.
  int jacobian(const Eigen::VectorXd& x0, Eigen::MatrixXd& jac) const {
    const int n = inputs();
    Eigen::VectorXd val1(residuals()), val2(residuals());
    std::vector<Heavy> base;
    ++b->evaluations;
    positions(x0.data(), base);
    residuals_of(base, x0.data(), val1.data());
    const double eps = std::sqrt(std::numeric_limits<double>::epsilon());
    Eigen::VectorXd x = x0;
    std::vector<Heavy> h = base;
    for (int j = 0; j < n; ++j) {
      double step = eps * std::abs(x[j]);
      if (step == 0.) step = eps;
      x[j] += step;
      ++b->evaluations;
      const int k = j / kVars;
      // gamma and beta move only the atoms from O5' on, built from the rest.
      if (j % kVars == 3 || j % kVars == 4)
        place_o5_p(h[k], x[k * kVars + 3], x[k * kVars + 4]);
      else
        build_nucleotide(b->bases[first + k], x.data() + k * kVars, b->kind, h[k]);
      if (k > 0) place_phosphate_oxygens(h[k], h[k - 1][kO3]);
      else if (first > 0 && b->built[first - 1]) place_phosphate_oxygens(h[0], b->heavy[first - 1][kO3]);
      if (k + 1 < count()) place_phosphate_oxygens(h[k + 1], h[k][kO3]);
      // Only the residuals nucleotide k reaches are worked out again; the
      // others are the same numbers as at x0.
      val2 = val1;
      residuals_of(h, x.data(), val2.data(), k);
      x[j] = x0[j];
      jac.col(j) = (val2 - val1) / step;
      h[k] = base[k];
      if (k + 1 < count()) h[k + 1] = base[k + 1];
    }
    return n + 1;
  }

  // Whether moving atom m is placed by nucleotide k of the window: its own,
  // or the phosphate oxygens of the next (they follow the O3' before).
  bool placed_by(const MovingAtom& m, int k) const {
    const int own = m.residue - first;
    return own == k || (own == k + 1 && (m.slot == kOP1 || m.slot == kOP2));
  }
  // Per moving atom, a bit for each nucleotide of the window whose variables
  // change its clash term (its own position or a moving partner's).
  std::vector<unsigned> clash_reach;
  void prepare_clash_reach() {
    clash_reach.assign(moving.size(), 0u);
    for (size_t m = 0; m < moving.size(); ++m)
      for (int k = 0; k < count(); ++k) {
        bool reached = placed_by(moving[m], k);
        for (int other : moving_partners(m)) reached = reached || placed_by(moving[other], k);
        if (reached) clash_reach[m] |= 1u << k;
      }
  }

  // The residuals of the positions h built from x. With `only` >= 0, just
  // those that nucleotide `only` of the window changes are written.
  void residuals_of(const std::vector<Heavy>& h, const double* x, double* r, int only = -1) const {
    auto counts = [&](int k) { return only < 0 || only == k; };
    const bool partial_clash = only >= 0 && clash_reach.size() == moving.size();
    int i = 0;
    if (with_previous) {
      if (counts(0)) link_terms(measure(b->heavy[first - 1], h[0]), b->family[first], b->limits, 1.0, to_limits, r + i);
      i += 6;
    }
    for (int k = 0; k + 1 < count(); ++k) {
      if (counts(k) || counts(k + 1))
        link_terms(measure(h[k], h[k + 1]), b->family[first + k + 1], b->limits,
                   k + 2 == count() ? own_weight : 1.0, to_limits, r + i);
      i += 6;
    }
    if (with_next) {
      if (counts(count() - 1))
        link_terms(measure(h[count() - 1], b->heavy[last + 1]), b->family[last + 1], b->limits, 1.0, to_limits, r + i);
      i += 6;
    }
    for (int k = 0; k < count(); ++k) {
      if (counts(k)) {
        var_terms(x + k * kVars, b->family[first + k], r + i);
        ring_terms(h[k], x[k * kVars + 1], r + i + kVars);
      }
      i += kVars + 2;
    }
    if (with_clash) {
      for (size_t m = 0; m < moving.size(); ++m) {
        if (partial_clash && !(clash_reach[m] >> only & 1u)) {
          ++i;
          continue;
        }
        const Vector3d& p = at(h, moving[m]);
        b->sweep(moving[m].residue, moving[m].slot, p);
        double sum = 0;
        const double target = to_limits ? kClashHeld : kClashTarget;
        auto add = [&](const Vector3d& q) {
          const double d2 = (p - q).squaredNorm();
          if (!(d2 < kClashTargetSquared)) return;  // far apart, as most are
          const double d = std::sqrt(d2);
          if (d < target) sum += (target - d) * (target - d);
        };
        for (const Vector3d& q : fixed_partners(m)) add(q);
        for (int other : moving_partners(m)) add(at(h, moving[other]));
        r[i++] = clash_weight * std::sqrt(sum) / kClashWidth;
      }
    }
    for (int k = 0; k < i; ++k)
      if (!std::isfinite(r[k])) r[k] = 1e6;  // (those not written already were)
  }

  // The closest non-bonded contact of the moving atoms, for the acceptance
  // test: exact where it is under the clash limit; the largest double where
  // none is.
  // `of_residue`: only the contacts of that moving residue's atoms, less
  // those with a later nucleotide that a window left open (that one's own
  // contacts hold them).
  double closest_contact(const std::vector<Heavy>& h, int of_residue = -1) const {
    // Squared distances under the limit's, and the root of the least (the same number).
    double closest = kClashLimitSquared;
    for (size_t m = 0; m < moving.size(); ++m) {
      const Vector3d& p = at(h, moving[m]);
      if (of_residue >= 0 && moving[m].residue != of_residue) {
        for (int other : moving_partners(m))
          if (moving[other].residue == of_residue) closest = std::min(closest, (p - at(h, moving[other])).squaredNorm());
        continue;
      }
      const std::span<const int> near(bonded.data() + bonded_begin[m], bonded.data() + bonded_begin[m + 1]);
      auto is_bonded = [&](int i) { return std::find(near.begin(), near.end(), i) != near.end(); };
      const bool obstacles = Builder::counts_as_obstacle(b->bases[moving[m].residue].c1);
      if (obstacles) b->sweep(moving[m].residue, moving[m].slot, p);
      // Only a point closer than the closest so far needs the bond test.
      b->fixed_points.near(p, [&](const ContactIndex::Item& q) {
        const double d2 = (p - q.xyz).squaredNorm();
        if (!(d2 < closest)) return;
        if (q.residue < 0 ? !obstacles
                          : q.residue < lo || q.residue > hi ||
                                is_bonded(q.atom < 0 ? slot_index(q.residue - lo, kC1) : base_index(q.residue - lo, q.atom)))
          return;
        closest = d2;
      });
      for (int k = backbone_begin[m]; k < backbone_begin[m + 1]; ++k) {
        const Local& q = atoms[backbone_partner[k]];
        if (of_residue >= 0 && q.residue > of_residue && !b->placed_clear[q.residue]) continue;
        closest = std::min(closest, (p - q.xyz).squaredNorm());
      }
      for (int other : moving_partners(m)) closest = std::min(closest, (p - at(h, moving[other])).squaredNorm());
    }
    return closest == kClashLimitSquared ? std::numeric_limits<double>::max() : std::sqrt(closest);
  }

  void prepare_clash_lists();
  void prepare_fixed_partners();
  Topology topology() const;
  void take(const Topology& t);
};

// The atoms within reach of the window and the pairs that are not bonded
// through three bonds or fewer. The pairs depend only on which backbone
// atoms the residues lo..hi have and how the moving residues' bases are
// bonded, so a window shaped like an earlier one takes that one's lists.
void Window::prepare_clash_lists() {
  Builder& B = *b;
  int n = static_cast<int>(B.bases.size());
  lo = std::max(0, first - 2);
  hi = std::min(n - 1, last + 2);
  auto is_moving = [&](int r) { return r >= first && r <= last; };
  // Local atom table: backbone slots and base atoms of residues lo..hi.
  atoms.clear();
  size_t table_size = 0;
  for (int r = lo; r <= hi; ++r) table_size += kSlots + B.bases[r].heavy.size();
  atoms.reserve(table_size);
  start.assign(hi - lo + 1, 0);
  std::vector<int>& shape = B.shape_scratch;
  shape.assign({first - lo, last - lo, hi - lo});
  for (int r = lo; r <= hi; ++r) {
    const Base& base = B.bases[r];
    bool has_backbone = base.usable && (B.built[r] || is_moving(r));
    int slots = 0;
    start[r - lo] = static_cast<int>(atoms.size());
    for (int s = 0; s < kSlots; ++s) {
      bool present = (s == kC1) || (has_backbone && B.has_slot(r, s));
      bool mov = is_moving(r) && s != kC1 && present;
      slots |= present << s;
      atoms.push_back({r, s, present, mov, s == kC1 ? base.c1 : B.heavy[r][s]});
    }
    for (const Vector3d& q : base.heavy) atoms.push_back({r, -1, true, false, q});
    // The lists hold an atom by its residue and its place there, so of the
    // other residues' bases (never within three bonds of a moving atom) the
    // shape need not say a thing.
    shape.push_back(slots);
    if (!is_moving(r)) continue;
    shape.insert(shape.end(), {static_cast<int>(base.heavy.size()), base.glycosidic, static_cast<int>(base.bonds.size())});
    for (auto [i, j] : base.bonds) shape.insert(shape.end(), {i, j});
  }
  fixed.clear();
  fixed_begin.assign(1, 0);
  fixed_ready = false;
  clash_reach.clear();
  auto found = B.shapes.find(shape);
  if (found == B.shapes.end()) {
    Topology made = topology();
    if (B.shapes.size() >= kMostShapes) {
      take(made);
      return;
    }
    found = B.shapes.emplace(shape, std::move(made)).first;
  }
  take(found->second);
}

// The lists of a window from those of one shaped the same.
void Window::take(const Topology& t) {
  moving.resize(t.moving.size());
  for (size_t m = 0; m < t.moving.size(); ++m) moving[m] = {t.moving[m].residue + lo, t.moving[m].slot};
  // An atom's index: where its residue starts in the table, and its place there.
  auto placed = [&](const std::vector<int>& refs, std::vector<int>& indices) {
    indices.resize(refs.size());
    for (size_t i = 0; i < refs.size(); ++i)
      indices[i] = start[refs[i] >> Topology::kPlaceBits] + (refs[i] & Topology::kPlaceMask);
  };
  placed(t.fixed_backbone, fixed_backbone);
  placed(t.bonded, bonded);
  bonded_begin = t.bonded_begin;
  mover = t.mover;
  mover_begin = t.mover_begin;
  placed(t.backbone_partner, backbone_partner);
  backbone_begin = t.backbone_begin;
}

// The pairs of the local atom table, worked out from its bonds (moving
// atoms by residue from lo, the other atoms by residue and place).
Topology Window::topology() const {
  const Builder& B = *b;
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
    for (auto [i, j] : kBackboneBonds) bond(slot_index(k, i), slot_index(k, j));
    const Base& base = B.bases[r];
    for (auto [i, j] : base.bonds) bond(base_index(k, i), base_index(k, j));
    if (base.glycosidic >= 0) bond(slot_index(k, kC1), base_index(k, base.glycosidic));
    if (r > lo) bond(slot_index(k - 1, kO3), slot_index(k, kP));
  }
  auto ref = [&](int i) {
    const int k = atoms[i].residue - lo;
    return k << Topology::kPlaceBits | (i - start[k]);
  };
  std::vector<int> moving_of(atoms.size(), -1), fixed_backbone_atoms;
  for (size_t i = 0; i < atoms.size(); ++i)
    if (atoms[i].is_moving) {
      moving_of[i] = static_cast<int>(t.moving.size());
      t.moving.push_back({atoms[i].residue - lo, atoms[i].slot});
    } else if (atoms[i].present && atoms[i].slot >= 0 && atoms[i].slot != kC1) {
      fixed_backbone_atoms.push_back(static_cast<int>(i));
      t.fixed_backbone.push_back(ref(static_cast<int>(i)));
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

void Window::prepare_fixed_partners() {
  Builder& B = *b;
  fixed_ready = true;
  // Per moving residue, the fixed atoms and obstacles within kReach of its
  // C1', in their order, with their squared distances from it (`atom`: the
  // index into atoms, or for an obstacle one past the last, bonded to
  // nothing).
  struct Candidate { Vector3d xyz; double d2; int atom; };
  const int unbonded = static_cast<int>(atoms.size());
  std::vector<std::vector<Candidate>> candidates(count());
  for (int r = first; r <= last; ++r) {
    const Vector3d& c1 = B.bases[r].c1;
    auto& list = candidates[r - first];
    for (size_t j = 0; j < atoms.size(); ++j) {
      if (atoms[j].is_moving || !atoms[j].present) continue;
      const double d2 = (atoms[j].xyz - c1).squaredNorm();
      if (!(d2 > kReach * kReach)) list.push_back({atoms[j].xyz, d2, static_cast<int>(j)});
    }
    for (int o : B.obstacles_near(r)) {
      const Vector3d& q = (*B.obstacles)[o];
      const double d2 = (q - c1).squaredNorm();
      if (!(d2 > kReach * kReach)) list.push_back({q, d2, unbonded});
    }
  }
  fixed.clear();
  fixed_begin.assign(1, 0);
  size_t most_fixed = 0;
  for (const auto& list : candidates) most_fixed = std::max(most_fixed, list.size());
  fixed.reserve(moving.size() * most_fixed);
  std::vector<char> is_bonded(unbonded + 1, 0);
  for (size_t m = 0; m < moving.size(); ++m) {
    for (int k = bonded_begin[m]; k < bonded_begin[m + 1]; ++k) is_bonded[bonded[k]] = 1;
    // A fixed point farther from the moving atom's C1' than the atom can
    // reach plus the clash distance never counts: it is left out.
    const double reach = kSlotReach[moving[m].slot] + kClashTarget + 1e-6;
    const double reach2 = reach * reach;
    // Without branches: most candidates are kept or dropped at random.
    const std::vector<Candidate>& list = candidates[moving[m].residue - first];
    size_t end = fixed.size();
    fixed.resize(end + list.size());
    for (const Candidate& c : list) {
      fixed[end] = c.xyz;
      end += !(c.d2 > reach2) & (is_bonded[c.atom] == 0);
    }
    fixed.resize(end);
    fixed_begin.push_back(static_cast<int>(fixed.size()));
    for (int k = bonded_begin[m]; k < bonded_begin[m + 1]; ++k) is_bonded[bonded[k]] = 0;
  }
}

struct WindowFunctor {
  using Scalar = double;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;
  const Window* window;
  int inputs() const { return window->inputs(); }
  int values() const { return window->residuals(); }
  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& f) const {
    window->evaluate(x.data(), f.data());
    return 0;
  }
  int df(const Eigen::VectorXd& x, Eigen::MatrixXd& jac) const { return window->jacobian(x, jac); }
};

struct Outcome {
  double previous;   // the links held closed, in tolerances (0 without one)
  double violation;  // the window's own link, in tolerances
  double ring;       // the sugar rings, in tolerances
  double contact;    // closest contact
  bool closed(const LinkLimits& limits) const {
    return previous <= 1.0 && violation <= 1.0 && ring <= 1.0 && contact >= limits.clash;
  }
  // Closed with every link within kRememberedMargin of its tolerances.
  bool settled(const LinkLimits& limits) const {
    return closed(limits) && previous <= kRememberedMargin && violation <= kRememberedMargin;
  }
  // Fewer open links first (the held ones and this step's); then how far
  // the held links are off, which weighs most, this step, a ring bent past
  // its limit, and clashes.
  double score(const LinkLimits& limits) const {
    const int open = (previous > 1.0) + (violation > 1.0);
    return 1e6 * open + 1000 * std::max(previous - 1.0, 0.0) + std::max(violation, 1.0) +
           kRingRank * std::max(ring - 1.0, 0.0) + std::max(0.0, limits.clash - contact) / 0.1;
  }
};

// `h`: the window's positions built from x, as judged (the first `built`
// nucleotides already built, see Window::positions). The links and rings
// only: the contact is left at infinity.
Outcome judge_links(const Window& w, const double* x, std::vector<Heavy>& h, int built = 0) {
  w.positions(x, h, built);
  const LinkLimits& limits = w.b->limits;
  double previous = w.with_previous ? link_violation(measure(w.b->heavy[w.first - 1], h[0]), limits) : 0.0;
  if (w.with_next) previous = std::max(previous, link_violation(measure(h.back(), w.b->heavy[w.last + 1]), limits));
  for (int k = 0; k + 2 < w.count(); ++k) previous = std::max(previous, link_violation(measure(h[k], h[k + 1]), limits));
  double own = link_violation(measure(h[w.count() - 2], h[w.count() - 1]), limits);
  // A sugar ring bent out of its standard angles closes nothing.
  double ring = 0;
  for (int k = 0; k < w.count(); ++k) ring = std::max(ring, ring_violation(h[k], x + k * kVars, limits));
  return {previous, own, ring, std::numeric_limits<double>::infinity()};
}

Outcome judge(const Window& w, const double* x, std::vector<Heavy>& h, int built = 0) {
  Outcome o = judge_links(w, x, h, built);
  o.contact = w.closest_contact(h);
  return o;
}

Outcome judge(const Window& w, const double* x) {
  std::vector<Heavy> h;
  return judge(w, x, h);
}

// `most_trials`: if given, the solver stops after that many trial steps
// (each after a Jacobian). With `stop_when_closed` it stops too where the
// window is settled (closed, its links within kRememberedMargin):
// along a regular helix, from there on it only draws the torsions towards
// their families' centres, which takes three times as many steps again and
// closes nothing more. (A start from a family centre is run to the end: the
// conformation it leaves is the next step's start, and a non-canonical step
// closed there but not drawn on to the centre strains the chain.)
void minimise(const Window& window, Eigen::VectorXd& x, int most_trials = 0, bool stop_when_closed = false) {
  WindowFunctor functor{&window};
  Eigen::LevenbergMarquardt<WindowFunctor, double> lm(functor);
  // Each iteration evaluates the residuals once and, for the numerical
  // Jacobian, once per input: the iterations stop where the step's share of
  // evaluations ends (a few are always allowed).
  const long per_iteration = window.inputs() + 1;
  const long left = std::max<long>(window.b->budget_end - window.b->evaluations, 0) / per_iteration;
  lm.parameters.maxfev = static_cast<int>(std::clamp<long>(left, 8, 60 * per_iteration));
  if (most_trials > 0) lm.parameters.maxfev = std::min<decltype(lm.parameters.maxfev)>(lm.parameters.maxfev, most_trials);
  lm.parameters.xtol = 1e-6;
  lm.parameters.ftol = 1e-6;
  Eigen::VectorXd start = x;
  auto status = lm.minimizeInit(x);
  if (status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters) {
    std::vector<Heavy> h;
    do {
      status = lm.minimizeOneStep(x);
      if (!stop_when_closed) continue;
      // The contact is measured only once the links and rings pass.
      Outcome o = judge_links(window, x.data(), h);
      if (!o.settled(window.b->limits)) continue;
      o.contact = window.closest_contact(h);
      if (o.settled(window.b->limits)) break;
    } while (status == Eigen::LevenbergMarquardtSpace::Running);
  }
  if (!x.allFinite()) x = start;
}

// The window for the step (a, a + 1) moving `span` nucleotides that end at
// a + 1, its clash lists not yet prepared.
Window window_for(Builder& B, int a, int span) {
  Window w;
  w.b = &B;
  w.last = a + 1;
  w.first = std::max(0, a + 2 - span);
  // The link that reaches the window is held closed if an earlier window
  // closed it (a link left open does not hold the next window back).
  w.with_previous = w.first > 0 && B.built[w.first - 1] && B.closed[w.first - 1];
  // A window tried again after the sweep, where the nucleotide after it is
  // built, holds the link out of it too: its last nucleotide's O3' moves.
  w.with_next = w.last + 1 < static_cast<int>(B.bases.size()) && B.built[w.last + 1];
  return w;
}

// Closes the step (a, a + 1), moving `span` nucleotides that end at a + 1.
// Returns whether the step closed. With `only_if_closed` the chain is left
// as it was unless every link of the window closes. `prepared`: the step's
// two-nucleotide window with its clash lists, for span 2.
bool solve_window(Builder& B, int a, int span, bool only_if_closed = false, const Vars* hint = nullptr,
                  const Window* prepared = nullptr) {
  const bool reuse = prepared && span == 2;
  Window w = reuse ? *prepared : window_for(B, a, span);
  for (int r = w.first; r <= w.last; ++r)
    if (!B.bases[r].usable) return false;
  if (!reuse) w.prepare_clash_lists();
  const int n = w.inputs();
  const auto& order = B.kind == Kind::kRna ? kRnaOrder : kDnaOrder;
  const bool first_built = B.built[w.first];
  const std::vector<Family> kept_family(B.family.begin() + w.first, B.family.begin() + w.last + 1);
  Eigen::VectorXd kept(n);
  for (int k = 0; k < w.count(); ++k)
    for (int v = 0; v < kVars; ++v) kept[k * kVars + v] = B.vars[w.first + k][v];

  Eigen::VectorXd best = kept;
  std::vector<Family> best_family = kept_family;
  double best_score = std::numeric_limits<double>::max();
  if (B.built[w.last]) best_score = judge(w, kept.data()).score(B.limits);  // what an earlier try left
  bool closed = false, crowded = false;  // crowded: a start met a clash, the later ones keep clear from the outset
  // First the conformation the nucleotide before took (or the one this
  // nucleotide took where the same step closed before): along a regular
  // helix it is nearly the answer, and the families are tried only when it
  // fails.
  if (span == 2 && first_built && !B.built[w.last]) {
    Eigen::VectorXd x = kept;
    for (int v = 0; v < kVars; ++v) x[kVars + v] = hint ? (*hint)[v] : B.vars[w.first][v];
    B.family[w.last] = B.family[w.first];
    w.count_clashes(false);
    Outcome o{};
    bool near = false;
    if (hint) {
      // From a conformation that closed the same step, one step of the
      // solver usually closes it here; if not, the solve goes on from there.
      minimise(w, x, kHintedTrials, true);
      o = judge(w, x.data());
      near = o.settled(B.limits);
    }
    if (!near) {
      minimise(w, x, 0, true);
      o = judge(w, x.data());
    }
    if (o.closed(B.limits)) {
      closed = true;
      best = x;
      best_family.assign(B.family.begin() + w.first, B.family.begin() + w.last + 1);
    } else {
      B.family[w.last] = kept_family.back();
    }
  }
  for (const Family& f : order) {
    if (closed || B.budget_spent()) break;
    Eigen::VectorXd x = kept;
    for (int k = 0; k < w.count(); ++k) {
      int r = w.first + k;
      // With three or more nucleotides the step's 5' one starts afresh too:
      // the window that placed it did not look ahead to this step.
      bool fresh = r == w.last || (!first_built && r == w.first) || (w.count() >= 3 && r == w.last - 1);
      B.family[r] = fresh ? f : kept_family[k];
      if (fresh) {
        Vars start = family_vars(f);
        for (int v = 0; v < kVars; ++v) x[k * kVars + v] = start[v];
      }
    }
    w.count_clashes(crowded);
    minimise(w, x);
    Outcome o = judge(w, x.data());
    if (!crowded && o.contact < B.limits.clash) {
      crowded = true;
      w.count_clashes(true);
      minimise(w, x);
      o = judge(w, x.data());
    }
    double score = o.score(B.limits);
    if (score < best_score) {
      best_score = score;
      best = x;
      best_family.assign(B.family.begin() + w.first, B.family.begin() + w.last + 1);
    }
    if (o.closed(B.limits)) {
      closed = true;
      break;
    }
  }
  std::copy(best_family.begin(), best_family.end(), B.family.begin() + w.first);
  // One more start, clashes counted from the outset: kept if it is the best
  // so far (with the families it was solved under); whether it closed.
  auto try_start = [&](Eigen::VectorXd x) {
    w.count_clashes(true);
    minimise(w, x);
    const Outcome o = judge(w, x.data());
    if (o.score(B.limits) < best_score) {
      best_score = o.score(B.limits);
      best = x;
      best_family.assign(B.family.begin() + w.first, B.family.begin() + w.last + 1);
    }
    return o.closed(B.limits);
  };
  // Still open: starts that put the 3' nucleotide's phosphate where the link
  // wants it. A coarse grid over its torsions and pucker, each built against
  // the best 5' nucleotide so far and ranked by how near the link comes; the
  // few best are solved from there, under the family nearest to them.
  if (!closed && !B.budget_spent()) {
    std::vector<Heavy> h;
    w.positions(best.data(), h);
    const Heavy& before = h[w.count() - 2];
    const Base& base = B.bases[w.last];
    struct Candidate { double cost; Vars q; };
    std::vector<Candidate> grid;
    Heavy t;
    for (double phase : {16.0, 154.0})
      for (int chi = -180; chi < 180; chi += 20)
        for (double gamma : {55.0, 180.0, -65.0})
          for (int beta = -180; beta < 180; beta += 30) {
            Vars q{chi * kRadPerDegD, phase * kRadPerDegD, 40 * kRadPerDegD, gamma * kRadPerDegD, beta * kRadPerDegD, 0.0, 0.0};
            build_nucleotide(base, q.data(), B.kind, t);
            const Link k = measure(before, t);
            const double c = std::pow((k.length - B.limits.length) / 0.1, 2) +
                             std::pow((k.c3_o3_p / kRadPerDegD - B.limits.c3_o3_p) / 10.0, 2) +
                             std::pow((k.o3_p_o5 / kRadPerDegD - B.limits.o3_p_o5) / 10.0, 2);
            if (std::isfinite(c)) grid.push_back({c, q});
          }
    std::stable_sort(grid.begin(), grid.end(), [](const Candidate& p, const Candidate& q) { return p.cost < q.cost; });
    int tried = 0;
    for (const Candidate& c : grid) {
      if (closed || tried >= kGridStarts || B.budget_spent()) break;
      ++tried;
      Eigen::VectorXd x = best;
      for (int v = 0; v < kVars; ++v) x[(w.count() - 1) * kVars + v] = c.q[v];
      // The family whose centre is nearest.
      const Family* nearest = &order[0];
      double nearest_cost = std::numeric_limits<double>::max();
      for (const Family& f : order) {
        double r[kVars];
        Window::var_terms(c.q.data(), f, r);
        double cost = 0;
        for (double v : r) cost += v * v;
        if (cost < nearest_cost) {
          nearest_cost = cost;
          nearest = &f;
        }
      }
      B.family[w.last] = *nearest;
      closed = try_start(x);
    }
    std::copy(best_family.begin(), best_family.end(), B.family.begin() + w.first);
  }
  // Still open: restarts scattered about the best point found (a fixed
  // sequence, so that a model is built the same way every time).
  std::mt19937 scatter(static_cast<unsigned>(1000 * a + span));
  std::normal_distribution<double> noise(0.0, 1.0);
  const std::array<double, kVars> spread{30 * kRadPerDegD, 40 * kRadPerDegD, 4 * kRadPerDegD, 40 * kRadPerDegD, 40 * kRadPerDegD, 1 * kRadPerDegD, 1 * kRadPerDegD};
  for (int restart = 0; !closed && restart < B.restarts && !B.budget_spent(); ++restart) {
    Eigen::VectorXd x = best;
    for (int k = 0; k < n; ++k) x[k] += spread[k % kVars] * noise(scatter);
    closed = try_start(x);
  }
  if (!closed) {
    // Still open: from the best point, the links held to their limits.
    B.budget_end = std::max(B.budget_end, B.evaluations + kHeldBudget);
    Eigen::VectorXd x = best;
    w.to_limits = true;
    w.count_clashes(true);
    minimise(w, x);
    Outcome o = judge(w, x.data());
    if (!o.closed(B.limits) && o.contact < B.limits.clash && o.previous <= 1.0 && o.violation <= 1.0) {
      // The links hold but a contact does not: once more, the contacts
      // weighed four times as much.
      B.budget_end = std::max(B.budget_end, B.evaluations + kHeldBudget);
      w.clash_weight = kHeldClashWeight;
      minimise(w, x);
      w.clash_weight = 1.0;
      o = judge(w, x.data());
    }
    w.to_limits = false;
    if (o.closed(B.limits) || o.score(B.limits) < best_score) {
      closed = o.closed(B.limits);
      best_score = o.score(B.limits);
      best = x;
    }
  }
  if (!closed && (w.with_previous || w.count() > 2)) {
    // The step cannot close: keep the links before it closed and bring this
    // one as near as it comes (with evaluations of its own for that).
    B.budget_end = std::max(B.budget_end, B.evaluations + kSettleBudget);
    Eigen::VectorXd x = best;
    w.own_weight = 1e-4;
    w.count_clashes(true);
    minimise(w, x);
    w.own_weight = 1.0;
    if (judge(w, x.data()).score(B.limits) < best_score) best = x;
  }
  if (only_if_closed && !closed) {
    std::copy(kept_family.begin(), kept_family.end(), B.family.begin() + w.first);
    return false;
  }
  std::vector<Heavy> h;
  w.positions(best.data(), h);
  for (int k = 0; k < w.count(); ++k) {
    int r = w.first + k;
    for (int v = 0; v < kVars; ++v) B.vars[r][v] = best[k * kVars + v];
    B.heavy[r] = h[k];
    B.built[r] = true;
    B.placed_clear[r] = closed;
    if (k + 1 < w.count()) B.closed[r] = link_violation(measure(h[k], h[k + 1]), B.limits) <= 1.0;
  }
  return closed;
}

// ---------------------------------------------------------------- steps seen before
//
// Along a regular helix the same step comes back again and again: the same
// bases, placed the same way relative to each other. A step closed once is
// remembered by that placement (the C1', glycosidic N and chi atom of the
// step's two nucleotides and of the one before, in the frame of the step's
// first base, to 1e-4 A), with the conformation its two nucleotides took and
// where the nucleotide before had its C3' and O3'. A placement keeps up to
// kRememberedPerStep conformations, found after different links before it.
// When the placement comes back, the conformations found with the link
// before nearest to this one are tried first, as they stand: one is taken if
// the window it makes closes, with clashes checked against this step's own
// surroundings, and the link before it is no worse than it was where the
// conformation was found. Otherwise the step is solved, from the nearest
// one. The chain is built in the same order every time, so a model is still
// built the same way every time.

struct RememberedStep {
  std::array<Vars, 2> vars;
  std::array<Family, 2> family;
  double previous;  // the judged links held closed and rings, in tolerances
  std::array<Vector3d, 2> before;  // C3' and O3' of the nucleotide before, in the step's frame
};

using StepKey = std::vector<long long>;

// The frame of residue a's base: origin C1', x along the glycosidic bond,
// y towards the chi atom.
struct BaseFrame {
  Vector3d origin, x, y, z;
  Vector3d local(const Vector3d& p) const {
    const Vector3d d = p - origin;
    return {d.dot(x), d.dot(y), d.dot(z)};
  }
};

std::optional<BaseFrame> base_frame(const Base& base) {
  const Vector3d e1 = base.n - base.c1;
  if (e1.norm() < 1e-6) return std::nullopt;
  const Vector3d x = e1.normalized();
  Vector3d y = (base.cx - base.n) - x * x.dot(base.cx - base.n);
  if (y.norm() < 1e-6) return std::nullopt;
  y.normalize();
  return BaseFrame{base.c1, x, y, x.cross(y)};
}

std::optional<StepKey> step_key(const Builder& B, int a, bool with_previous) {
  const std::optional<BaseFrame> frame = base_frame(B.bases[a]);
  if (!frame) return std::nullopt;
  StepKey key;
  key.reserve(2 + 3 * 9);  // the two flags, then three atoms of up to three residues
  key.insert(key.end(), {with_previous ? 1 : 0, a == 0 ? 1 : 0});
  auto add = [&](const Vector3d& p) {
    const Vector3d d = frame->local(p);
    for (double v : {d.x(), d.y(), d.z()}) {
      if (!std::isfinite(v) || std::abs(v) > 1e6) return false;
      key.push_back(std::llround(v * 1e4));
    }
    return true;
  };
  const int lo = with_previous ? a - 1 : a;
  for (int r = lo; r <= a + 1; ++r)
    if (!add(B.bases[r].c1) || !add(B.bases[r].n) || !add(B.bases[r].cx)) return std::nullopt;
  return key;
}

// C3' and O3' of the nucleotide before a, in the frame of a's base.
std::array<Vector3d, 2> atoms_before(const Builder& B, int a) {
  const std::optional<BaseFrame> frame = base_frame(B.bases[a]);
  if (a == 0 || !frame) return {Vector3d::Zero(), Vector3d::Zero()};
  return {frame->local(B.heavy[a - 1][kC3]), frame->local(B.heavy[a - 1][kO3])};
}

// On a random sequence a placement gathers some twenty conformations, each
// found after a different link before it, before most of its returns find
// one that fits.
constexpr size_t kRememberedPerStep = 64;
constexpr size_t kReuseTries = 8;  // the nearest ones tried as they stand
using StepMemory = std::unordered_map<StepKey, std::vector<RememberedStep>, NumbersHash>;

// The variables of the step's two nucleotides, one after the other.
std::array<double, 2 * kVars> joined(const Vars& first, const Vars& second) {
  std::array<double, 2 * kVars> x;
  std::copy(first.begin(), first.end(), x.begin());
  std::copy(second.begin(), second.end(), x.begin() + kVars);
  return x;
}

// Remembers the step (a, a + 1) under `key` as the first sweep left it, if
// it closed. `w`: its two-nucleotide window, clash lists prepared (those
// prepared before the step was solved hold the same, if the solve moved
// only the step's two nucleotides).
void remember_step(Builder& B, StepMemory& memory, const std::optional<StepKey>& key, int a, const Window& w) {
  if (!key) return;
  const std::array<double, 2 * kVars> x = joined(B.vars[a], B.vars[a + 1]);
  const Outcome o = judge(w, x.data());
  if (!o.closed(B.limits)) return;
  std::vector<RememberedStep>& list = memory[*key];
  if (list.size() >= kRememberedPerStep) return;
  list.push_back({{B.vars[a], B.vars[a + 1]}, {B.family[a], B.family[a + 1]}, o.previous, atoms_before(B, a)});
}

// Closes the step (a, a + 1) with a remembered conformation, if one of the
// nearest closes the step as it stands. Returns the nearest remembered step,
// if any, and whether a remembered step was taken.
// `w`: the step's window, its clash lists prepared.
std::pair<const RememberedStep*, bool> reuse_step(Builder& B, const StepMemory& memory,
                                                  const std::optional<StepKey>& key, int a, const Window& w) {
  if (!key) return {nullptr, false};
  const auto found = memory.find(*key);
  if (found == memory.end()) return {nullptr, false};
  const std::vector<RememberedStep>& list = found->second;
  const std::array<Vector3d, 2> now = atoms_before(B, a);
  std::vector<std::pair<double, size_t>> order;
  for (size_t i = 0; i < list.size(); ++i) {
    const double d = (list[i].before[0] - now[0]).squaredNorm() + (list[i].before[1] - now[1]).squaredNorm();
    order.push_back({std::isfinite(d) ? d : std::numeric_limits<double>::infinity(), i});
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  for (size_t t = 0; t < order.size() && t < kReuseTries; ++t) {
    const RememberedStep& step = list[order[t].second];
    const std::array<double, 2 * kVars> x = joined(step.vars[0], step.vars[1]);
    const double most_previous = std::max(step.previous + 0.1, kRememberedMargin);
    std::vector<Heavy> h(2);
    if (w.with_previous) {
      // The link before, alone, first: most conformations fail on it.
      build_nucleotide(B.bases[a], step.vars[0].data(), B.kind, h[0]);
      if (link_violation(measure(B.heavy[a - 1], h[0]), B.limits) > most_previous) continue;
    }
    const Outcome o = judge(w, x.data(), h, w.with_previous ? 1 : 0);
    if (!o.closed(B.limits) || o.previous > most_previous) continue;
    for (int k = 0; k < 2; ++k) {
      B.vars[a + k] = step.vars[k];
      B.family[a + k] = step.family[k];
      B.heavy[a + k] = h[k];
      B.built[a + k] = true;
      B.placed_clear[a + k] = true;
    }
    B.closed[a] = true;
    return {&step, true};
  }
  return {&list[order[0].second], false};
}

ModelAtom atom(std::string_view name, const Vector3d& xyz) {
  return {std::string(name), element_of(name), xyz};
}

// The closest contact of nucleotide r as built, judged in the window of the
// step that reaches it (the first step, for the 5' nucleotide; see
// Window::closest_contact).
double contact_as_built(Builder& B, int r) {
  const int a = std::max(r - 1, 0);
  Window w = window_for(B, a, 2);
  w.prepare_clash_lists();
  std::vector<Heavy> h;
  w.positions(joined(B.vars[a], B.vars[a + 1]).data(), h);
  return w.closest_contact(h, r);
}

// Builds the backbone of the chain `in` into `out`, which holds the same
// residues (it may be `in` itself): each of out's residues gets in's
// residue's base atoms with the new ones. `swept`: if given, where the
// chain's moving atoms stood whenever the obstacles were looked at (see
// Builder::swept); `watch`: with it, for strand I finished (throws
// Abandoned).
std::vector<OpenStep> build_backbone(const ModelChain& in, ModelChain& out, const std::vector<Vector3d>& obstacles,
                                     std::vector<std::array<Box, kSlots>>* swept, Watch* watch = nullptr) {
  const ModelChain& chain = in;
  Builder B;
  B.kind = chain.kind;
  B.obstacles = &obstacles;
  int n = static_cast<int>(chain.residues.size());
  if (swept) swept->assign(n, {});
  B.swept = swept;
  B.watch = swept ? watch : nullptr;
  B.bases.reserve(chain.residues.size());
  for (const ModelResidue& residue : chain.residues) B.bases.push_back(read_base(residue));
  B.index_fixed_points();
  const Family start = B.kind == Kind::kRna ? kA : kBI;
  B.heavy.assign(n, Heavy{});
  B.vars.assign(n, family_vars(start));
  B.family.assign(n, start);
  B.built.assign(n, false);
  B.closed.assign(n, false);
  B.placed_clear.assign(n, false);
  // A nucleotide's atoms are looked at only once a window has built it.
  for (int r = 0; r < n; ++r)
    for (auto& p : B.heavy[r]) p = B.bases[r].usable ? B.bases[r].c1 : Vector3d::Zero();
  StepMemory memory;
  for (int a = 0; a + 1 < n; ++a) {
    if (!B.bases[a].usable || !B.bases[a + 1].usable) continue;
    Window w = window_for(B, a, 2);
    w.prepare_clash_lists();
    const std::optional<StepKey> key = step_key(B, a, w.with_previous);
    const auto [remembered, taken] = reuse_step(B, memory, key, a, w);
    if (taken) continue;
    // Copied, as remembering this step again may replace it.
    const std::optional<Vars> hint = remembered ? std::optional<Vars>(remembered->vars[1]) : std::nullopt;
    B.budget_end = B.evaluations + step_budget(B.bases[a].c1, B.bases[a + 1].c1);
    if (solve_window(B, a, 2, false, hint ? &*hint : nullptr, &w)) {
      remember_step(B, memory, key, a, w);
      continue;
    }
    // A step the two nucleotides cannot close gets a third: the one before,
    // which moved, so the step's window is made again.
    auto with_three = [&] {
      if (a == 0 || !solve_window(B, a, 3)) return false;
      Window again = window_for(B, a, 2);
      again.prepare_clash_lists();
      remember_step(B, memory, step_key(B, a, again.with_previous), a, again);
      return true;
    };
    if (with_three() || B.hard_left <= 0) continue;
    const long before = B.evaluations;
    B.budget_end = B.evaluations + std::min(kHardStepBudget, B.hard_left);
    B.restarts = kHardRestarts;
    if (!solve_window(B, a, 2)) with_three();
    B.restarts = kRestarts;
    B.hard_left -= B.evaluations - before;
  }
  // A step still open is tried again with both its neighbours free and the
  // step after it to keep closed, then with three nucleotides, the one
  // before it or the one after it free (the first sweep only looked back).
  // Each window holds the link out of it as well as the link into it.
  for (int a = 1; a + 2 < n; ++a)
    if (B.built[a] && !B.closed[a] && B.closed[a + 1])
      for (auto [step, span] : {std::pair{a + 1, 4}, std::pair{a, 3}, std::pair{a + 1, 3}}) {
        B.budget_end = B.evaluations + step_budget(B.bases[step].c1, B.bases[step + 1].c1);
        if (solve_window(B, step, span, true)) break;
      }
  // A nucleotide whose window did not close, though the link into it did,
  // and which keeps a contact under the limit (as judged below), is tried
  // again in the windows about it: the one that ends after it, the one that
  // ends at it, and with a nucleotide more on either side. The tries draw
  // on the chain's store. (Open links were tried again above.)
  for (int r = 1; r < n && B.hard_left > 0; ++r) {
    if (!B.built[r] || B.placed_clear[r] || !B.closed[r - 1] || !B.bases[r - 1].usable || !B.bases[r].usable) continue;
    if (!(contact_as_built(B, r) < B.limits.clash)) continue;
    for (auto [step, span] : {std::pair{r, 3}, std::pair{r - 1, 3}, std::pair{r, 4}, std::pair{r + 1, 4}}) {
      if (step + 1 >= n || step + 2 - span < 0 || B.hard_left <= 0) continue;
      const long before = B.evaluations;
      B.budget_end = B.evaluations + std::min(step_budget(B.bases[step].c1, B.bases[step + 1].c1), B.hard_left);
      const bool closed = solve_window(B, step, span, true);
      B.hard_left -= B.evaluations - before;
      if (closed) break;
    }
  }
  // A nucleotide no window built (no usable neighbour) takes its family's
  // start.
  for (int r = 0; r < n; ++r)
    if (B.bases[r].usable && !B.built[r]) build_nucleotide(B.bases[r], B.vars[r].data(), B.kind, B.heavy[r]);
  // A nucleotide that a window left open is judged again as built: a
  // contact of its atoms under the limit leaves open the step that reaches
  // it (the first step, for the 5' nucleotide), even where the link closes.
  // (A contact a later window made with a nucleotide placed clear belongs
  // to that window's own nucleotides, judged the same way.)
  std::vector<double> crowded(n, -1.0);  // per step: that contact
  for (int r = 0; r < n && n > 1; ++r) {
    const int a = std::max(r - 1, 0);
    if (B.placed_clear[r] || !B.bases[a].usable || !B.bases[a + 1].usable) continue;
    const double contact = contact_as_built(B, r);
    if (contact < B.limits.clash) crowded[a] = crowded[a] < 0 ? contact : std::min(crowded[a], contact);
  }
  // Every residue's phosphate oxygens and hydrogens, from the final heavy atoms.
  std::vector<OpenStep> open;
  for (int r = 0; r < n; ++r) {
    ModelResidue& residue = out.residues[r];
    std::vector<ModelAtom> kept;
    kept.reserve(chain.residues[r].atoms.size());
    for (const ModelAtom& a : chain.residues[r].atoms)
      if (!is_backbone_name(a.name)) kept.push_back(a);
    if (!B.bases[r].usable) {
      residue.atoms = std::move(kept);
      continue;
    }
    Heavy& h = B.heavy[r];
    if (r > 0 && B.bases[r - 1].usable) place_phosphate_oxygens(h, B.heavy[r - 1][kO3]);
    bool phosphate = r > 0;
    if (r > 0 && !B.bases[r - 1].usable) place_phosphate_oxygens(h, h[kO5] + (h[kP] - h[kC5]));
    for (auto& p : h)
      if (!p.allFinite()) p = B.bases[r].c1.allFinite() ? B.bases[r].c1 : Vector3d::Zero();
    std::vector<ModelAtom> atoms;
    atoms.reserve(kept.size() + kSlots + 10);
    for (int s = 0; s < kC1; ++s) {
      if (!phosphate && (s == kP || s == kOP1 || s == kOP2)) continue;
      if (s == kO2 && B.kind != Kind::kRna) continue;
      atoms.push_back(atom(kSlotName[s], h[s]));
    }
    std::vector<ModelAtom> hydrogens;
    hydrogens.reserve(kept.size());
    for (ModelAtom& a : kept) {
      bool hydrogen = a.element == "H" || (a.element.empty() && !a.name.empty() && a.name[0] == 'H');
      (hydrogen ? hydrogens : atoms).push_back(std::move(a));
    }
    const Vars& q = B.vars[r];
    atoms.push_back(atom("H5'", place_pair(h[kC5], h[kC4], h[kO5], kCH, kTurnHalfHCH, -1)));
    atoms.push_back(atom("H5''", place_pair(h[kC5], h[kC4], h[kO5], kCH, kTurnHalfHCH, +1)));
    atoms.push_back(atom("H4'", place_methine(h[kC4], h[kC3], h[kO4], h[kC5], kCH)));
    atoms.push_back(atom("H3'", place_methine(h[kC3], h[kC2], h[kC4], h[kO3], kCH)));
    if (B.kind == Kind::kRna) {
      atoms.push_back(atom("H2'", place_methine(h[kC2], h[kC1], h[kC3], h[kO2], kCH)));
      atoms.push_back(atom("HO2'", place_torsion(h[kC1], h[kC2], h[kO2], kOH, kTurnCOH, 180.0 * kRadPerDegD)));
    } else {
      atoms.push_back(atom("H2'", place_pair(h[kC2], h[kC1], h[kC3], kCH, kTurnHalfHCH, -1)));
      atoms.push_back(atom("H2''", place_pair(h[kC2], h[kC1], h[kC3], kCH, kTurnHalfHCH, +1)));
    }
    atoms.push_back(atom("H1'", place_methine(h[kC1], B.bases[r].n, h[kO4], h[kC2], kCH)));
    for (ModelAtom& a : hydrogens) atoms.push_back(std::move(a));
    if (r == 0) atoms.push_back(atom("HO5'", place_torsion(h[kC4], h[kC5], h[kO5], kOH, kTurnCOH, q[4])));
    if (r == n - 1) atoms.push_back(atom("HO3'", place_torsion(h[kC4], h[kC3], h[kO3], kOH, kTurnCOH, -150.0 * kRadPerDegD)));
    for (ModelAtom& a : atoms)
      if (!a.xyz.allFinite()) a.xyz = Vector3d::Zero();
    residue.atoms = std::move(atoms);
  }
  for (int step = 0; step + 1 < n; ++step) {
    if (!B.bases[step].usable || !B.bases[step + 1].usable) {
      open.push_back({chain.id, step + 1, -1.0});
      continue;
    }
    LinkGeometry g = measure_link(out, step);
    if (!g.closed(B.limits)) open.push_back({chain.id, step + 1, g.length});
    else if (crowded[step] >= 0) open.push_back({chain.id, step + 1, g.length, crowded[step]});
  }
  return open;
}

// The heavy atoms of every chain but `c`, as they stand: the obstacles of chain c.
std::vector<Vector3d> obstacles_of(const Model& model, size_t c) {
  std::vector<Vector3d> others;
  std::size_t count = 0;
  for (size_t o = 0; o < model.chains.size(); ++o)
    if (o != c)
      for (const ModelResidue& residue : model.chains[o].residues) count += residue.atoms.size();
  others.reserve(count);
  for (size_t o = 0; o < model.chains.size(); ++o) {
    if (o == c) continue;
    for (const ModelResidue& residue : model.chains[o].residues)
      for (const ModelAtom& a : residue.atoms)
        if (a.element != "H" && !(a.name.size() > 0 && a.name[0] == 'H')) others.push_back(a.xyz);
  }
  return others;
}

// Strand I's atoms as obstacles `after` against those strand II was built
// with, `before`. A chain built against `before` comes out as it would
// against `after` if the points that count in `before` are the same, in the
// same order, among those of `after`, and every other point of `after`
// stands farther than the clash margin from every position the chain's
// moving atoms took where the obstacles were looked at: such a point adds
// nothing to a clash term and never decides a contact test, so every number
// of the build is the same.
FinishedFirst finished_first(const std::vector<Vector3d>& before, const std::vector<Vector3d>& after) {
  FinishedFirst f;
  std::vector<NewObstacleIndex::Item> added;
  added.reserve(after.size());
  size_t j = 0;
  auto skip_uncounted = [&] {
    while (j < before.size() && !Builder::counts_as_obstacle(before[j])) ++j;
  };
  for (const Vector3d& q : after) {
    if (!Builder::counts_as_obstacle(q)) continue;
    skip_uncounted();
    if (j < before.size() && q == before[j])
      ++j;
    else
      added.push_back({q, -1, static_cast<int>(added.size())});
  }
  skip_uncounted();
  f.same_points = j == before.size();
  f.added.build(std::move(added));
  return f;
}

bool near_new(const FinishedFirst& f, const std::vector<std::array<Box, kSlots>>& swept) {
  if (f.added.items.empty()) return false;
  const double reach2 = kNewObstacleReach * kNewObstacleReach;
  // Per residue the box about all its atoms' boxes first: most points near
  // none of a residue are found so at once.
  for (const auto& boxes : swept) {
    Box all;
    for (const Box& box : boxes)
      if (!box.empty()) {
        all.extend(box.low);
        all.extend(box.high);
      }
    if (all.empty()) continue;
    bool near = false;
    f.added.within(0.5 * (all.low + all.high), 0.5 * (all.high - all.low).norm() + kNewObstacleReach,
                   [&](const NewObstacleIndex::Item& q) {
                     if (near || !(all.squared_distance(q.xyz) < reach2)) return;
                     for (const Box& box : boxes) near = near || box.squared_distance(q.xyz) < reach2;
                   });
    if (near) return true;
  }
  return false;
}

}  // namespace

bool LinkGeometry::closed(const LinkLimits& limits) const {
  return std::abs(length - limits.length) <= limits.length_tolerance &&
         std::abs(c3_o3_p - limits.c3_o3_p) <= limits.angle_tolerance &&
         std::abs(o3_p_o5 - limits.o3_p_o5) <= limits.angle_tolerance;
}

std::vector<OpenStep> add_backbone(ModelChain& chain, const std::vector<Eigen::Vector3d>& obstacles) {
  return build_backbone(chain, chain, obstacles, nullptr);
}

std::vector<OpenStep> add_backbone(Model& model, Strands strands, bool* second_built_again,
                                   const std::function<void(Model&)>& first_done) {
  if (second_built_again) *second_built_again = false;
  std::vector<std::vector<OpenStep>> open(model.chains.size());
  size_t c = 0;
  // Two strands: strand II is built beside strand I, against strand I's
  // bases, and kept where strand I's backbone could not have changed it;
  // otherwise it is built again against the finished strand I. Either way
  // it is the chain strand II is when built after strand I.
  if (strands == Strands::kSideBySide && model.chains.size() == 2) {
    const std::vector<Vector3d> first_obstacles = obstacles_of(model, 0), second_obstacles = obstacles_of(model, 1);
    // Strand II is built from chain B as it stands into a chain of the
    // same residues, kept if it holds.
    ModelChain second{model.chains[1].id, model.chains[1].kind, {}};
    second.residues.reserve(model.chains[1].residues.size());
    for (const ModelResidue& r : model.chains[1].residues) second.residues.push_back({r.base, r.name, {}});
    std::vector<std::array<Box, kSlots>> swept;
    Watch watch;
    bool abandoned = false;
    SideTask side;
    if (side.start([&] {
          try {
            open[1] = build_backbone(model.chains[1], second, second_obstacles, &swept, &watch);
          } catch (const Abandoned&) {
            abandoned = true;
          }
        })) {
      open[0] = build_backbone(model.chains[0], model.chains[0], first_obstacles, nullptr);
      // A thread that has not begun strand II yet leaves it to be built
      // here, after strand I, as it is built without a thread.
      if (!side.take_back()) {
        // Strand II, if still under way, is told: it gives up as soon as a
        // new atom comes within reach of where its atoms went, so a strand
        // built again costs little more than building it after strand I.
        const std::vector<Vector3d> finished = obstacles_of(model, 1);
        const FinishedFirst f = finished_first(second_obstacles, finished);
        watch.finished.store(&f, std::memory_order_release);
        // Strand II is joined before whatever the call throws leaves this
        // scope: it reads f until it ends.
        std::exception_ptr failed;
        if (first_done) try {
            first_done(model);
          } catch (...) {
            failed = std::current_exception();
          }
        side.join();
        if (failed) std::rethrow_exception(failed);
        if (!abandoned && f.same_points && (watch.checked || !near_new(f, swept))) {
          model.chains[1] = std::move(second);
        } else {
          if (second_built_again) *second_built_again = true;
          open[1] = build_backbone(model.chains[1], model.chains[1], finished, nullptr);
        }
        c = 2;
      } else {
        c = 1;
      }
    }
  }
  for (; c < model.chains.size(); ++c) open[c] = build_backbone(model.chains[c], model.chains[c], obstacles_of(model, c), nullptr);
  std::vector<OpenStep> all;
  for (const std::vector<OpenStep>& chain_open : open) all.insert(all.end(), chain_open.begin(), chain_open.end());
  model.open_steps.insert(model.open_steps.end(), all.begin(), all.end());
  return all;
}

LinkGeometry measure_link(const ModelChain& chain, int step) {
  auto find = [&](int r, const char* name) -> const Vector3d* {
    if (r < 0 || r >= static_cast<int>(chain.residues.size())) return nullptr;
    for (const ModelAtom& a : chain.residues[r].atoms)
      if (a.name == name) return &a.xyz;
    return nullptr;
  };
  const Vector3d *c3 = find(step, "C3'"), *o3 = find(step, "O3'"), *p = find(step + 1, "P"),
                 *o5 = find(step + 1, "O5'");
  if (!c3 || !o3 || !p || !o5) return {};
  LinkGeometry g;
  g.length = (*o3 - *p).norm();
  g.c3_o3_p = angle_at(*c3, *o3, *p) / kRadPerDegD;
  g.o3_p_o5 = angle_at(*o3, *p, *o5) / kRadPerDegD;
  if (!std::isfinite(g.length)) g.length = std::numeric_limits<double>::max();
  return g;
}

}  // namespace strandor::model
