/*
 * Finds two axis angles in closed form, then inverts a 3x3 matrix to get displacements.
 * step_to_helical passes the angles from funct straight to slidca as a1 and a2. Both report
 * failure in the result, through defined and determinant, and fill the other fields regardless, so
 * a caller tests those first.
 */
#include "geometry/solvers.hpp"

#include <cmath>

#include "geometry/constants.hpp"
#include "geometry/minv.hpp"

namespace strandor {

namespace {

// An arcsine argument from a square root: a root that exceeds 1 by no more
// than 0.02 is rounding on the edge of the domain and counts as 1 (90
// degrees); above that the angle is 0.
double guarded_angle(double root, double deg_per_rad) {
  if (std::fabs(root) > 1.0) {
    if (root <= 1.02) return std::asin(1.0) * deg_per_rad;
    return 0.0;
  }
  return std::asin(root) * deg_per_rad;
}

}  // namespace

AxisAngles funct(float& phi1, float& phi2, float theta, const FunctPrecision& precision) {
  // With phi1 at zero, m and l * l would both be zero below and r1 would be 0/0; the same goes for
  // phi2 and r2.
  if (phi1 == 0.0f) phi1 = 1.0e-4f;
  if (phi2 == 0.0f) phi2 = 1.0e-4f;
  const float k = precision.deg_per_rad;
  const double kd = static_cast<double>(k);
  double p1, p2, q;
  if (precision.quotients_in_double) {
    p1 = static_cast<double>(phi1) / kd;
    p2 = static_cast<double>(phi2) / kd;
    q = static_cast<double>(theta) / kd;
  } else {
    p1 = static_cast<double>(phi1 / k);
    p2 = static_cast<double>(phi2 / k);
    q = static_cast<double>(theta / k);
  }
  const double h = std::sin(p2 / 2.0);
  const double l = std::sin(p1 / 2.0);
  const double o = std::tan(q / 2.0);
  const double s = 1.0 - h * h - l * l;
  const double radicand = s * s - 4.0 * (h * h) * (l * l);
  AxisAngles out;
  out.defined = radicand >= 0.0;
  // A negative radicand makes m NaN, which passes the tests for r < 0 and guarded_angle, so both
  // angles come back NaN.
  const double m = s - std::sqrt(radicand);
  // For small components m is close to 2*h*h*l*l, so dividing by 2*l*l leaves about h*h: first
  // takes its size from phi2, as it does its sign.
  const double r1 = m / (2.0 * (l * l) * (o * o));
  const double u = r1 < 0.0 ? 0.0 : std::sqrt(r1);
  const double first = guarded_angle(u, kd);
  const double r2 = m / (2.0 * (h * h) * (o * o));
  const double v = r2 < 0.0 ? 0.0 : std::sqrt(r2);
  const double second = guarded_angle(v, kd);
  out.first = phi2 < 0.0f ? -first : first;
  out.second = phi1 < 0.0f ? second : -second;
  return out;
}

Displacement slidca(double a1, double a2, float g, float t1, float t2, float t3,
                    const SlidcaPrecision& precision) {
  const double kr = static_cast<double>(kRadPerDeg);
  const float alpha = static_cast<float>(a2 * kr);
  const float beta = g < 0.0f ? static_cast<float>(a1 * -kr) : static_cast<float>(a1 * kr);
  const float gamma = g * kRadPerDeg;
  const float sa = ::sinf(alpha), ca = ::cosf(alpha);
  const float sb = ::sinf(beta), cb = ::cosf(beta);
  float sg, cg;
  if (precision.turn_trig_in_double) {
    sg = static_cast<float>(std::sin(static_cast<double>(gamma)));
    cg = static_cast<float>(std::cos(static_cast<double>(gamma)));
  } else {
    sg = ::sinf(gamma);
    cg = ::cosf(gamma);
  }
  // A, column by column.
  float a[9];
  auto A = [&a](int i, int j) -> float& { return a[(j - 1) * 3 + (i - 1)]; };
  A(1, 1) = 2.0f * cb * sg;
  A(1, 2) = 0.0f;
  A(1, 3) = 2.0f * sb;
  A(2, 1) = 0.0f;
  A(2, 2) = -2.0f * ca * sg;
  A(2, 3) = -2.0f * sa;
  A(3, 1) = -2.0f * ca * sb * sg;
  A(3, 2) = -2.0f * cb * sa * sg;
  A(3, 3) = ca * cb * (1.0f + cg);
  int rows[3], cols[3];
  Displacement out;
  // From here A(i, j) reads the inverse. With g = 0 the sine is 0, the first two columns vanish
  // and the determinant is 0; d1 to d3 then mean nothing.
  out.determinant = minv(a, 3, rows, cols);
  const float s_alpha = ::sqrtf(2.0f * (1.0f + cg + sa * sa * (1.0f - cg)));
  const float s_beta = ::sqrtf(2.0f * (1.0f + cg + sb * sb * (1.0f - cg)));
  const float e1 = t2 * s_alpha;
  const float e2 = t1 * s_beta;
  // Both forms are half the same product, but the order of multiplication differs and so can the
  // single-precision rounding.
  const float e3 = precision.half_first ? 0.5f * t3 * s_beta * s_alpha : t3 * s_alpha * s_beta / 2.0f;
  out.d1 = A(1, 1) * e1 + A(1, 2) * e2 + A(1, 3) * e3;
  out.d2 = A(2, 1) * e1 + A(2, 2) * e2 + A(2, 3) * e3;
  out.d3 = A(3, 1) * e1 + A(3, 2) * e2 + A(3, 3) * e3;
  return out;
}

}  // namespace strandor
