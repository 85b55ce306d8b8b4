// Kinematic closure of the O3'(i)-P(i+1) link; the derivation is in the
// header and in docs/backbone-redesign.md.
#include "kinematics/link_closure.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include <Eigen/Dense>

namespace strandor::kinematics {

namespace {

using Eigen::Vector3d;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
constexpr int kSamples = 2 * kClosureDegree + 1;  // exact Fourier coefficients of a degree-12 series

double dihedral(const Vector3d& a, const Vector3d& b, const Vector3d& c, const Vector3d& d) {
  Vector3d b0 = a - b, b1 = c - b, b2 = d - c;
  Vector3d axis = b1.normalized();
  Vector3d v = b0 - b0.dot(axis) * axis, w = b2 - b2.dot(axis) * axis;
  return std::atan2(axis.cross(v).dot(w), v.dot(w));
}

double angle_at(const Vector3d& a, const Vector3d& b, const Vector3d& c) {
  Vector3d u = a - b, v = c - b;
  return std::atan2(u.cross(v).norm(), u.dot(v));
}

Vector3d any_perpendicular(const Vector3d& v) {
  Vector3d trial = std::abs(v.x()) < 0.9 ? Vector3d::UnitX() : Vector3d::UnitY();
  return (trial - trial.dot(v) * v).normalized();
}

// A point turned about the glycosidic axis: x(t) = centre + cos t r + sin t s.
struct Circle {
  Vector3d centre, r, s;
  Vector3d at(double c, double sn) const { return centre + c * r + sn * s; }
};

// The problem in the frame the closure works in: the origin at O3'(i).
struct Frame {
  Vector3d origin;      // O3'(i)
  Vector3d p0, e1, e2;  // P = p0 + rho (cos eps' e1 + sin eps' e2), relative to the origin
  double rho = 0;
  Circle o4, c3, c4, c5;  // the sugar of nucleotide i + 1, relative to the origin
  double d2 = 0;        // |O3' - O5'|^2
  double pc5 = 0;       // |P - C5'|^2
  double o5c4 = 0;      // |O5' - C4'|^2
  double kappa = 0;     // O5'.P
  double o3p2 = 0;      // |P|^2
  double o5c5 = 0;      // |O5' - C5'|^2
  double y_scale = 1;   // a typical size of y = P.C4'
  bool usable = false;
};

Frame make_frame(const LinkProblem& q) {
  const LinkGeometry& g = q.geometry;
  Frame f;
  f.origin = q.o3_before;
  Vector3d bond = q.o3_before - q.c3_before;
  Vector3d axis = q.c1 - q.n;
  if (bond.norm() < 1e-9 || axis.norm() < 1e-9) return f;
  Vector3d nb = bond.normalized();
  Vector3d side = q.c4_before - q.c3_before;
  side -= side.dot(nb) * nb;
  f.e1 = side.norm() > 1e-9 ? side.normalized() : any_perpendicular(nb);
  f.e2 = nb.cross(f.e1);
  f.p0 = -g.o3_p * std::cos(g.c3_o3_p) * nb;
  f.rho = g.o3_p * std::sin(g.c3_o3_p);
  Vector3d k = axis.normalized();
  auto circle = [&](const Vector3d& x) {
    Vector3d v = x - q.c1;
    Vector3d along = v.dot(k) * k;
    Vector3d r = v - along;
    return Circle{q.c1 - f.origin + along, r, k.cross(r)};
  };
  f.o4 = circle(q.o4);
  f.c3 = circle(q.c3);
  f.c4 = circle(q.c4);
  f.c5 = circle(q.c5);
  double c4c5 = (q.c5 - q.c4).norm();
  f.o3p2 = g.o3_p * g.o3_p;
  f.o5c5 = g.o5_c5 * g.o5_c5;
  f.d2 = f.o3p2 + g.p_o5 * g.p_o5 - 2 * g.o3_p * g.p_o5 * std::cos(g.o3_p_o5);
  f.pc5 = g.p_o5 * g.p_o5 + f.o5c5 - 2 * g.p_o5 * g.o5_c5 * std::cos(g.p_o5_c5);
  f.o5c4 = f.o5c5 + c4c5 * c4c5 - 2 * g.o5_c5 * c4c5 * std::cos(g.o5_c5_c4);
  f.kappa = 0.5 * (f.o3p2 + f.d2 - g.p_o5 * g.p_o5);
  f.y_scale = g.o3_p * (f.c4.centre.norm() + f.c4.r.norm());
  f.usable = std::isfinite(f.d2 + f.pc5 + f.o5c4 + f.y_scale) && f.y_scale > 0;
  return f;
}

// The two quadratics in y = P.C4' at one turn: the Gram determinant of
// (O5', C5', C4', P) (a1 y^2 + b1 y + c1) and the circle condition of P
// (a2 y^2 + b2 y + c2).
struct Quadratics {
  double a1, b1, c1, a2, b2, c2;
};

Quadratics quadratics(const Frame& f, double t) {
  Quadratics z;
  double ct = std::cos(t), st = std::sin(t);
  Vector3d c4 = f.c4.at(ct, st), c5 = f.c5.at(ct, st);
  double s55 = c5.squaredNorm(), s44 = c4.squaredNorm(), s54 = c5.dot(c4);
  double k2 = 0.5 * (s55 + f.d2 - f.o5c5);   // O5'.C5'
  double k3 = 0.5 * (s44 + f.d2 - f.o5c4);   // O5'.C4'
  double k5 = 0.5 * (f.o3p2 + s55 - f.pc5);  // P.C5'
  // Gram matrix of (O5', C5', C4', P); y = P.C4' at (2, 3) and (3, 2).
  const double g00 = f.d2, g01 = k2, g02 = k3, g03 = f.kappa;
  const double g11 = s55, g12 = s54, g13 = k5, g22 = s44, g33 = f.o3p2;
  Eigen::Matrix4d g;
  g << g00, g01, g02, g03, g01, g11, g12, g13, g02, g12, g22, 0.0, g03, g13, 0.0, g33;
  z.a1 = -(g00 * g11 - g01 * g01);
  z.b1 = 2 * (g00 * g12 * g13 - g01 * g12 * g03 - g02 * g01 * g13 + g02 * g11 * g03);
  z.c1 = g.determinant();
  // P on its circle: rho (m11 c + m12 s) = y - p0.C4', rho (m21 c + m22 s) = P.C5' - p0.C5',
  // so rho delta (c, s) = (m22 r1 - m12 r2, m11 r2 - m21 r1) with r1 = y - p0.C4'.
  double m11 = f.e1.dot(c4), m12 = f.e2.dot(c4), m21 = f.e1.dot(c5), m22 = f.e2.dot(c5);
  double q = f.p0.dot(c4), r2 = k5 - f.p0.dot(c5);
  double delta = m11 * m22 - m12 * m21;
  double u1 = -(m22 * q + m12 * r2), u2 = m11 * r2 + m21 * q;
  z.a2 = m22 * m22 + m21 * m21;
  z.b2 = 2 * (m22 * u1 - m21 * u2);
  z.c2 = u1 * u1 + u2 * u2 - f.rho * f.rho * delta * delta;
  return z;
}

double resultant(const Frame& f, double t) {
  Quadratics z = quadratics(f, t);
  // In y / y_scale, a number near 1 at the closures, so that the terms
  // of the resultant are of like size.
  double y = f.y_scale, y2 = y * y;
  double a1 = z.a1 * y2, b1 = z.b1 * y, a2 = z.a2 * y2, b2 = z.b2 * y;
  double ac = a1 * z.c2 - a2 * z.c1, ab = a1 * b2 - a2 * b1, bc = b1 * z.c2 - b2 * z.c1;
  return ac * ac - ab * bc;
}

double series_value(const std::array<double, kSamples>& c, double t) {
  double v = c[0];
  double c1 = std::cos(t), s1 = std::sin(t), ck = 1, sk = 0;
  for (int k = 1; k <= kClosureDegree; ++k) {
    double cn = ck * c1 - sk * s1, sn = sk * c1 + ck * s1;
    ck = cn;
    sk = sn;
    v += c[2 * k - 1] * ck + c[2 * k] * sk;
  }
  return v;
}

double series_derivative(const std::array<double, kSamples>& c, double t) {
  double v = 0;
  double c1 = std::cos(t), s1 = std::sin(t), ck = 1, sk = 0;
  for (int k = 1; k <= kClosureDegree; ++k) {
    double cn = ck * c1 - sk * s1, sn = sk * c1 + ck * s1;
    ck = cn;
    sk = sn;
    v += k * (c[2 * k] * ck - c[2 * k - 1] * sk);
  }
  return v;
}

// A root of the series in [l, r], where it changes sign once: Newton's
// steps kept inside the bracket, bisection where they leave it.
double refine(const ClosureSeries& s, double l, double r, double fl) {
  double t = 0.5 * (l + r);
  for (int i = 0; i < 100 && r - l > 1e-15; ++i) {
    double ft = s.value(t);
    if (ft == 0) return t;
    if ((ft < 0) == (fl < 0)) {
      l = t;
      fl = ft;
    } else {
      r = t;
    }
    double d = s.derivative(t);
    double next = d != 0 ? t - ft / d : 0.5 * (l + r);
    if (!(next > l && next < r)) next = 0.5 * (l + r);
    if (std::abs(next - t) < 1e-16) return next;
    t = next;
  }
  return t;
}


// ---------------------------------------------------------------- roots of a short series
//
// The roots of a trigonometric polynomial of low degree (D(t) below, of
// degree 2), on an arc about a centre m. With w = tan((t - m) / 2),
// cos k(t - m) and sin k(t - m), times (1 + w^2)^n, are the real and
// imaginary parts of (1 + i w)^(n + k) (1 - i w)^(n - k), so the series of
// degree n times (1 + w^2)^n is a polynomial of degree 2n in w. Its roots on
// the arc are isolated in the Bernstein basis: a polynomial whose Bernstein
// coefficients change sign V times has V roots or V - 2, V - 4 ... in the
// interval; an interval is halved (de Casteljau) until V is 0 or 1.

constexpr int kMostTerms = 2 * kClosureDegree + 1;
using Poly = std::array<double, kMostTerms>;

// (1 + i w)^(n + k) (1 - i w)^(n - k): real and imaginary parts, by powers of w.
struct HalfAngleTable {
  std::array<std::array<Poly, kClosureDegree + 1>, kClosureDegree + 1> re{}, im{};  // [n][k]
  HalfAngleTable() {
    for (int n = 1; n <= kClosureDegree; ++n)
      for (int k = 0; k <= n; ++k) {
        std::array<std::complex<double>, kMostTerms> q{};
        q[0] = 1;
        int len = 1;
        auto times = [&](std::complex<double> root) {  // q *= (1 + root w)
          for (int j = len; j > 0; --j) q[j] += root * q[j - 1];
          ++len;
        };
        for (int j = 0; j < n + k; ++j) times({0, 1});
        for (int j = 0; j < n - k; ++j) times({0, -1});
        for (int j = 0; j < kMostTerms; ++j) {
          re[n][k][j] = q[j].real();
          im[n][k][j] = q[j].imag();
        }
      }
  }
};

int sign_changes(const double* b, int terms) {
  int v = 0, last = 0;
  for (int i = 0; i < terms; ++i) {
    int sg = b[i] > 0 ? 1 : b[i] < 0 ? -1 : 0;
    if (sg != 0) {
      if (last != 0 && sg != last) ++v;
      last = sg;
    }
  }
  return v;
}

void isolate_roots(const ClosureSeries& s, int n, double centre, double width,
                   std::vector<std::pair<double, bool>>& roots) {
  static const HalfAngleTable table;
  const int terms = 2 * n + 1;
  // The series about the centre: c0 + sum a_k cos k(t - m) + b_k sin k(t - m).
  Poly p{};
  for (int j = 0; j < terms; ++j) p[j] = s.c[0] * table.re[n][0][j];
  for (int k = 1; k <= n; ++k) {
    double ck = std::cos(k * centre), sk = std::sin(k * centre);
    double a = s.c[2 * k - 1] * ck + s.c[2 * k] * sk, b = s.c[2 * k] * ck - s.c[2 * k - 1] * sk;
    for (int j = 0; j < terms; ++j) p[j] += a * table.re[n][k][j] + b * table.im[n][k][j];
  }
  // w = W (2x - 1), x in [0, 1], W = tan(width / 4): Horner's scheme in
  // polynomials of x.
  const double big_w = std::tan(0.25 * width);
  Poly r{};
  for (int j = terms - 1; j >= 0; --j) {
    for (int i = terms - 1; i > 0; --i) r[i] = big_w * (2 * r[i - 1] - r[i]);
    r[0] = -big_w * r[0] + p[j];
  }
  // The Bernstein coefficients on [0, 1].
  Poly b{};
  const int deg = terms - 1;
  for (int i = 0; i <= deg; ++i) {
    double sum = 0, cij = 1;  // C(i, j) / C(deg, j), built up along j
    for (int j = 0; j <= i; ++j) {
      sum += cij * r[j];
      cij = cij * (i - j) / (deg - j);
    }
    b[i] = sum;
  }
  auto turn_at = [&](double x) { return centre + 2 * std::atan(big_w * (2 * x - 1)); };
  struct Piece {
    Poly b;
    double l, r;
    int depth;
  };
  std::vector<Piece> stack{{b, 0.0, 1.0, 0}};
  double size = 0;
  for (int i = 0; i <= deg; ++i) size = std::max(size, std::abs(b[i]));
  const double noise = 1e-13 * size;
  while (!stack.empty()) {
    Piece piece = stack.back();
    stack.pop_back();
    int v = sign_changes(piece.b.data(), terms);
    if (v == 0) continue;
    double tl = turn_at(piece.l), tr = turn_at(piece.r);
    if (v == 1) {
      double fl = s.value(tl), fr = s.value(tr);
      if (fl == 0) roots.push_back({tl, false});
      else if ((fl < 0) != (fr < 0)) roots.push_back({refine(s, tl, tr, fl), false});
      continue;
    }
    if (piece.depth >= 44) {
      // Two roots (or none) closer than the search resolves: a closure
      // where the series touches zero.
      double m = 0.5 * (tl + tr);
      if (std::abs(s.value(m)) <= 1e3 * noise) roots.push_back({m, true});
      continue;
    }
    // de Casteljau at x = 1/2.
    Piece left{{}, piece.l, 0.5 * (piece.l + piece.r), piece.depth + 1};
    Piece right{{}, left.r, piece.r, piece.depth + 1};
    Poly w = piece.b;
    for (int level = 0; level <= deg; ++level) {
      left.b[level] = w[0];
      right.b[deg - level] = w[deg - level];
      for (int i = 0; i < deg - level; ++i) w[i] = 0.5 * (w[i] + w[i + 1]);
    }
    stack.push_back(right);
    stack.push_back(left);
  }
}

// ---------------------------------------------------------------- the closures, loop by loop
//
// The resultant says how many closures there can be, not well where: near a
// crowd of closures, where the four roots in y nearly meet, it is as small
// as the product of its distances to all of them, down to its rounding. The closures are found instead along
// the curves on which P keeps its distance from C5': at turn t the circle of
// P meets the sphere about C5' in two points (ε±(t)) where D(t) = amp^2 -
// gamma^2 >= 0, a trigonometric polynomial of degree 2. Each arc of t where
// D >= 0 is a closed loop (out along ε+, back along ε-, the two meeting
// where D = 0), parameterised by θ: t = ta + L (1 - cos θ) / 2, the branch
// the sign of sin θ, smooth through the loop's ends; where D > 0 all round,
// each branch is a loop of its own. Along a loop, O5' solves the three
// linear conditions on it (its dot products with C5', C4' and P: x = adj(M)
// k / det M), and the closure's last condition |x|^2 = d(O3',O5')^2 becomes
//   r(θ) = |adj(M) k|^2 - d^2 det(M)^2,
// which is as small as the link's departure from closing, with no pole. Its
// roots are bracketed on 64 points per loop, and between them where |r| dips
// towards zero (two roots closer than the points, or one double), then
// refined by bisection and the secant method.

// cos(e - phi) = c for P at its distance from C5'.
struct CircleMeet {
  double alpha, beta, gamma;  // alpha cos e + beta sin e = -gamma
  double d() const { return alpha * alpha + beta * beta - gamma * gamma; }
};

CircleMeet circle_meet(const Frame& f, const Vector3d& c5) {
  Vector3d dc = f.p0 - c5;
  return {2 * f.rho * dc.dot(f.e1), 2 * f.rho * dc.dot(f.e2), dc.squaredNorm() + f.rho * f.rho - f.pc5};
}

struct Loop {
  bool whole = false;  // D > 0 all round: t = θ, one branch
  double ta = 0, length = 0;
  int sign = 1;        // the branch of a whole loop
};

struct LoopPoint {
  double t = 0, r = 0;
  Vector3d p, c4, c5, x;  // relative to O3'
  bool ok = false;
};

LoopPoint loop_point(const Frame& f, const Loop& loop, double theta) {
  LoopPoint q;
  int sign = loop.sign;
  if (loop.whole) {
    q.t = theta;
  } else {
    q.t = loop.ta + loop.length * 0.5 * (1 - std::cos(theta));
    sign = std::sin(theta) >= 0 ? 1 : -1;
  }
  double ct = std::cos(q.t), st = std::sin(q.t);
  q.c4 = f.c4.at(ct, st);
  q.c5 = f.c5.at(ct, st);
  CircleMeet m = circle_meet(f, q.c5);
  double amp = std::sqrt(m.alpha * m.alpha + m.beta * m.beta);
  if (!(amp > 0)) return q;
  // e = phi + sign * acos(-gamma / amp), phi the direction of (alpha, beta).
  double cp = m.alpha / amp, sp = m.beta / amp;
  double c = std::clamp(-m.gamma / amp, -1.0, 1.0), sn = sign * std::sqrt(1 - c * c);
  q.p = f.p0 + f.rho * ((cp * c - sp * sn) * f.e1 + (sp * c + cp * sn) * f.e2);
  // O5' from x.C5' = k2, x.C4' = k3, x.P = kappa.
  double k2 = 0.5 * (q.c5.squaredNorm() + f.d2 - f.o5c5), k3 = 0.5 * (q.c4.squaredNorm() + f.d2 - f.o5c4);
  Vector3d a = q.c4.cross(q.p), b = q.p.cross(q.c5), cc = q.c5.cross(q.c4);  // adj(M) by columns
  double det = q.c5.dot(a);
  Vector3d adj_k = k2 * a + k3 * b + f.kappa * cc;
  q.r = adj_k.squaredNorm() - f.d2 * det * det;
  if (det != 0) q.x = adj_k / det;
  q.ok = std::isfinite(q.r) && det != 0;
  return q;
}

// r alone, for the search: the same arithmetic as loop_point.
double loop_value(const Frame& f, const Loop& loop, double theta) { return loop_point(f, loop, theta).r; }

// The root of r in [l, r] where it changes sign: bisection steps mixed with
// secant steps (the Illinois variant of false position).
double loop_root(const Frame& f, const Loop& loop, double l, double r, double fl, double fr) {
  int side = 0;
  for (int i = 0; i < 200 && r - l > 4e-16 * (1 + std::abs(l)); ++i) {
    double m = (l * fr - r * fl) / (fr - fl);
    if (!(m > l && m < r)) m = 0.5 * (l + r);
    double fm = loop_value(f, loop, m);
    if (fm == 0) return m;
    if ((fm < 0) == (fl < 0)) {
      l = m;
      fl = fm;
      if (side == -1) fr *= 0.5;
      side = -1;
    } else {
      r = m;
      fr = fm;
      if (side == 1) fl *= 0.5;
      side = 1;
    }
  }
  return 0.5 * (l + r);
}

struct LoopRoot {
  double theta;
  bool double_root;
};

// The roots of r over [a, b] sampled at n + 1 points: each sign change
// refined, and each dip of |r| between two points of one sign searched for
// a pair of roots (or a double one) it hides.
void roots_on_points(const Frame& f, const Loop& loop, const double* theta, const double* r, int n, double touch,
                     std::vector<std::pair<Loop, LoopRoot>>& roots) {
  for (int j = 0; j < n; ++j) {
    if (r[j] == 0) {
      roots.push_back({loop, {theta[j], false}});
      continue;
    }
    if ((r[j] < 0) != (r[j + 1] < 0) && r[j + 1] != 0) {
      roots.push_back({loop, {loop_root(f, loop, theta[j], theta[j + 1], r[j], r[j + 1]), false}});
      continue;
    }
    if (j == 0 || !(std::abs(r[j]) <= std::abs(r[j - 1]) && std::abs(r[j]) <= std::abs(r[j + 1]))) continue;
    if ((r[j - 1] < 0) != (r[j] < 0)) continue;
    const double sg = r[j] < 0 ? -1 : 1;
    // The least of sign * r between the two neighbours (Brent's method:
    // parabolic steps, golden-section steps where they do not serve),
    // stopped as soon as it crosses zero.
    auto height = [&](double x) { return sg * loop_value(f, loop, x); };
    double a = theta[j - 1], b = theta[j + 1];
    const double golden = 0.5 * (3 - std::sqrt(5.0));
    double x = theta[j], w = x, v = x, fx = sg * r[j], fw = fx, fv = fx, d = 0, e = 0;
    for (int i = 0; i < 60 && fx > 0; ++i) {
      double xm = 0.5 * (a + b), tol = 1e-10 * std::abs(x) + 1e-13;
      if (std::abs(x - xm) <= 2 * tol - 0.5 * (b - a)) break;
      bool parabolic = false;
      if (std::abs(e) > tol) {
        double rr = (x - w) * (fx - fv), qq = (x - v) * (fx - fw), pp = (x - v) * qq - (x - w) * rr;
        qq = 2 * (qq - rr);
        if (qq > 0) pp = -pp;
        qq = std::abs(qq);
        if (std::abs(pp) < std::abs(0.5 * qq * e) && pp > qq * (a - x) && pp < qq * (b - x)) {
          e = d;
          d = pp / qq;
          parabolic = true;
          if (x + d - a < 2 * tol || b - (x + d) < 2 * tol) d = x < xm ? tol : -tol;
        }
      }
      if (!parabolic) {
        e = (x < xm ? b : a) - x;
        d = golden * e;
      }
      double u = std::abs(d) >= tol ? x + d : x + (d > 0 ? tol : -tol);
      double fu = height(u);
      if (fu <= fx) {
        (u < x ? b : a) = x;
        v = w;
        fv = fw;
        w = x;
        fw = fx;
        x = u;
        fx = fu;
      } else {
        (u < x ? a : b) = u;
        if (fu <= fw || w == x) {
          v = w;
          fv = fw;
          w = u;
          fw = fu;
        } else if (fu <= fv || v == x || v == w) {
          v = u;
          fv = fu;
        }
      }
    }
    double xm = x, fm = fx;
    if (fm < 0) {
      roots.push_back({loop, {loop_root(f, loop, theta[j - 1], xm, r[j - 1], sg * fm), false}});
      roots.push_back({loop, {loop_root(f, loop, xm, theta[j + 1], sg * fm, r[j + 1]), false}});
    } else if (fm <= touch) {
      roots.push_back({loop, {xm, true}});
    }
  }
}

double loop_turn(const Loop& loop, double theta) {
  return loop.whole ? theta : loop.ta + loop.length * 0.5 * (1 - std::cos(theta));
}

bool in_window(const TurnWindow& window, double turn) {
  return std::abs(std::remainder(turn - window.centre, 2 * kPi)) <= window.half_width;
}

void loop_roots(const Frame& f, const Loop& loop, const TurnWindow& window,
                std::vector<std::pair<Loop, LoopRoot>>& roots) {
  constexpr int kPoints = 96, kFiner = 8;
  const double lo = loop.whole ? -kPi : 0.0, step = 2 * kPi / kPoints;
  std::array<double, kPoints + 1> theta, r;
  std::array<bool, kPoints + 1> inside;
  for (int j = 0; j <= kPoints; ++j) {
    theta[j] = lo + j * step;
    inside[j] = in_window(window, loop_turn(loop, theta[j]));
  }
  // The points in the window and their neighbours are looked at.
  std::array<bool, kPoints + 1> wanted;
  for (int j = 0; j <= kPoints; ++j) {
    int before = (j + kPoints - 1) % kPoints, after = (j + 1) % kPoints;
    wanted[j] = inside[j % kPoints] || inside[before] || inside[after];
  }
  double size = 0;
  for (int j = 0; j <= kPoints; ++j) {
    r[j] = j == kPoints ? r[0] : wanted[j] ? loop_value(f, loop, theta[j]) : 0.0;  // the loop closes on itself
    size = std::max(size, std::abs(r[j]));
  }
  const double touch = 1e-12 * size;
  std::array<bool, kPoints> changes{};
  for (int j = 0; j < kPoints; ++j) {
    if (!wanted[j] || !wanted[j + 1] || !(inside[j] || inside[j + 1])) continue;
    changes[j] = r[j] == 0 || (r[j] < 0) != (r[j + 1] < 0);
    if (!changes[j]) continue;
    // A stretch where r changes sign may hold three roots or more: it is
    // looked at on finer points.
    std::array<double, kFiner + 1> ft, fr;
    for (int i = 0; i <= kFiner; ++i) {
      ft[i] = theta[j] + step * i / kFiner;
      fr[i] = i == 0 ? r[j] : i == kFiner ? r[j + 1] : loop_value(f, loop, ft[i]);
    }
    if (fr[kFiner] == 0) fr[kFiner] = r[j];  // the next stretch's root, not this one's
    roots_on_points(f, loop, ft.data(), fr.data(), kFiner, touch, roots);
  }
  // A dip of |r| about a point between two stretches that keep their sign.
  for (int j = 0; j < kPoints; ++j) {
    int before = (j + kPoints - 1) % kPoints;
    if (!inside[j] || !wanted[before] || !wanted[j + 1] || changes[before] || changes[j]) continue;
    double pts[3] = {theta[j] - step, theta[j], theta[j] + step}, val[3] = {r[before], r[j], r[j + 1]};
    roots_on_points(f, loop, pts, val, 2, touch, roots);
  }
}

void set_torsions(const LinkProblem& problem, LinkClosure& c) {
  c.epsilon = dihedral(problem.c4_before, problem.c3_before, problem.o3_before, c.p);
  c.zeta = dihedral(problem.c3_before, problem.o3_before, c.p, c.o5);
  c.alpha = dihedral(problem.o3_before, c.p, c.o5, c.c5);
  c.beta = dihedral(c.p, c.o5, c.c5, c.c4);
  c.gamma = dihedral(c.o5, c.c5, c.c4, c.c3);
  c.chi = dihedral(c.o4, problem.c1, problem.n, problem.chi_atom);
}

}  // namespace

LinkGeometry::LinkGeometry()
    : c3_o3_p(120.0 * kRad), o3_p_o5(104.0 * kRad), p_o5_c5(119.0 * kRad), o5_c5_c4(110.0 * kRad) {}

double ClosureSeries::value(double turn) const { return series_value(c, turn); }
double ClosureSeries::derivative(double turn) const { return series_derivative(c, turn); }

double closure_polynomial(const LinkProblem& problem, double turn) {
  Frame f = make_frame(problem);
  return f.usable ? resultant(f, turn) : std::numeric_limits<double>::quiet_NaN();
}

ClosureSeries closure_series(const LinkProblem& problem) {
  ClosureSeries s;
  Frame f = make_frame(problem);
  if (!f.usable) {
    s.c.fill(std::numeric_limits<double>::quiet_NaN());
    return s;
  }
  std::array<double, kSamples> v;
  for (int j = 0; j < kSamples; ++j) v[j] = resultant(f, 2 * kPi * j / kSamples);
  s.c.fill(0);
  for (int j = 0; j < kSamples; ++j) {
    double t = 2 * kPi * j / kSamples;
    s.c[0] += v[j];
    for (int k = 1; k <= kClosureDegree; ++k) {
      s.c[2 * k - 1] += v[j] * std::cos(k * t);
      s.c[2 * k] += v[j] * std::sin(k * t);
    }
  }
  s.c[0] /= kSamples;
  for (int k = 1; k < kSamples; ++k) s.c[k] *= 2.0 / kSamples;
  double largest = 0;
  for (double x : s.c) largest = std::max(largest, std::abs(x));
  s.scale = largest > 0 ? largest : 1;
  for (double& x : s.c) x /= s.scale;
  return s;
}

double closure_error(const LinkProblem& problem, const LinkClosure& c) {
  const LinkGeometry& g = problem.geometry;
  double e = 0;
  auto length = [&](const Vector3d& a, const Vector3d& b, double want) { e = std::max(e, std::abs((a - b).norm() - want)); };
  auto angle = [&](const Vector3d& a, const Vector3d& b, const Vector3d& cc, double want) {
    e = std::max(e, std::abs(angle_at(a, b, cc) - want));
  };
  length(problem.o3_before, c.p, g.o3_p);
  length(c.p, c.o5, g.p_o5);
  length(c.o5, c.c5, g.o5_c5);
  angle(problem.c3_before, problem.o3_before, c.p, g.c3_o3_p);
  angle(problem.o3_before, c.p, c.o5, g.o3_p_o5);
  angle(c.p, c.o5, c.c5, g.p_o5_c5);
  angle(c.o5, c.c5, c.c4, g.o5_c5_c4);
  // The sugar turned rigidly: its distances to C1' and to each other kept.
  const Vector3d* moved[4] = {&c.o4, &c.c3, &c.c4, &c.c5};
  const Vector3d* stood[4] = {&problem.o4, &problem.c3, &problem.c4, &problem.c5};
  for (int i = 0; i < 4; ++i) {
    length(*moved[i], problem.c1, (*stood[i] - problem.c1).norm());
    length(*moved[i], problem.n, (*stood[i] - problem.n).norm());
    for (int j = i + 1; j < 4; ++j) length(*moved[i], *moved[j], (*stood[i] - *stood[j]).norm());
  }
  return std::isfinite(e) ? e : std::numeric_limits<double>::infinity();
}

std::vector<LinkClosure> close_link(const LinkProblem& problem, const TurnWindow& window) {
  std::vector<LinkClosure> out;
  Frame f = make_frame(problem);
  if (!f.usable) return out;
  // D(t), of degree 2, from five turns; its roots cut the circle into the
  // arcs where P can keep its distance from C5'.
  ClosureSeries d;
  {
    constexpr int kD = 5;
    std::array<double, kD> v;
    for (int j = 0; j < kD; ++j) {
      double t = 2 * kPi * j / kD;
      v[j] = circle_meet(f, f.c5.at(std::cos(t), std::sin(t))).d();
    }
    for (int j = 0; j < kD; ++j) {
      double t = 2 * kPi * j / kD;
      d.c[0] += v[j] / kD;
      for (int k = 1; k <= 2; ++k) {
        d.c[2 * k - 1] += 2.0 / kD * v[j] * std::cos(k * t);
        d.c[2 * k] += 2.0 / kD * v[j] * std::sin(k * t);
      }
    }
  }
  std::vector<std::pair<double, bool>> cuts;
  for (int j = 0; j < 4; ++j) isolate_roots(d, 2, -kPi + (j + 0.5) * kPi / 2, kPi / 2 * (1 + 1e-9), cuts);
  std::vector<double> ends;
  for (const auto& [t, tangent] : cuts)
    if (!tangent && (ends.empty() || std::abs(t - ends.back()) > 1e-12)) ends.push_back(t);
  if (ends.size() > 1 && std::abs(std::remainder(ends.front() - ends.back(), 2 * kPi)) < 1e-12) ends.pop_back();
  std::vector<Loop> loops;
  if (ends.size() < 2) {
    if (d.value(0.0) > 0) {
      loops.push_back({true, 0, 0, 1});
      loops.push_back({true, 0, 0, -1});
    }
  } else {
    for (size_t j = 0; j < ends.size(); ++j) {
      double a = ends[j], b = j + 1 < ends.size() ? ends[j + 1] : ends[0] + 2 * kPi;
      if (d.value(0.5 * (a + b)) > 0) loops.push_back({false, a, b - a, 1});
    }
  }
  std::vector<std::pair<Loop, LoopRoot>> roots;
  for (const Loop& loop : loops) loop_roots(f, loop, window, roots);
  for (const auto& [loop, root] : roots) {
    LoopPoint q = loop_point(f, loop, root.theta);
    if (!q.ok) continue;
    LinkClosure c;
    c.turn = std::remainder(q.t, 2 * kPi);
    if (c.turn <= -kPi) c.turn += 2 * kPi;
    double ct = std::cos(q.t), st = std::sin(q.t);
    c.o4 = f.o4.at(ct, st) + f.origin;
    c.c3 = f.c3.at(ct, st) + f.origin;
    c.c4 = q.c4 + f.origin;
    c.c5 = q.c5 + f.origin;
    c.o5 = q.x + f.origin;
    c.p = q.p + f.origin;
    c.double_root = root.double_root;
    if (!in_window(window, c.turn) || !(closure_error(problem, c) < 1e-6)) continue;
    bool seen = false;
    for (LinkClosure& o : out)
      if (std::abs(std::remainder(o.turn - c.turn, 2 * kPi)) < 1e-9 && (o.p - c.p).norm() < 1e-6) {
        o.double_root = o.double_root || c.double_root;
        seen = true;
      }
    if (seen) continue;
    set_torsions(problem, c);
    out.push_back(c);
  }
  std::sort(out.begin(), out.end(), [](const LinkClosure& a, const LinkClosure& b) { return a.turn < b.turn; });
  return out;
}

ClosureResiduals closure_residuals(const LinkProblem& problem, double turn, double epsilon) {
  ClosureResiduals out;
  Frame f = make_frame(problem);
  if (!f.usable) return out;
  double ct = std::cos(turn), st = std::sin(turn), ce = std::cos(epsilon), se = std::sin(epsilon);
  Vector3d c5 = f.c5.at(ct, st), c4 = f.c4.at(ct, st);
  Vector3d c5t = -st * f.c5.r + ct * f.c5.s, c4t = -st * f.c4.r + ct * f.c4.s;
  Vector3d p = f.p0 + f.rho * (ce * f.e1 + se * f.e2), pe = f.rho * (-se * f.e1 + ce * f.e2);
  Vector3d dp = p - c5;
  out.f[0] = dp.squaredNorm() - f.pc5;
  out.jacobian[0][0] = -2 * dp.dot(c5t);
  out.jacobian[0][1] = 2 * dp.dot(pe);
  Eigen::Matrix3d m;
  m.row(0) = c5.transpose();
  m.row(1) = c4.transpose();
  m.row(2) = p.transpose();
  Eigen::PartialPivLU<Eigen::Matrix3d> lu(m);
  if (!(std::abs(m.determinant()) > 1e-12 * c5.norm() * c4.norm() * p.norm())) return out;
  Vector3d k(0.5 * (c5.squaredNorm() + f.d2 - f.o5c5), 0.5 * (c4.squaredNorm() + f.d2 - f.o5c4), f.kappa);
  Vector3d x = lu.solve(k);
  out.f[1] = x.squaredNorm() - f.d2;
  // d x = M^-1 (d k - d M x).
  Vector3d dxt = lu.solve(Vector3d(c5.dot(c5t) - c5t.dot(x), c4.dot(c4t) - c4t.dot(x), 0.0));
  Vector3d dxe = lu.solve(Vector3d(0.0, 0.0, -pe.dot(x)));
  out.jacobian[1][0] = 2 * x.dot(dxt);
  out.jacobian[1][1] = 2 * x.dot(dxe);
  out.ok = std::isfinite(out.f[0] + out.f[1]);
  return out;
}

bool follow_closure(const LinkProblem& problem, double turn, double epsilon, LinkClosure& closure, int iterations) {
  Frame f = make_frame(problem);
  if (!f.usable) return false;
  double t = turn, e = epsilon;
  for (int i = 0; i < iterations; ++i) {
    ClosureResiduals r = closure_residuals(problem, t, e);
    if (!r.ok) return false;
    if (std::abs(r.f[0]) + std::abs(r.f[1]) < 1e-13) break;
    double det = r.jacobian[0][0] * r.jacobian[1][1] - r.jacobian[0][1] * r.jacobian[1][0];
    if (det == 0) return false;
    double dt = -(r.jacobian[1][1] * r.f[0] - r.jacobian[0][1] * r.f[1]) / det;
    double de = -(r.jacobian[0][0] * r.f[1] - r.jacobian[1][0] * r.f[0]) / det;
    double len = std::hypot(dt, de);
    if (len > 0.3) {  // a step of at most 0.3 rad: Newton's steps overshoot far from a closure
      dt *= 0.3 / len;
      de *= 0.3 / len;
    }
    t += dt;
    e += de;
  }
  // The atoms at the point reached, if it closes.
  double ct = std::cos(t), st = std::sin(t), ce = std::cos(e), se = std::sin(e);
  Vector3d c5 = f.c5.at(ct, st), c4 = f.c4.at(ct, st);
  Vector3d p = f.p0 + f.rho * (ce * f.e1 + se * f.e2);
  Eigen::Matrix3d m;
  m.row(0) = c5.transpose();
  m.row(1) = c4.transpose();
  m.row(2) = p.transpose();
  Vector3d x = m.partialPivLu().solve(
      Vector3d(0.5 * (c5.squaredNorm() + f.d2 - f.o5c5), 0.5 * (c4.squaredNorm() + f.d2 - f.o5c4), f.kappa));
  LinkClosure c;
  c.turn = std::remainder(t, 2 * kPi);
  if (c.turn <= -kPi) c.turn += 2 * kPi;
  c.o4 = f.o4.at(ct, st) + f.origin;
  c.c3 = f.c3.at(ct, st) + f.origin;
  c.c4 = c4 + f.origin;
  c.c5 = c5 + f.origin;
  c.o5 = x + f.origin;
  c.p = p + f.origin;
  if (!(closure_error(problem, c) < 1e-9)) return false;
  set_torsions(problem, c);
  closure = c;
  return true;
}

}  // namespace strandor::kinematics
