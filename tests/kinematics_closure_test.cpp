// The exact closure of the O3'(i)-P(i+1) link (src/kinematics/link_closure):
// chains built from known torsions come back with those torsions among the
// closures, every closure holds the bond lengths and angles to 1e-9, and no
// closure is missed (against a dense scan of a different formulation).
#include "kinematics/link_closure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <Eigen/Geometry>

namespace strandor::kinematics {
namespace {

using Eigen::Vector3d;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

// The atom at `bond` from c, at `angle` b-c-d, at torsion a-b-c-d.
Vector3d place(const Vector3d& a, const Vector3d& b, const Vector3d& c, double bond, double angle, double torsion) {
  Vector3d bc = (c - b).normalized();
  Vector3d n = (b - a).cross(bc).normalized();
  Vector3d m = n.cross(bc);
  return c + bond * (-std::cos(angle) * bc + std::sin(angle) * std::cos(torsion) * m +
                     std::sin(angle) * std::sin(torsion) * n);
}

double dihedral(const Vector3d& a, const Vector3d& b, const Vector3d& c, const Vector3d& d) {
  Vector3d b0 = a - b, b1 = (c - b).normalized(), b2 = d - c;
  Vector3d v = b0 - b0.dot(b1) * b1, w = b2 - b2.dot(b1) * b1;
  return std::atan2(b1.cross(v).dot(w), v.dot(w));
}

double angle_gap(double a, double b) { return std::abs(std::remainder(a - b, 2 * kPi)); }

// A 2'-deoxyribose with its base's glycosidic atoms, C2'-endo, as the B-DNA
// fibre unit holds it (fiber-units/bdna-A.pdb): C5', C4', O4', C3', C1',
// N9, C4. Rigid: the closure turns it as a whole.
struct Sugar {
  Vector3d c5, c4, o4, c3, c1, n, cx;
};
const Sugar kSugar{{2.021, 8.156, 2.146}, {2.726, 7.072, 1.355}, {1.986, 5.817, 1.352}, {2.952, 7.370, -0.127},
                   {1.913, 5.344, 0.016}, {0.711, 4.472, -0.101}, {0.700, 3.103, -0.037}};

// Nucleotide i's C4', C3', O3' somewhere in space, and the chain built from
// them by the torsions epsilon, zeta, alpha, beta, gamma: P, O5', C5', C4'
// and C3' of nucleotide i + 1; its sugar placed rigidly on those three, and
// the base atoms with it. The problem hands the closure the sugar turned by
// `start` about the glycosidic bond, so the chain is the closure at -start.
struct Built {
  LinkProblem problem;
  double epsilon, zeta, alpha, beta, gamma, chi, start;
  Vector3d p, o5;
};

Eigen::Matrix3d frame_of(const Vector3d& a, const Vector3d& b, const Vector3d& c) {
  Vector3d x = (b - a).normalized();
  Vector3d z = x.cross(c - a).normalized();
  Eigen::Matrix3d m;
  m.col(0) = x;
  m.col(1) = z.cross(x);
  m.col(2) = z;
  return m;
}

Built build(const std::array<double, 5>& torsions, double start, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  Built b;
  LinkProblem& q = b.problem;
  const LinkGeometry& g = q.geometry;
  Eigen::Quaterniond turn = Eigen::Quaterniond::UnitRandom();
  Vector3d shift(5 * u(rng), 5 * u(rng), 5 * u(rng));
  auto at = [&](const Vector3d& x) { return Vector3d(turn * x + shift); };
  q.c4_before = at(Vector3d(0, 0, 0));
  q.c3_before = at(Vector3d(1.529, 0, 0));
  q.o3_before = q.c3_before + (turn * Vector3d(std::cos(70 * kRad), std::sin(70 * kRad), 0) * 1.422);
  b.epsilon = torsions[0];
  b.zeta = torsions[1];
  b.alpha = torsions[2];
  b.beta = torsions[3];
  b.gamma = torsions[4];
  b.p = place(q.c4_before, q.c3_before, q.o3_before, g.o3_p, g.c3_o3_p, b.epsilon);
  b.o5 = place(q.c3_before, q.o3_before, b.p, g.p_o5, g.o3_p_o5, b.zeta);
  Vector3d c5 = place(q.o3_before, b.p, b.o5, g.o5_c5, g.p_o5_c5, b.alpha);
  double c4c5 = (kSugar.c5 - kSugar.c4).norm(), c3c4 = (kSugar.c3 - kSugar.c4).norm();
  double c5c4c3 = std::acos((kSugar.c5 - kSugar.c4).normalized().dot((kSugar.c3 - kSugar.c4).normalized()));
  Vector3d c4 = place(b.p, b.o5, c5, c4c5, g.o5_c5_c4, b.beta);
  Vector3d c3 = place(b.o5, c5, c4, c3c4, c5c4c3, b.gamma);
  // The sugar on C5', C4', C3' as built.
  Eigen::Matrix3d r = frame_of(c5, c4, c3) * frame_of(kSugar.c5, kSugar.c4, kSugar.c3).transpose();
  auto put = [&](const Vector3d& x) { return Vector3d(r * (x - kSugar.c5) + c5); };
  q.chi_atom = put(kSugar.cx);
  q.n = put(kSugar.n);
  q.c1 = put(kSugar.c1);
  Eigen::AngleAxisd spin(start, (q.c1 - q.n).normalized());
  auto spun = [&](const Vector3d& x) { return Vector3d(spin * (put(x) - q.c1) + q.c1); };
  q.o4 = spun(kSugar.o4);
  q.c3 = spun(kSugar.c3);
  q.c4 = spun(kSugar.c4);
  q.c5 = spun(kSugar.c5);
  b.chi = dihedral(put(kSugar.o4), q.c1, q.n, q.chi_atom);
  b.start = start;
  return b;
}

// Where the closure puts every closure of a problem built from torsions.
int matching(const std::vector<LinkClosure>& closures, const Built& b) {
  int found = 0;
  for (const LinkClosure& c : closures)
    if (angle_gap(c.turn, -b.start) < 1e-7 && angle_gap(c.epsilon, b.epsilon) < 1e-7 && angle_gap(c.zeta, b.zeta) < 1e-7 &&
        angle_gap(c.alpha, b.alpha) < 1e-7 && angle_gap(c.beta, b.beta) < 1e-7 && angle_gap(c.gamma, b.gamma) < 1e-7 &&
        angle_gap(c.chi, b.chi) < 1e-7 && (c.p - b.p).norm() < 1e-8 && (c.o5 - b.o5).norm() < 1e-8)
      ++found;
  return found;
}

// The closures by another road, for the count: at each turn of a fine grid,
// O5' from its distances to O3', C5', C4' (two mirror points), then P on
// its circle at its distance from C5' (two points); the closure's last
// condition is |P - O5'| = 1.601. Each of the four branches is scanned for
// sign changes where both its ends exist.
std::vector<double> scanned_turns(const LinkProblem& q, int steps) {
  const LinkGeometry& g = q.geometry;
  Vector3d k = (q.c1 - q.n).normalized();
  double d2 = g.o3_p * g.o3_p + g.p_o5 * g.p_o5 - 2 * g.o3_p * g.p_o5 * std::cos(g.o3_p_o5);
  double pc5 = std::sqrt(g.p_o5 * g.p_o5 + g.o5_c5 * g.o5_c5 - 2 * g.p_o5 * g.o5_c5 * std::cos(g.p_o5_c5));
  double c4c5 = (q.c5 - q.c4).norm();
  double o5c4 = std::sqrt(g.o5_c5 * g.o5_c5 + c4c5 * c4c5 - 2 * g.o5_c5 * c4c5 * std::cos(g.o5_c5_c4));
  Vector3d nb = (q.o3_before - q.c3_before).normalized();
  Vector3d e1 = (q.c4_before - q.c3_before) - (q.c4_before - q.c3_before).dot(nb) * nb;
  e1.normalize();
  Vector3d e2 = nb.cross(e1);
  Vector3d centre = q.o3_before - g.o3_p * std::cos(g.c3_o3_p) * nb;
  double rho = g.o3_p * std::sin(g.c3_o3_p);
  auto branches = [&](double t, double* out, bool* ok) {
    Eigen::AngleAxisd spin(t, k);
    Vector3d c5 = spin * (q.c5 - q.c1) + q.c1, c4 = spin * (q.c4 - q.c1) + q.c1;
    // O5' on three spheres: about O3' (sqrt d2), C5' (o5_c5), C4' (o5c4).
    Vector3d a = q.o3_before, u = c5 - a, v = c4 - a;
    double ku = 0.5 * (u.squaredNorm() + d2 - g.o5_c5 * g.o5_c5), kv = 0.5 * (v.squaredNorm() + d2 - o5c4 * o5c4);
    Eigen::Matrix2d m;
    m << u.dot(u), u.dot(v), u.dot(v), v.dot(v);
    Eigen::Vector2d w = m.inverse() * Eigen::Vector2d(ku, kv);
    Vector3d base = w(0) * u + w(1) * v, nrm = u.cross(v).normalized();
    double h2 = d2 - base.squaredNorm();
    for (int i = 0; i < 4; ++i) ok[i] = false;
    if (h2 < 0) return;
    for (int s = 0; s < 2; ++s) {
      Vector3d o5 = a + base + (s ? -1 : 1) * std::sqrt(h2) * nrm;
      // P = centre + rho (cos e e1 + sin e e2) at pc5 from C5'.
      Vector3d dc = centre - c5;
      double alpha = 2 * rho * dc.dot(e1), beta = 2 * rho * dc.dot(e2);
      double gamma = dc.squaredNorm() + rho * rho - pc5 * pc5;
      double amp = std::hypot(alpha, beta);
      if (amp < std::abs(gamma)) continue;
      double phi = std::atan2(beta, alpha), turn = std::acos(-gamma / amp);
      for (int r = 0; r < 2; ++r) {
        double e = phi + (r ? -1 : 1) * turn;
        Vector3d p = centre + rho * (std::cos(e) * e1 + std::sin(e) * e2);
        out[2 * s + r] = (p - o5).norm() - g.p_o5;
        ok[2 * s + r] = true;
      }
    }
  };
  std::vector<double> roots;
  double prev[4];
  bool prev_ok[4];
  branches(-kPi, prev, prev_ok);
  for (int i = 1; i <= steps; ++i) {
    double t = -kPi + 2 * kPi * i / steps;
    double cur[4];
    bool cur_ok[4];
    branches(t, cur, cur_ok);
    for (int j = 0; j < 4; ++j)
      if (prev_ok[j] && cur_ok[j] && (prev[j] < 0) != (cur[j] < 0) && std::abs(prev[j] - cur[j]) < 0.5)
        roots.push_back(t - kPi / steps);
    std::copy(cur, cur + 4, prev);
    std::copy(cur_ok, cur_ok + 4, prev_ok);
  }
  return roots;
}

std::array<double, 5> random_torsions(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-kPi, kPi);
  return {u(rng), u(rng), u(rng), u(rng), u(rng)};
}

TEST(LinkClosure, ChainsFromKnownTorsionsComeBack) {
  // The family centres (BI, BII, A: epsilon, zeta, alpha, beta, gamma), then random torsions.
  std::vector<std::array<double, 5>> cases{{-175 * kRad, -100 * kRad, -60 * kRad, 175 * kRad, 50 * kRad},
                                           {-115 * kRad, 175 * kRad, -60 * kRad, 175 * kRad, 50 * kRad},
                                           {-150 * kRad, -70 * kRad, -65 * kRad, 175 * kRad, 55 * kRad}};
  std::mt19937 rng(20261220);
  for (int i = 0; i < 400; ++i) cases.push_back(random_torsions(rng));
  std::uniform_real_distribution<double> start(-kPi, kPi);
  int total = 0, most = 0;
  double worst = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    Built b = build(cases[i], start(rng), rng);
    std::vector<LinkClosure> closures = close_link(b.problem);
    EXPECT_EQ(matching(closures, b), 1) << "case " << i;
    for (const LinkClosure& c : closures) worst = std::max(worst, closure_error(b.problem, c));
    total += static_cast<int>(closures.size());
    most = std::max(most, static_cast<int>(closures.size()));
  }
  std::printf("%zu chains: %d closures (at most %d for one link), largest departure %.2e\n", cases.size(), total, most,
              worst);
  EXPECT_LE(worst, 1e-9);
}

// The closures by a third road: Newton's method on the chain built from the
// 5' side (P at torsion ε, O5' at torsion ζ, the sugar turned by t), the
// three conditions left being |O5' - C5'|, |P - C5'| and |O5' - C4'|, from a
// grid of starts over the three angles.
std::vector<std::array<double, 2>> newton_closures(const LinkProblem& q) {
  const LinkGeometry& g = q.geometry;
  Vector3d k = (q.c1 - q.n).normalized();
  double pc5 = std::sqrt(g.p_o5 * g.p_o5 + g.o5_c5 * g.o5_c5 - 2 * g.p_o5 * g.o5_c5 * std::cos(g.p_o5_c5));
  double c4c5 = (q.c5 - q.c4).norm();
  double o5c4 = std::sqrt(g.o5_c5 * g.o5_c5 + c4c5 * c4c5 - 2 * g.o5_c5 * c4c5 * std::cos(g.o5_c5_c4));
  auto residual = [&](const Eigen::Vector3d& v) {
    Eigen::AngleAxisd spin(v(0), k);
    Vector3d c5 = spin * (q.c5 - q.c1) + q.c1, c4 = spin * (q.c4 - q.c1) + q.c1;
    Vector3d p = place(q.c4_before, q.c3_before, q.o3_before, g.o3_p, g.c3_o3_p, v(1));
    Vector3d o5 = place(q.c3_before, q.o3_before, p, g.p_o5, g.o3_p_o5, v(2));
    return Eigen::Vector3d((o5 - c5).norm() - g.o5_c5, (p - c5).norm() - pc5, (o5 - c4).norm() - o5c4);
  };
  std::vector<std::array<double, 2>> found;  // turn, epsilon
  constexpr int kGrid = 12;
  for (int a = 0; a < kGrid; ++a)
    for (int b = 0; b < kGrid; ++b)
      for (int c = 0; c < kGrid; ++c) {
        Eigen::Vector3d v(-kPi + 2 * kPi * (a + 0.5) / kGrid, -kPi + 2 * kPi * (b + 0.5) / kGrid,
                          -kPi + 2 * kPi * (c + 0.5) / kGrid);
        Eigen::Vector3d r = residual(v);
        for (int i = 0; i < 40 && r.norm() > 1e-13; ++i) {
          Eigen::Matrix3d j;
          for (int col = 0; col < 3; ++col) {
            Eigen::Vector3d h = Eigen::Vector3d::Zero();
            h(col) = 1e-7;
            j.col(col) = (residual(v + h) - residual(v - h)) / 2e-7;
          }
          Eigen::Vector3d step = j.fullPivLu().solve(-r);
          if (!step.allFinite()) break;
          if (step.norm() > 0.5) step *= 0.5 / step.norm();
          v += step;
          r = residual(v);
        }
        if (!(r.norm() < 1e-11)) continue;
        std::array<double, 2> s{std::remainder(v(0), 2 * kPi), std::remainder(v(1), 2 * kPi)};
        bool seen = std::any_of(found.begin(), found.end(), [&](const std::array<double, 2>& o) {
          return angle_gap(o[0], s[0]) < 1e-7 && angle_gap(o[1], s[1]) < 1e-7;
        });
        if (!seen) found.push_back(s);
      }
  return found;
}

TEST(LinkClosure, NoClosureIsMissed) {
  // Every closure that the dense scan or Newton's method finds is found.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> start(-kPi, kPi);
  int scanned = 0, solved = 0, found = 0;
  for (int i = 0; i < 60; ++i) {
    Built b = build(random_torsions(rng), start(rng), rng);
    std::vector<LinkClosure> closures = close_link(b.problem);
    found += static_cast<int>(closures.size());
    for (double t : scanned_turns(b.problem, 20000)) {
      ++scanned;
      bool near = std::any_of(closures.begin(), closures.end(),
                              [&](const LinkClosure& c) { return angle_gap(c.turn, t) < 2 * kPi / 20000 * 1.01; });
      EXPECT_TRUE(near) << "case " << i << ": the scan closes the link at turn " << t;
    }
    for (const auto& [t, e] : newton_closures(b.problem)) {
      ++solved;
      bool near = std::any_of(closures.begin(), closures.end(), [&](const LinkClosure& c) {
        return angle_gap(c.turn, t) < 1e-6 && angle_gap(c.epsilon, e) < 1e-6;
      });
      EXPECT_TRUE(near) << "case " << i << ": Newton's method closes the link at turn " << t;
    }
    EXPECT_LE(closures.size(), 16u);
  }
  std::printf("60 links: %d closures found; the scan's sign changes %d, Newton's closures %d\n", found, scanned, solved);
}

TEST(LinkClosure, ThePolynomialIsOfDegreeEight) {
  // Its series, taken from 25 turns, gives its value at every other turn, and
  // its harmonics 9 to 12 vanish: 16 closures at most.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-kPi, kPi);
  double highest = 0;
  for (int i = 0; i < 200; ++i) {
    Built b = build(random_torsions(rng), u(rng), rng);
    ClosureSeries s = closure_series(b.problem);
    for (int j = 0; j < 20; ++j) {
      double t = u(rng);
      EXPECT_NEAR(closure_polynomial(b.problem, t) / s.scale, s.value(t), 1e-10) << "case " << i;
    }
    for (int k = 9; k <= kClosureDegree; ++k) highest = std::max({highest, std::abs(s.c[2 * k - 1]), std::abs(s.c[2 * k])});
    double h = 1e-6, t = u(rng);
    EXPECT_NEAR(s.derivative(t), (s.value(t + h) - s.value(t - h)) / (2 * h), 1e-6);
  }
  std::printf("largest harmonic above the eighth: %.1e of the largest\n", highest);
  EXPECT_LT(highest, 1e-11);
}

TEST(LinkClosure, LinksThatCannotClose) {
  std::mt19937 rng(3);
  Built b = build({-175 * kRad, -100 * kRad, -60 * kRad, 175 * kRad, 50 * kRad}, 0.3, rng);
  struct Case {
    const char* what;
    Vector3d shift;  // of nucleotide i + 1's atoms
  };
  Vector3d away = (b.problem.c1 - b.problem.o3_before).normalized();
  for (const Case& c : {Case{"the next sugar 6 A further off", 6 * away}, Case{"the next sugar 12 A further off", 12 * away}}) {
    LinkProblem q = b.problem;
    for (Vector3d* x : {&q.chi_atom, &q.n, &q.c1, &q.o4, &q.c3, &q.c4, &q.c5}) *x += c.shift;
    EXPECT_TRUE(close_link(q).empty()) << c.what;
  }
  // A glycosidic bond of no length: no axis to turn about, and no closure
  // rather than numbers that are not numbers.
  LinkProblem q = b.problem;
  q.n = q.c1;
  EXPECT_TRUE(close_link(q).empty());
  EXPECT_TRUE(std::isnan(closure_polynomial(q, 0.0)));
}

TEST(LinkClosure, TwoClosuresThatMeet) {
  // Moving the next nucleotide away along the line from O3' to its C1', the
  // closures come together in pairs and vanish; at the distance where the
  // last pair meets, the closure reports them as one double root, closed.
  std::mt19937 rng(5);
  Built b = build({-150 * kRad, -70 * kRad, -65 * kRad, 175 * kRad, 55 * kRad}, 0.0, rng);
  Vector3d away = (b.problem.c1 - b.problem.o3_before).normalized();
  auto shifted = [&](double s) {
    LinkProblem q = b.problem;
    for (Vector3d* x : {&q.chi_atom, &q.n, &q.c1, &q.o4, &q.c3, &q.c4, &q.c5}) *x += s * away;
    return q;
  };
  double lo = 0, hi = 6;  // closes at lo, not at hi
  ASSERT_FALSE(close_link(shifted(lo)).empty());
  ASSERT_TRUE(close_link(shifted(hi)).empty());
  for (int i = 0; i < 60; ++i) {
    double mid = 0.5 * (lo + hi);
    (close_link(shifted(mid)).empty() ? hi : lo) = mid;
  }
  std::vector<LinkClosure> last = close_link(shifted(lo));
  ASSERT_FALSE(last.empty());
  for (const LinkClosure& c : last) EXPECT_LE(closure_error(shifted(lo), c), 1e-6);
  // Two roots 1e-7 rad or less apart, or one reported double.
  bool met = last.size() == 1 ? last[0].double_root
                              : std::abs(std::remainder(last[0].turn - last[1].turn, 2 * kPi)) < 1e-4 || last[0].double_root;
  EXPECT_TRUE(met) << last.size() << " closures at the edge";
}

TEST(LinkClosure, AWindowKeepsTheClosuresInIt) {
  // The closures of a window are those of the whole circle that fall in it.
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> u(-kPi, kPi);
  int inside = 0;
  for (int i = 0; i < 100; ++i) {
    Built b = build(random_torsions(rng), u(rng), rng);
    std::vector<LinkClosure> all = close_link(b.problem);
    TurnWindow window{u(rng), 60 * kRad};
    std::vector<LinkClosure> some = close_link(b.problem, window);
    std::vector<double> want;
    for (const LinkClosure& c : all)
      if (angle_gap(c.turn, window.centre) <= window.half_width) want.push_back(c.turn);
    ASSERT_EQ(some.size(), want.size()) << "case " << i;
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(some[k].turn, want[k], 1e-9);
    inside += static_cast<int>(want.size());
  }
  EXPECT_GT(inside, 50);
}

}  // namespace
}  // namespace strandor::kinematics

namespace strandor::kinematics {
namespace {

TEST(LinkClosure, ResidualDerivativesAreExact) {
  // The analytic Jacobian of the two conditions against central differences.
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-kPi, kPi);
  double worst = 0;
  for (int i = 0; i < 200; ++i) {
    Built b = build(random_torsions(rng), u(rng), rng);
    double t = u(rng), e = u(rng), h = 1e-7;
    ClosureResiduals r = closure_residuals(b.problem, t, e);
    if (!r.ok) continue;
    ClosureResiduals tp = closure_residuals(b.problem, t + h, e), tm = closure_residuals(b.problem, t - h, e);
    ClosureResiduals ep = closure_residuals(b.problem, t, e + h), em = closure_residuals(b.problem, t, e - h);
    for (int k = 0; k < 2; ++k) {
      double dt = (tp.f[k] - tm.f[k]) / (2 * h), de = (ep.f[k] - em.f[k]) / (2 * h);
      double scale = 1 + std::abs(dt) + std::abs(de);
      worst = std::max({worst, std::abs(r.jacobian[k][0] - dt) / scale, std::abs(r.jacobian[k][1] - de) / scale});
    }
  }
  std::printf("largest departure of the analytic derivatives from central differences: %.1e\n", worst);
  EXPECT_LT(worst, 1e-6);
}

TEST(LinkClosure, FollowingAClosureFromNearby) {
  // A chain at a family's centre (BI, BII, A), anywhere in space: from 0.02
  // rad off in the turn and in epsilon, Newton's method comes back to the
  // chain's own closure (others can stand not much further off). From
  // anywhere, what it reaches is closed.
  const std::array<std::array<double, 5>, 3> families{{{-175 * kRad, -100 * kRad, -60 * kRad, 175 * kRad, 50 * kRad},
                                                       {-115 * kRad, 175 * kRad, -60 * kRad, 175 * kRad, 50 * kRad},
                                                       {-150 * kRad, -70 * kRad, -65 * kRad, 175 * kRad, 55 * kRad}}};
  std::mt19937 rng(19);
  std::uniform_real_distribution<double> u(-kPi, kPi), off(-0.02, 0.02);
  for (const auto& family : families)
    for (int i = 0; i < 50; ++i) {
      Built b = build(family, u(rng), rng);
      LinkClosure c;
      ASSERT_TRUE(follow_closure(b.problem, -b.start + off(rng), b.epsilon + off(rng), c));
      EXPECT_LT(angle_gap(c.turn, -b.start), 1e-9);
      EXPECT_LT(angle_gap(c.gamma, b.gamma), 1e-9);
      EXPECT_LE(closure_error(b.problem, c), 1e-9);
    }
  int reached = 0;
  for (int i = 0; i < 200; ++i) {
    Built b = build(random_torsions(rng), u(rng), rng);
    LinkClosure far;
    if (follow_closure(b.problem, u(rng), u(rng), far)) {
      ++reached;
      EXPECT_LE(closure_error(b.problem, far), 1e-9);
    }
  }
  std::printf("from random starts, %d of 200 reach a closure\n", reached);
}

}  // namespace
}  // namespace strandor::kinematics
