/*
 * Computes angles, a triangle height and the deviation left after the best rigid fit of two point
 * lists. The fit never builds the rotation: it centres both lists, gathers their correlation into
 * a symmetric 4 x 4 matrix, and gets the residual from that matrix's largest eigenvalue, found by
 * repeated plane rotations.
 */
#include "vec3.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace dataset_test {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;

using Mat4 = std::array<std::array<double, 4>, 4>;

// Largest eigenvalue of a symmetric 4 x 4 matrix, by cyclic Jacobi rotations.
double largest_eigenvalue(Mat4 m) {
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += m[p][q] * m[p][q];
    if (off < 1e-30) break;
    for (int p = 0; p < 4; ++p) {
      for (int q = p + 1; q < 4; ++q) {
        // Skipping a vanishing element avoids dividing by zero in theta.
        if (std::abs(m[p][q]) < 1e-300) continue;
        const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
        // The smaller root of t*t + 2*theta*t - 1 = 0 keeps the turn within 45 degrees. Diagonals
        // 2 and 2 with 1 between them give theta 0, t 1, and new diagonals 1 and 3.
        const double t = (theta >= 0.0 ? 1.0 : -1.0) /
                         (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (int k = 0; k < 4; ++k) {  // columns p, q
          const double mkp = m[k][p];
          const double mkq = m[k][q];
          m[k][p] = c * mkp - s * mkq;
          m[k][q] = s * mkp + c * mkq;
        }
        for (int k = 0; k < 4; ++k) {  // rows p, q
          const double mpk = m[p][k];
          const double mqk = m[q][k];
          m[p][k] = c * mpk - s * mqk;
          m[q][k] = s * mpk + c * mqk;
        }
      }
    }
  }
  return std::max({m[0][0], m[1][1], m[2][2], m[3][3]});
}
}  // namespace

double angle_deg(Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 u = a - b;
  const Vec3 v = c - b;
  // atan2 stays accurate near 0 and 180 degrees, where an arccosine loses digits.
  return std::atan2(norm(cross(u, v)), dot(u, v)) * kDeg;
}

double dihedral_deg(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  const Vec3 b1 = b - a;
  const Vec3 b2 = c - b;
  const Vec3 b3 = d - c;
  const Vec3 n1 = cross(b1, b2);
  const Vec3 n2 = cross(b2, b3);
  // Unit b2 gives m1 the length of n1, so the lengths cancel in atan2.
  const Vec3 m1 = cross(n1, (1.0 / norm(b2)) * b2);
  return std::atan2(dot(m1, n2), dot(n1, n2)) * kDeg;
}

double smallest_height(Vec3 p, Vec3 q, Vec3 r) {
  const double longest = std::max({distance(p, q), distance(p, r), distance(q, r)});
  // The cross product is twice the area, and the longest side has the smallest height: sides 3, 4,
  // 5 give 12 / 5 = 2.4.
  return norm(cross(q - p, r - p)) / longest;
}

double superposed_rmsd(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  if (a.size() != b.size() || a.empty()) throw std::invalid_argument("point lists differ");
  const double n = static_cast<double>(a.size());
  Vec3 ca, cb;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ca = ca + a[i];
    cb = cb + b[i];
  }
  ca = (1.0 / n) * ca;
  cb = (1.0 / n) * cb;
  // Correlation s[i][j] = sum of (b - cb)_i (a - ca)_j.
  double s[3][3] = {};
  double squares = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const Vec3 u = b[k] - cb;
    const Vec3 v = a[k] - ca;
    const double uu[3] = {u.x, u.y, u.z};
    const double vv[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i][j] += uu[i] * vv[j];
    squares += dot(u, u) + dot(v, v);
  }
  const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2];
  const double syx = s[1][0], syy = s[1][1], syz = s[1][2];
  const double szx = s[2][0], szy = s[2][1], szz = s[2][2];
  const Mat4 m{{{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
                {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
                {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
                {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}}};
  // Points (±1, 0, 0) against (0, ±1, 0) give squares 4 and eigenvalue 2, hence 0.
  const double msd = (squares - 2.0 * largest_eigenvalue(m)) / n;
  // Rounding can push a perfect fit slightly below zero, which would make the root NaN.
  return std::sqrt(std::max(msd, 0.0));
}

}  // namespace dataset_test
