#include "fit/fitter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

#include <Eigen/Geometry>
#include <unsupported/Eigen/NonLinearOptimization>

#include "basepair/template_library.hpp"
#include "driver/parameter_file.hpp"
#include "driver/run.hpp"
#include "geometry/constants.hpp"
#include "textio/units.hpp"

namespace strandor::fit {

namespace {

using Coords = Eigen::Matrix<double, 3, Eigen::Dynamic>;
using Affine = Eigen::Transform<double, 3, Eigen::Affine>;

// Residual of a trial the program refuses (per coordinate, angstrom).
constexpr double kRefused = 30.0;
// Difference step for the Jacobian: the builder computes in single
// precision, so a step far above its rounding.
constexpr double kDiffStep = 1e-3;

bool compared(const std::string& name) { return !name.empty() && name[0] != 'H'; }

// The optimal rigid motion of p onto q.
Affine superpose(const Coords& p, const Coords& q) {
  Affine a;
  a.matrix() = Eigen::umeyama(p, q, false);
  return a;
}

double rms(const Coords& d) { return d.cols() == 0 ? 0.0 : std::sqrt(d.squaredNorm() / static_cast<double>(d.cols())); }

double superposed_rmsd(const Coords& p, const Coords& q) { return rms(superpose(p, q) * p - q); }

// Levenberg-Marquardt with forward differences.
template <class Residual>
struct LmFunctor {
  using Scalar = double;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;
  Residual& f;
  int m;
  int n = 6;
  int inputs() const { return n; }
  int values() const { return m; }
  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& fvec) const {
    f(x, fvec);
    return 0;
  }
  int df(const Eigen::VectorXd& x, Eigen::MatrixXd& jac) const {
    Eigen::VectorXd at(m), up(m);
    f(x, at);
    for (int j = 0; j < n; ++j) {
      Eigen::VectorXd a = x;
      a[j] += kDiffStep;
      f(a, up);
      jac.col(j) = (up - at) / kDiffStep;
    }
    return 0;
  }
};

template <class Residual>
Eigen::VectorXd least_squares(Residual& f, int m, Eigen::VectorXd x, int max_evaluations) {
  LmFunctor<Residual> functor{f, m, static_cast<int>(x.size())};
  Eigen::LevenbergMarquardt<LmFunctor<Residual>> lm(functor);
  lm.parameters.maxfev = max_evaluations;
  lm.parameters.xtol = 1e-10;
  lm.parameters.ftol = 1e-12;
  lm.minimize(x);
  return x;
}

// The builder with the templates in memory and the compared atoms of a
// pair's two bases matched to the structure.
class PairModel {
 public:
  PairModel(const TemplateSlots& slots, int nyopt) : builder_(units_, ""), slots_(slots), nyopt_(nyopt) {
    builder_.use_templates(slots);
  }

  // Compared-atom indices of a template slot (0-based) within the
  // structure's base, in template order. Throws when an atom is missing.
  std::vector<std::pair<int, int>> match(int slot, const StructureBase& base) const {
    std::vector<std::pair<int, int>> out;
    const auto k = static_cast<std::size_t>(slot);
    for (int i = 0; i < slots_.natmbase[k]; ++i) {
      const std::string name(slots_.atomnm[k][static_cast<std::size_t>(i)].trimmed());
      if (!compared(name)) continue;
      int found = -1;
      for (std::size_t j = 0; j < base.atoms.size(); ++j)
        if (base.atoms[j].name == name) found = static_cast<int>(j);
      if (found < 0)
        throw InputError("residue " + base.label + " (" + base.residue + ") has no atom " + name +
                         ", which the " + std::string(1, base.letter) + " template needs");
      out.emplace_back(i, found);
    }
    return out;
  }

  // Builds the pair; false when the program refuses the parameters.
  bool build(const PairLetters& letters, const PairParameters& p, BaseAtoms& first, BaseAtoms& second) {
    PairParameters q = p;
    try {
      builder_.genbp(letters, q, first, second, nyopt_, 1);
    } catch (const Stop&) {
      return false;
    }
    return true;
  }

  const TemplateSlots& slots() const { return slots_; }

 private:
  Units units_;
  PairBuilder builder_;
  const TemplateSlots& slots_;
  int nyopt_;
};

int slot_of(char base, int edge) { return 3 * (base_number(base) - 1) + edge - 1; }

// One way of writing a pair: the family and which residue goes on strand I.
struct Candidate {
  PairLetters letters;
  bool swapped = false;
  std::vector<std::pair<int, int>> match1, match2;  // template atom -> structure atom
  Coords target;                                    // the structure's compared atoms, base 1 then base 2
  double floor = 0;                                 // each base's template superposed alone
};

// A fit this close to its floor is as good as any start gives (angstrom).
constexpr double kAtFloor = 0.0002;

Coords model_coords(const Candidate& c, const BaseAtoms& first, const BaseAtoms& second) {
  Coords m(3, static_cast<Eigen::Index>(c.match1.size() + c.match2.size()));
  Eigen::Index col = 0;
  for (const auto& [i, j] : c.match1) {
    const auto a = static_cast<std::size_t>(i);
    m.col(col++) = Eigen::Vector3d(first.x[a], first.y[a], first.z[a]);
  }
  for (const auto& [i, j] : c.match2) {
    const auto a = static_cast<std::size_t>(i);
    m.col(col++) = Eigen::Vector3d(second.x[a], second.y[a], second.z[a]);
  }
  return m;
}

PairParameters pair_parameters(const Eigen::VectorXd& x) {
  return {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2]),
          static_cast<float>(x[3]), static_cast<float>(x[4]), static_cast<float>(x[5])};
}

struct PairResidual {
  PairModel& model;
  const Candidate& c;
  BaseAtoms first, second;
  void operator()(const Eigen::VectorXd& x, Eigen::VectorXd& r) {
    if (!(std::abs(x[0]) <= 180 && std::abs(x[1]) <= 180 && std::abs(x[2]) <= 180) ||
        !model.build(c.letters, pair_parameters(x), first, second)) {
      r.setConstant(kRefused);
      return;
    }
    const Coords m = model_coords(c, first, second);
    const Coords d = superpose(m, c.target) * m - c.target;
    r = Eigen::Map<const Eigen::VectorXd>(d.data(), d.size());
  }
};

struct PairSolution {
  PairParameters written;
  double rmsd = std::numeric_limits<double>::infinity();
};

PairParameters written_pair(const Eigen::VectorXd& x) {
  return {written_value(x[0]), written_value(x[1]), written_value(x[2]),
          written_value(x[3]), written_value(x[4]), written_value(x[5])};
}

double pair_rmsd(PairModel& model, const Candidate& c, const PairParameters& p) {
  BaseAtoms first, second;
  if (!model.build(c.letters, p, first, second)) return std::numeric_limits<double>::infinity();
  return superposed_rmsd(model_coords(c, first, second), c.target);
}

// Starting points: both signs of buckle and of propeller, since the pair
// map changes across propeller 0 when buckle and opening are not 0. None
// is exactly 0: the builder takes a 0 as 0.001, so a difference step from
// 0 would see no change.
const std::vector<std::array<double, 6>>& pair_starts() {
  static const std::vector<std::array<double, 6>> starts = {
      {-10, 0.5, -15, 0.1, 0.1, 2.9}, {10, 0.5, -15, 0.1, 0.1, 2.9}, {-10, 0.5, 15, 0.1, 0.1, 2.9},
      {10, 0.5, 15, 0.1, 0.1, 2.9}};
  return starts;
}

PairSolution solve_pair(PairModel& model, const Candidate& c, int max_evaluations,
                        const std::vector<std::array<double, 6>>& starts) {
  PairResidual f{model, c, {}, {}};
  const int m = static_cast<int>(c.target.size());
  PairSolution best;
  for (const auto& start : starts) {
    Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(start.data(), 6);
    x = least_squares(f, m, x, max_evaluations);
    const PairParameters w = written_pair(x);
    const double r = pair_rmsd(model, c, w);
    if (r < best.rmsd) best = {w, r};
    // No start does better than the floor: once there, the rest are spared.
    if (best.rmsd <= c.floor + kAtFloor) break;
  }
  return best;
}

std::array<double, 6> as_start(const PairParameters& p) {
  auto nonzero = [](float v) { return v == 0.0f ? 0.01 : static_cast<double>(v); };
  return {nonzero(p.buckle), nonzero(p.opening), nonzero(p.propeller),
          nonzero(p.stagger), nonzero(p.shear), nonzero(p.stretch)};
}

// How far a pair's parameters take it from its family's plain form: the
// measure that tells apart families that fit equally well.
double deformation(const PairParameters& p, bool swapped) {
  const double angles = std::sqrt(static_cast<double>(p.buckle) * p.buckle + static_cast<double>(p.opening) * p.opening +
                                  static_cast<double>(p.propeller) * p.propeller);
  const double stretch = static_cast<double>(p.stretch) - 2.9;
  const double lengths = std::sqrt(static_cast<double>(p.stagger) * p.stagger +
                                   static_cast<double>(p.shear) * p.shear + stretch * stretch);
  return angles / 10.0 + lengths + (swapped ? 0.5 : 0.0);
}

// A step that places its pair within this of the pair's own fit needs no
// other family (angstrom).
constexpr double kStepSlack = 0.002;

// Fits within this of the best one count as equal (angstrom).
constexpr double kTie = 0.003;

// Best first: the fits within kTie of the best by their deformation, then
// the others by their RMSD.
void rank(std::vector<std::pair<Candidate, PairSolution>>& list) {
  double best = std::numeric_limits<double>::infinity();
  for (const auto& e : list) best = std::min(best, e.second.rmsd);
  std::stable_sort(list.begin(), list.end(), [best](const auto& a, const auto& b) {
    const bool ta = a.second.rmsd <= best + kTie, tb = b.second.rmsd <= best + kTie;
    if (ta != tb) return ta;
    if (ta) return deformation(a.second.written, a.first.swapped) < deformation(b.second.written, b.first.swapped);
    return a.second.rmsd < b.second.rmsd;
  });
}

// The floor of a pair: each base's template superposed alone.
double base_floor_sq(const TemplateSlots& slots, int slot, const std::vector<std::pair<int, int>>& match,
                     const StructureBase& base) {
  const auto k = static_cast<std::size_t>(slot);
  Coords p(3, static_cast<Eigen::Index>(match.size())), q(3, static_cast<Eigen::Index>(match.size()));
  for (std::size_t n = 0; n < match.size(); ++n) {
    const Vec3f& v = slots.xyzbase[k][static_cast<std::size_t>(match[n].first)];
    p.col(static_cast<Eigen::Index>(n)) = Eigen::Vector3d(v.x, v.y, v.z);
    q.col(static_cast<Eigen::Index>(n)) = base.atoms[static_cast<std::size_t>(match[n].second)].xyz;
  }
  return (superpose(p, q) * p - q).squaredNorm();
}

// The step motion as the program moves the model, in double with the
// program's single-precision sines and cosines.
Affine step_motion(const HelicalValues& h) {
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

std::string record_text(const PairLetters& l, const StepParameters& s, const PairParameters& p) {
  std::string out = family_label(l) + "  ";
  for (float v : {s.tilt, s.roll, s.twist, s.shift, s.slide, s.rise, p.buckle, p.opening, p.propeller, p.stagger,
                  p.shear, p.stretch})
    out += field_text(static_cast<double>(v));
  return out + "\n";
}

TemplateSlots load_slots(const std::string& path) {
  TemplateSlots slots;
  Units units;
  try {
    load_templates(units, std::filesystem::absolute(path).string(), slots);
  } catch (const Stop&) {
    throw InputError("cannot read the template file " + path);
  }
  units.close_all_quietly();
  return slots;
}

constexpr char kEdges[3] = {'W', 'H', 'S'};

}  // namespace

std::string family_label(const PairLetters& l) {
  return std::string{l.b1, ' ', l.b2, ' ', l.edge1, ' ', l.edge2, l.orient};
}

std::string field_text(double value) {
  if (!std::isfinite(value)) throw InputError("the fit gave a value that is not a number");
  for (int decimals = 4; decimals >= 0; --decimals) {
    char buffer[64];
    double v = value;
    std::snprintf(buffer, sizeof buffer, "%8.*f", decimals, v);
    std::string text = buffer;
    // No "-0.0000": a negative zero is written as zero.
    if (std::strtod(text.c_str(), nullptr) == 0.0) {
      std::snprintf(buffer, sizeof buffer, "%8.*f", decimals, 0.0);
      text = buffer;
    }
    if (text.size() == 8) return text;
  }
  throw InputError("the value " + std::to_string(value) + " does not fit the parameter file's 8 columns");
}

float written_value(double value) {
  if (!std::isfinite(value) || std::abs(value) >= 1e7) return static_cast<float>(value);
  return std::strtof(field_text(value).c_str(), nullptr);
}

FitResult fit_structure(const StructureInput& input, const FitOptions& options) {
  const TemplateSlots slots = load_slots(options.template_path);
  PairModel model(slots, options.nyopt);
  FitResult result;
  const std::size_t npair = input.pairs.size();
  if (npair > static_cast<std::size_t>(kMaxDirectPairs))
    throw InputError(std::to_string(npair) + " pairs: a parameter file holds at most " +
                     std::to_string(kMaxDirectPairs));

  // Each pair alone: its family (unless given) and its six parameters.
  std::vector<std::vector<std::pair<Candidate, PairSolution>>> options_per_pair(npair);
  // The families the screen left behind, for a pair no step reaches.
  std::vector<std::vector<Candidate>> others_per_pair(npair);
  double floor_sq = 0, pairs_sq = 0;
  std::map<std::string, PairParameters> previous;  // by family and order: the last solution
  auto key_of = [](const Candidate& c) { return family_label(c.letters) + (c.swapped ? "s" : ""); };
  int total_atoms = 0;
  for (std::size_t k = 0; k < npair; ++k) {
    const ListedPair& listed = input.pairs[k];
    const StructureBase& r1 = input.bases[static_cast<std::size_t>(listed.first)];
    const StructureBase& r2 = input.bases[static_cast<std::size_t>(listed.second)];
    std::vector<Candidate> candidates;
    auto add = [&](const PairLetters& l, bool swapped) {
      Candidate c;
      c.letters = l;
      c.swapped = swapped;
      const StructureBase& a = swapped ? r2 : r1;
      const StructureBase& b = swapped ? r1 : r2;
      c.match1 = model.match(slot_of(l.b1, first_edge_number(l.edge1)), a);
      c.match2 = model.match(slot_of(l.b2, second_edge_number(l.edge2)), b);
      c.target.resize(3, static_cast<Eigen::Index>(c.match1.size() + c.match2.size()));
      Eigen::Index col = 0;
      for (const auto& m : c.match1) c.target.col(col++) = a.atoms[static_cast<std::size_t>(m.second)].xyz;
      for (const auto& m : c.match2) c.target.col(col++) = b.atoms[static_cast<std::size_t>(m.second)].xyz;
      c.floor = std::sqrt((base_floor_sq(slots, slot_of(l.b1, first_edge_number(l.edge1)), c.match1, a) +
                           base_floor_sq(slots, slot_of(l.b2, second_edge_number(l.edge2)), c.match2, b)) /
                          static_cast<double>(c.target.cols()));
      candidates.push_back(std::move(c));
    };
    if (listed.family) {
      add(*listed.family, false);
    } else {
      for (bool swapped : {false, true})
        for (char e1 : kEdges)
          for (char e2 : kEdges)
            for (char o : {'C', 'T'})
              add({swapped ? r2.letter : r1.letter, swapped ? r1.letter : r2.letter, e1, e2, o}, swapped);
    }
    // A short fit screens the families. Any family can place two rigid
    // bases, so several fit equally well: among those within kTie of the
    // best, the one that needs the smallest pair parameters is kept (the
    // listed base order first).
    // A family that needs large parameters converges slowly and stays
    // behind in the screen, which is as well: it would not be kept.
    std::vector<std::pair<Candidate, PairSolution>> screened;
    const std::vector<std::array<double, 6>> screen_starts = {pair_starts()[0], pair_starts()[3]};
    for (const Candidate& c : candidates) {
      std::vector<std::array<double, 6>> starts = screen_starts;
      if (const auto last = previous.find(key_of(c)); last != previous.end()) starts = {as_start(last->second)};
      screened.emplace_back(c, candidates.size() == 1 ? PairSolution{} : solve_pair(model, c, 14, starts));
    }
    rank(screened);
    std::vector<std::pair<Candidate, PairSolution>> solved;
    int per_order[2] = {0, 0};
    // cis Watson-Crick, the common family, always gets the full fit.
    for (const auto& [c, s] : screened) {
      const bool watson_crick = c.letters.edge1 == 'W' && c.letters.edge2 == 'W' && c.letters.orient == 'C';
      if (per_order[c.swapped] >= 2 && !watson_crick) {
        others_per_pair[k].push_back(c);
        continue;
      }
      ++per_order[c.swapped];
      // Every start, and the solution of the last pair written this way
      // first: along a duplex it is nearly this pair's.
      std::vector<std::array<double, 6>> starts = pair_starts();
      if (const auto last = previous.find(key_of(c)); last != previous.end())
        starts.insert(starts.begin(), as_start(last->second));
      solved.emplace_back(c, solve_pair(model, c, 150, starts));
    }
    rank(solved);
    for (const auto& [c, sol] : solved)
      if (std::isfinite(sol.rmsd)) previous[key_of(c)] = sol.written;
    options_per_pair[k] = std::move(solved);
  }

  // The steps in order, each placing the next pair from the model's own
  // pair as built so far. The pair's other families are tried too when they
  // fit the pair nearly as well: the base order and the family decide which
  // way the pair frame faces, and so whether a step the program accepts
  // (twist not negative) can reach it.
  Affine placed = Affine::Identity();
  BaseAtoms first, second;
  Coords last_coords, last_target;  // the pair placed last, as built and in the structure
  for (std::size_t k = 0; k < npair; ++k) {
    auto& solved = options_per_pair[k];
    double best_step = std::numeric_limits<double>::infinity();
    StepParameters best_written;
    std::size_t best_choice = 0;
    Coords best_coords;
    auto try_choice = [&](std::size_t n, bool whole_range) {
      const auto& [c, s] = solved[n];
      if (!model.build(c.letters, s.written, first, second))
        throw InputError("pair " + std::to_string(k + 1) + ": the fitted parameters do not build");
      const Coords next = model_coords(c, first, second);
      StepResidual f{placed, next, c.target};
      std::optional<StepParameters> prev;
      if (k >= 2) prev = result.steps[k - 2].written;
      StepParameters w;
      const double r = solve_step(f, prev, s.rmsd, w, whole_range);
      if (r < best_step - 0.0005) {
        best_step = r;
        best_written = w;
        best_choice = n;
        best_coords = next;
      }
    };
    for (std::size_t n = 0; n < solved.size(); ++n) {
      const auto& [c, s] = solved[n];
      if (k == 0) {
        if (!model.build(c.letters, s.written, first, second))
          throw InputError("pair " + std::to_string(k + 1) + ": the fitted parameters do not build");
        best_coords = model_coords(c, first, second);
        best_step = 0;
        break;
      }
      if (n > 0 && !(s.rmsd < solved[0].second.rmsd + 0.05)) continue;
      try_choice(n, false);
    }
    // No step reaches the pair as the kept families face it (the one it
    // needs would turn the wrong way, a negative twist): the steps are
    // searched over their whole range, and every family the screen left
    // behind is fitted in full and tried, since one of them may face the
    // pair frame so that a step the program accepts places it (the bases in
    // the other order turn a negative twist t into 180 + t).
    if (k > 0 && !(best_step < solved[best_choice].second.rmsd + kStepSlack)) {
      const std::size_t kept = solved.size();
      for (std::size_t n = 0; n < kept; ++n)
        if (n == 0 || solved[n].second.rmsd < solved[0].second.rmsd + 0.05) try_choice(n, true);
      for (const Candidate& c : others_per_pair[k]) {
        PairSolution s = solve_pair(model, c, 150, pair_starts());
        if (!(s.rmsd < solved[0].second.rmsd + 0.05)) continue;
        solved.emplace_back(c, s);
        try_choice(solved.size() - 1, true);
      }
    }
    if (!std::isfinite(best_step))
      throw InputError("pair " + std::to_string(k + 1) + ": no step the program accepts reaches it");
    const Candidate& c = solved[best_choice].first;
    // Still no step reaches it: this step and the one before are fitted
    // together, so that the pair before takes part of the miss.
    if (k >= 2 && !(best_step < solved[best_choice].second.rmsd + kStepSlack)) {
      StepFit& before_step = result.steps[k - 2];
      const Affine before = placed * *motion_of(before_step.written);
      TwoStepResidual f{before, last_coords, last_target, best_coords, c.target};
      const auto na = static_cast<double>(last_coords.cols()), nb = static_cast<double>(best_coords.cols());
      const double cost = before_step.rmsd * before_step.rmsd * na + best_step * best_step * nb;
      Eigen::VectorXd x(12);
      const StepParameters& a = before_step.written;
      x << a.tilt, a.roll, a.twist, a.shift, a.slide, a.rise, best_written.tilt, best_written.roll, best_written.twist,
          best_written.shift, best_written.slide, best_written.rise;
      x = least_squares(f, static_cast<int>(last_target.size() + c.target.size()), x, 1200);
      const StepParameters wa = written_step(x.head(6)), wb = written_step(x.tail(6));
      if (motion_of(wa) && motion_of(wb)) {
        const Affine at_mid = before * motion_of(wa)->inverse(Eigen::Affine);
        const double ra = placed_rmsd(before, wa, last_coords, last_target);
        const double rb = placed_rmsd(at_mid, wb, best_coords, c.target);
        if (ra * ra * na + rb * rb * nb < cost) {
          before_step = {wa, ra};
          best_written = wb;
          best_step = rb;
          placed = at_mid;
        }
      }
    }
    last_coords = best_coords;
    last_target = c.target;
    if (k == 0) {
      placed = superpose(best_coords, c.target);
    } else {
      result.steps.push_back({best_written, best_step});
      placed = placed * motion_of(best_written)->inverse(Eigen::Affine);
    }
    // Keep the builder in step with the rebuild, which builds the pairs in order.
    model.build(c.letters, solved[best_choice].second.written, first, second);

    PairFit pf;
    pf.letters = c.letters;
    pf.swapped = c.swapped;
    pf.written = solved[best_choice].second.written;
    pf.rmsd = solved[best_choice].second.rmsd;
    pf.atoms = static_cast<int>(c.target.cols());
    const StructureBase& r1 = input.bases[static_cast<std::size_t>(c.swapped ? input.pairs[k].second : input.pairs[k].first)];
    const StructureBase& r2 = input.bases[static_cast<std::size_t>(c.swapped ? input.pairs[k].first : input.pairs[k].second)];
    const double fsq = base_floor_sq(slots, slot_of(c.letters.b1, first_edge_number(c.letters.edge1)), c.match1, r1) +
                       base_floor_sq(slots, slot_of(c.letters.b2, second_edge_number(c.letters.edge2)), c.match2, r2);
    pf.floor = std::sqrt(fsq / pf.atoms);
    // The runner-up: the next family with other edges or orientation (the
    // same family with the bases in the other order describes the same
    // pair), else the next one at all.
    auto same_edges = [&](const Candidate& o) {
      return o.letters.edge1 == c.letters.edge1 && o.letters.edge2 == c.letters.edge2 &&
             o.letters.orient == c.letters.orient;
    };
    for (int pass = 0; pass < 2 && pf.runner_up.empty() && !input.pairs[k].family; ++pass)
      for (std::size_t n = 0; n < solved.size(); ++n) {
        if (n == best_choice || (pass == 0 && same_edges(solved[n].first))) continue;
        pf.runner_up = family_label(solved[n].first.letters) + (solved[n].first.swapped ? " (swapped)" : "");
        pf.margin = solved[n].second.rmsd - pf.rmsd;
        break;
      }
    floor_sq += fsq;
    pairs_sq += pf.rmsd * pf.rmsd * pf.atoms;
    total_atoms += pf.atoms;
    result.pairs.push_back(pf);
  }
  // The last record's step only moves the finished model: the one before it
  // (a step the program accepts), or a plain B-form step for a single pair.
  result.steps.push_back({npair >= 2 ? result.steps.back().written : StepParameters{0, 1, 36, 0, 0, 3.4f}, 0.0});
  result.floor = total_atoms ? std::sqrt(floor_sq / total_atoms) : 0;
  result.pairs_rmsd = total_atoms ? std::sqrt(pairs_sq / total_atoms) : 0;

  std::string text = std::to_string(npair) + " 0 " + std::to_string(options.nyopt) + "\n";
  for (std::size_t k = 0; k < npair; ++k)
    text += record_text(result.pairs[k].letters, result.steps[k].written, result.pairs[k].written);
  result.parameter_file = text;
  if (options.rebuild)
    result.model_rmsd =
        rebuild_rmsd(text, input, result.pairs, options.template_path, &result.model_atoms);
  return result;
}

double rebuild_rmsd(const std::string& parameter_file, const StructureInput& input,
                    const std::vector<PairFit>& pairs, const std::string& template_path, int* atoms) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "strandor-fit-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw InputError("cannot make a scratch directory for the rebuild");
  const fs::path dir = pattern;
  struct Cleanup {
    fs::path d;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(d, ec);
    }
  } cleanup{dir};
  {
    std::ofstream out(dir / "parameter.loc");
    out << parameter_file;
    if (!out) throw InputError("cannot write the rebuild's parameter file");
  }
  RunOptions run_options;
  run_options.template_path = fs::absolute(template_path).string();
  run_options.directory = dir;
  std::ostringstream console, errors;
  const int status = run({}, run_options, console, errors);
  if (status != 0)
    throw InputError("the rebuild stopped (status " + std::to_string(status) + "): " + errors.str() +
                     console.str().substr(console.str().size() > 300 ? console.str().size() - 300 : 0));
  std::ifstream in(dir / kCoordinateFileName);
  const int npair = static_cast<int>(pairs.size());
  std::vector<Eigen::Vector3d> p, q;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 4, "ATOM") != 0 || line.size() < 54) continue;
    std::string name = line.substr(13, 4);
    name.erase(name.find_last_not_of(' ') + 1);
    name.erase(0, name.find_first_not_of(' '));
    if (!compared(name)) continue;
    const int residue = std::atoi(line.substr(22, 4).c_str());
    if (residue < 1 || residue > 2 * npair) continue;
    const bool strand1 = residue <= npair;
    const int k = strand1 ? residue - 1 : 2 * npair - residue;
    const ListedPair& listed = input.pairs[static_cast<std::size_t>(k)];
    const bool first_listed = strand1 != pairs[static_cast<std::size_t>(k)].swapped;
    const StructureBase& base = input.bases[static_cast<std::size_t>(first_listed ? listed.first : listed.second)];
    for (const FitAtom& a : base.atoms)
      if (a.name == name) {
        p.emplace_back(std::strtod(line.substr(30, 8).c_str(), nullptr), std::strtod(line.substr(38, 8).c_str(), nullptr),
                       std::strtod(line.substr(46, 8).c_str(), nullptr));
        q.push_back(a.xyz);
      }
  }
  Coords pm(3, static_cast<Eigen::Index>(p.size())), qm(3, static_cast<Eigen::Index>(q.size()));
  for (std::size_t i = 0; i < p.size(); ++i) {
    pm.col(static_cast<Eigen::Index>(i)) = p[i];
    qm.col(static_cast<Eigen::Index>(i)) = q[i];
  }
  if (atoms) *atoms = static_cast<int>(p.size());
  if (p.size() < 3) throw InputError("the rebuilt model holds too few compared atoms");
  return superposed_rmsd(pm, qm);
}

std::string report_text(const FitResult& r, const StructureInput& input) {
  std::ostringstream out;
  char line[256];
  out << "pair  residues (strand I, II)   family    atoms  floor    fit      runner-up (margin)\n";
  for (std::size_t k = 0; k < r.pairs.size(); ++k) {
    const PairFit& p = r.pairs[k];
    const ListedPair& s = input.pairs[k];
    const std::string& a = input.bases[static_cast<std::size_t>(p.swapped ? s.second : s.first)].label;
    const std::string& b = input.bases[static_cast<std::size_t>(p.swapped ? s.first : s.second)].label;
    std::snprintf(line, sizeof line, "%4zu  %-11s %-11s  %s  %5d  %.4f   %.4f", k + 1, a.c_str(), b.c_str(),
                  family_label(p.letters).c_str(), p.atoms, p.floor, p.rmsd);
    out << line;
    if (!p.runner_up.empty()) {
      std::snprintf(line, sizeof line, "   %s (%+.4f)", p.runner_up.c_str(), p.margin);
      out << line;
    }
    out << "\n";
  }
  out << "step  pairs        placed RMSD\n";
  for (std::size_t k = 0; k + 1 < r.pairs.size(); ++k) {
    std::snprintf(line, sizeof line, "%4zu  %4zu-%-4zu    %.4f\n", k + 1, k + 1, k + 2, r.steps[k].rmsd);
    out << line;
  }
  std::snprintf(line, sizeof line, "floor (every base superposed alone): %.4f A\n", r.floor);
  out << line;
  std::snprintf(line, sizeof line, "pairs (every pair superposed alone):  %.4f A\n", r.pairs_rmsd);
  out << line;
  if (r.model_rmsd >= 0) {
    std::snprintf(line, sizeof line, "whole model, rebuilt by the program:  %.4f A over %d atoms\n", r.model_rmsd,
                  r.model_atoms);
    out << line;
  }
  return out.str();
}

}  // namespace strandor::fit
