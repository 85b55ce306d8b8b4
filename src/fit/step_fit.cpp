#include "fit/step_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "driver/parameter_file.hpp"
#include "fit/least_squares.hpp"
#include "fit/parameter_text.hpp"
#include "geometry/constants.hpp"

namespace strandor::fit {

namespace {

// A step that places its pair within this of the pair's own fit needs no
// other family (angstrom).
constexpr double kStepSlack = 0.002;

// The step motion as the program moves the model, in double with the
// program's single-precision sines and cosines.
Affine step_motion(const HelicalValues& h) {
  // The program's single-precision radians per degree, widened as the
  // program widens it: the double-precision pi / 180 (kRadPerDegD) is a
  // different number and would place the pairs apart from the rebuild.
  const double kr = static_cast<double>(kRadPerDeg);
  auto rot = [](int axis, double a) {
    const double c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r(i, i) = c;
    r(j, j) = c;
    r(i, j) = -s;
    r(j, i) = s;
    if (axis == 1) {  // R_y: (1,3) = s, (3,1) = -s
      r(0, 2) = s;
      r(2, 0) = -s;
    }
    return r;
  };
  const double ax = h.tilt * kr, ay = h.roll * kr, az = static_cast<double>(h.twist) * kr;
  const Eigen::Matrix3d ry = rot(1, ay), rx = rot(0, ax), rz = rot(2, -az), rxm = rot(0, -ax), rym = rot(1, -ay);
  const Eigen::Vector3d ds(h.displacement, h.slip, 0.0), dsr(h.displacement, h.slip, h.rise);
  Affine t;
  t.linear() = rym * rxm * rz * rx * ry;
  t.translation() = rym * rxm * (rz * ds - dsr);
  return t;
}

StepParameters step_of(const Eigen::VectorXd& x) {
  return {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(std::abs(x[2])),
          static_cast<float>(x[3]), static_cast<float>(x[4]), static_cast<float>(x[5])};
}

// The motion of a step as the program takes it (defaults applied), or
// nothing when the program refuses it.
std::optional<Affine> motion_of(StepParameters s) {
  if (s.twist < 0.0f) return std::nullopt;
  apply_step_defaults(s);
  const StepConversion c = step_to_helical(s, StepPrecision::kDirect);
  if (c.fault != StepFault::kNone) return std::nullopt;
  return step_motion(c.values);
}

struct StepResidual {
  const Affine& placed;  // the model's pair k onto the structure
  const Coords& next;    // pair k + 1 as built, in its pair frame
  const Coords& target;  // the structure's pair k + 1
  void operator()(const Eigen::VectorXd& x, Eigen::VectorXd& r) const {
    const bool bounded = std::abs(x[0]) <= 180 && std::abs(x[1]) <= 180 && std::abs(x[2]) < 180;
    const std::optional<Affine> t = bounded ? motion_of(step_of(x)) : std::nullopt;
    if (!t) {
      r.setConstant(kRefused);
      return;
    }
    const Coords d = (placed * t->inverse(Eigen::Affine)) * next - target;
    r = Eigen::Map<const Eigen::VectorXd>(d.data(), d.size());
  }
};

StepParameters written_step(const Eigen::VectorXd& x) {
  StepParameters s{written_value(x[0]), written_value(x[1]), written_value(std::abs(x[2])),
                   written_value(x[3]), written_value(x[4]), written_value(x[5])};
  // A written 0 would take the program's default (twist 36, rise 3.4).
  if (s.twist == 0.0f) s.twist = written_value(0.0001);
  if (s.rise == 0.0f) s.rise = written_value(x[5] < 0 ? -0.0001 : 0.0001);
  return s;
}

double placed_rmsd(const Affine& placed, const StepParameters& s, const Coords& next, const Coords& target) {
  const std::optional<Affine> t = motion_of(s);
  if (!t) return std::numeric_limits<double>::infinity();
  return rms((placed * t->inverse(Eigen::Affine)) * next - target);
}

// Two steps at once: the one that places pair k from pair k - 1 and the
// one that places pair k + 1 from it, twelve values.
struct TwoStepResidual {
  const Affine& before;  // the model's pair k - 1 onto the structure
  const Coords& mid;     // pair k as built, in its pair frame
  const Coords& mid_target;
  const Coords& next;  // pair k + 1
  const Coords& next_target;
  void operator()(const Eigen::VectorXd& x, Eigen::VectorXd& r) const {
    auto motion = [](const Eigen::VectorXd& v) -> std::optional<Affine> {
      if (!(std::abs(v[0]) <= 180 && std::abs(v[1]) <= 180 && std::abs(v[2]) < 180)) return std::nullopt;
      return motion_of(step_of(v));
    };
    const std::optional<Affine> a = motion(x.head(6)), b = motion(x.tail(6));
    if (!a || !b) {
      r.setConstant(kRefused);
      return;
    }
    const Affine at_mid = before * a->inverse(Eigen::Affine);
    const Coords d1 = at_mid * mid - mid_target;
    const Coords d2 = (at_mid * b->inverse(Eigen::Affine)) * next - next_target;
    r.head(d1.size()) = Eigen::Map<const Eigen::VectorXd>(d1.data(), d1.size());
    r.tail(d2.size()) = Eigen::Map<const Eigen::VectorXd>(d2.data(), d2.size());
  }
};

// The rotation of a step (tilt, roll, twist) against the one it must make,
// element by element.
struct RotationResidual {
  const Eigen::Matrix3d turn;
  void operator()(const Eigen::VectorXd& x, Eigen::VectorXd& v) const {
    const bool bounded = std::abs(x[0]) <= 180 && std::abs(x[1]) <= 180 && std::abs(x[2]) < 180;
    const std::optional<Affine> t =
        bounded ? motion_of({static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(std::abs(x[2])),
                             0.0f, 0.0f, 3.4f})
                : std::nullopt;
    if (!t) {
      v.setConstant(kRefused);
      return;
    }
    const Eigen::Matrix3d d = t->linear() - turn;
    v = Eigen::Map<const Eigen::VectorXd>(d.data(), 9);
  }
};

// The step from the model's pair k to pair k + 1: from the previous step
// first (along a helix it is nearly this one), then, when that does not
// reach the pair's own fit, from the best points of a coarse grid; with
// whole_range, then from the rotation the step must make.
double solve_step(const StepResidual& f, const std::optional<StepParameters>& previous, double pair_fit,
                  StepParameters& best, bool whole_range) {
  const int m = static_cast<int>(f.target.size());
  double r = std::numeric_limits<double>::infinity();
  auto from = [&](const std::array<double, 6>& start) {
    Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(start.data(), 6);
    x = least_squares(f, m, x, 300);
    const StepParameters trial = written_step(x);
    const double tr = placed_rmsd(f.placed, trial, f.next, f.target);
    if (tr < r) {
      r = tr;
      best = trial;
    }
  };
  auto good_enough = [&] { return r < pair_fit + 0.0005; };
  if (previous) {
    const StepParameters& p = *previous;
    from({p.tilt, p.roll, p.twist, p.shift, p.slide, p.rise});
    if (good_enough()) return r;
  }
  std::vector<std::pair<double, std::array<double, 6>>> grid;
  Eigen::VectorXd v(m);
  for (double tilt : {-30.5, 0.5, 30.5})
    for (double roll : {-30.5, 0.5, 30.5})
      for (double twist : {0.5, 20.0, 36.0, 60.0, 100.0, 150.0})
        for (double shift : {-2.0, 0.1, 2.0})
          for (double slide : {-3.0, 0.1, 3.0})
            for (double rise : {-3.4, 3.4, 7.0}) {
              const std::array<double, 6> x = {tilt, roll, twist, shift, slide, rise};
              f(Eigen::Map<const Eigen::VectorXd>(x.data(), 6), v);
              grid.emplace_back(v.squaredNorm(), x);
            }
  std::partial_sort(grid.begin(), grid.begin() + 4, grid.end(),
                    [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 0; i < 4 && !good_enough(); ++i) from(grid[static_cast<std::size_t>(i)].second);
  if (good_enough() || !whole_range) return r;
  // The rotation first. A pair frame turned a half turn about its normal
  // from its neighbour's (some families with the bases in the other order)
  // makes a step's twist t into 180 + t: far from the grid above. The
  // rotation the step must make is known from the structure; its three
  // angles are found alone over the whole range, then all six from there.
  const Affine wanted = (f.placed.inverse(Eigen::Affine) * superpose(f.next, f.target)).inverse(Eigen::Affine);
  const RotationResidual g{wanted.linear()};
  Eigen::VectorXd e(9);
  std::vector<std::pair<double, std::array<double, 3>>> angles;
  for (int tilt = -165; tilt <= 165; tilt += 30)
    for (int roll = -165; roll <= 165; roll += 30)
      for (double twist : {0.5, 30.0, 60.0, 90.0, 120.0, 150.0, 175.0}) {
        const std::array<double, 3> a = {tilt + 0.5, roll + 0.5, twist};
        g(Eigen::Map<const Eigen::Vector3d>(a.data()), e);
        angles.emplace_back(e.squaredNorm(), a);
      }
  std::partial_sort(angles.begin(), angles.begin() + 6, angles.end(),
                    [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 0; i < 6 && !good_enough(); ++i) {
    const std::array<double, 3>& a = angles[static_cast<std::size_t>(i)].second;
    const Eigen::VectorXd x = least_squares(g, 9, Eigen::Vector3d(a[0], a[1], a[2]), 200);
    // The translation follows from the rotation: the full fit from here.
    from({x[0], x[1], std::abs(x[2]), 0.1, 0.1, 3.4});
  }
  return r;
}

// The model as the steps have placed it so far.
struct Placement {
  Affine placed = Affine::Identity();  // the model's last pair frame onto the structure
  Coords last_coords, last_target;     // that pair as built, and in the structure
  std::vector<StepFit> steps;          // steps[j] places pair j + 1 from pair j
};

// The best step found to a pair, and the family it reaches.
struct Reach {
  double rmsd = std::numeric_limits<double>::infinity();
  StepParameters written;
  std::size_t choice = 0;  // the family, an index into FamilyFits::fitted
  Coords coords;           // its pair as built, in its pair frame
};

// Family n of pair k tried: the step that places it from the model. It
// replaces the best only when it places the pair clearly better, so that a
// near tie goes to the family tried first, the better pair fit; between
// descriptions that mean more or less (description_rank) the margin is
// kMeaningfulMargin, for the one that means more.
void try_family(std::size_t k, const FamilyFits& families, std::size_t n, const Placement& placement,
                bool whole_range, PairModel& model, Reach& best) {
  const auto& [c, s] = families.fitted[n];
  BaseAtoms first, second;
  if (!model.build(c.letters, s.written, first, second))
    throw InputError("pair " + std::to_string(k + 1) + ": the fitted parameters do not build");
  const Coords next = model_coords(c, first, second);
  StepResidual f{placement.placed, next, c.target};
  std::optional<StepParameters> prev;
  if (k >= 2) prev = placement.steps[k - 2].written;
  StepParameters w;
  const double r = solve_step(f, prev, s.rmsd, w, whole_range);
  double needed = 0.0005;  // better by
  if (std::isfinite(best.rmsd)) {
    const auto& [bc, bs] = families.fitted[best.choice];
    const int mine = description_rank(c, s.written), theirs = description_rank(bc, bs.written);
    if (mine > theirs) needed = kMeaningfulMargin;
    if (mine < theirs) needed = -kMeaningfulMargin;
  }
  if (r < best.rmsd - needed) {
    best.rmsd = r;
    best.written = w;
    best.choice = n;
    best.coords = next;
  }
}

// The first pair needs no step: its best family as it is.
Reach first_reach(const FamilyFits& families, PairModel& model) {
  Reach best;
  if (families.fitted.empty()) return best;
  const auto& [c, s] = families.fitted[0];
  BaseAtoms first, second;
  if (!model.build(c.letters, s.written, first, second))
    throw InputError("pair 1: the fitted parameters do not build");
  best.coords = model_coords(c, first, second);
  best.rmsd = 0;
  return best;
}

// No step reaches the pair as the kept families face it (the one it needs
// would turn the wrong way, a negative twist): the steps are searched over
// their whole range, and every family the screen left behind is fitted in
// full and tried, since one of them may face the pair frame so that a step
// the program accepts places it (the bases in the other order turn a
// negative twist t into 180 + t).
void widen(std::size_t k, FamilyFits& families, const Placement& placement, PairModel& model, Reach& best) {
  auto& fitted = families.fitted;
  const std::size_t kept = fitted.size();
  for (std::size_t n = 0; n < kept; ++n)
    if (n == 0 || fitted[n].second.rmsd < fitted[0].second.rmsd + 0.05)
      try_family(k, families, n, placement, true, model, best);
  for (const Candidate& c : families.others) {
    PairSolution s = solve_pair(model, c, 150, pair_starts());
    if (!(s.rmsd < fitted[0].second.rmsd + 0.05)) continue;
    fitted.emplace_back(c, s);
    try_family(k, families, fitted.size() - 1, placement, true, model, best);
  }
}

// The step to pair k (k > 0) from the model's pair k - 1. The pair's other
// families are tried too when they fit the pair nearly as well: the base
// order and the family decide which way the pair frame faces, and so
// whether a step the program accepts (twist not negative) can reach it.
Reach reach_pair(std::size_t k, FamilyFits& families, const Placement& placement, PairModel& model) {
  Reach best;
  const auto& fitted = families.fitted;
  for (std::size_t n = 0; n < fitted.size(); ++n) {
    if (n > 0 && !(fitted[n].second.rmsd < fitted[0].second.rmsd + 0.05)) continue;
    try_family(k, families, n, placement, false, model, best);
  }
  if (!(best.rmsd < fitted[best.choice].second.rmsd + kStepSlack)) widen(k, families, placement, model, best);
  return best;
}

// Still no step reaches pair k (k >= 2): this step and the one before are
// fitted together, so that the pair before takes part of the miss. The
// two are kept when, over both pairs' atoms, they miss less than the two
// fitted apart.
void share_the_miss(std::size_t k, const Candidate& c, Placement& placement, Reach& reach) {
  StepFit& before_step = placement.steps[k - 2];
  const Affine before = placement.placed * *motion_of(before_step.written);
  TwoStepResidual f{before, placement.last_coords, placement.last_target, reach.coords, c.target};
  const auto na = static_cast<double>(placement.last_coords.cols()), nb = static_cast<double>(reach.coords.cols());
  const double cost = before_step.rmsd * before_step.rmsd * na + reach.rmsd * reach.rmsd * nb;
  Eigen::VectorXd x(12);
  const StepParameters& a = before_step.written;
  const StepParameters& b = reach.written;
  x << a.tilt, a.roll, a.twist, a.shift, a.slide, a.rise, b.tilt, b.roll, b.twist, b.shift, b.slide, b.rise;
  x = least_squares(f, static_cast<int>(placement.last_target.size() + c.target.size()), x, 1200);
  const StepParameters wa = written_step(x.head(6)), wb = written_step(x.tail(6));
  if (motion_of(wa) && motion_of(wb)) {
    const Affine at_mid = before * motion_of(wa)->inverse(Eigen::Affine);
    const double ra = placed_rmsd(before, wa, placement.last_coords, placement.last_target);
    const double rb = placed_rmsd(at_mid, wb, reach.coords, c.target);
    if (ra * ra * na + rb * rb * nb < cost) {
      before_step = {wa, ra};
      reach.written = wb;
      reach.rmsd = rb;
      placement.placed = at_mid;
    }
  }
}

// Pair k placed: the model moves on to it, its step recorded. The builder
// builds the pair too, to stay in step with the rebuild, which builds the
// pairs in order (the builder keeps the first base's pairing points from
// one pair to the next).
void place(std::size_t k, const FamilyFits& families, const Reach& reach, Placement& placement,
           PairModel& model) {
  const auto& [c, s] = families.fitted[reach.choice];
  placement.last_coords = reach.coords;
  placement.last_target = c.target;
  if (k == 0) {
    placement.placed = superpose(reach.coords, c.target);
  } else {
    placement.steps.push_back({reach.written, reach.rmsd});
    placement.placed = placement.placed * motion_of(reach.written)->inverse(Eigen::Affine);
  }
  BaseAtoms first, second;
  model.build(c.letters, s.written, first, second);
}

}  // namespace

StepsFit fit_steps(std::vector<FamilyFits> families, PairModel& model) {
  const std::size_t npair = families.size();
  Placement placement;
  std::vector<std::size_t> chosen;
  for (std::size_t k = 0; k < npair; ++k) {
    Reach reach = k == 0 ? first_reach(families[k], model) : reach_pair(k, families[k], placement, model);
    if (!std::isfinite(reach.rmsd))
      throw InputError("pair " + std::to_string(k + 1) + ": no step the program accepts reaches it");
    const auto& [c, s] = families[k].fitted[reach.choice];
    if (k >= 2 && !(reach.rmsd < s.rmsd + kStepSlack)) share_the_miss(k, c, placement, reach);
    place(k, families[k], reach, placement, model);
    chosen.push_back(reach.choice);
  }
  // The last record's step only moves the finished model: the one before it
  // (a step the program accepts), or a plain B-form step for a single pair.
  placement.steps.push_back(
      {npair >= 2 ? placement.steps.back().written : StepParameters{0, 1, 36, 0, 0, 3.4f}, 0.0});
  return {std::move(families), std::move(chosen), std::move(placement.steps)};
}

}  // namespace strandor::fit
