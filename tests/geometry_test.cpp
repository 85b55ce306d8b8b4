// The geometry kit: rotations and small vector routines, the in-place matrix
// inverse, and the two solvers (axis angles from rotation components, and the
// displacement system) in the form the pair builder uses them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/minv.hpp"
#include "geometry/solvers.hpp"
#include "geometry/vectors.hpp"

using namespace strandor;

namespace {

// The pair builder's forms of the solvers.
constexpr FunctPrecision kBuilderFunct{57.29578f, false};
constexpr SlidcaPrecision kBuilderSlidca{false, false};

const float kInvSqrt3 = static_cast<float>(1.0 / std::sqrt(3.0));

// ---------------------------------------------------------------- rotations

TEST(Rotmat, TurnsPointsCounterClockwiseAboutTheAxis) {
  struct Case {
    const char* name;
    float ax, ay, az, angle;
    float px, py, pz;
    float ex, ey, ez;
  };
  const Case cases[] = {
      {"z by 90", 0, 0, 1, 90, 1, 0, 0, 0, 1, 0},
      {"z by -90", 0, 0, 1, -90, 1, 0, 0, 0, -1, 0},
      {"z by 30", 0, 0, 1, 30, 1, 0, 0, 0.8660254f, 0.5f, 0},
      {"x by 180", 1, 0, 0, 180, 0, 1, 0, 0, -1, 0},
      {"x by 90", 1, 0, 0, 90, 0, 1, 0, 0, 0, 1},
      {"y by 90", 0, 1, 0, 90, 0, 0, 1, 1, 0, 0},
      {"y by 90, x goes to -z", 0, 1, 0, 90, 1, 0, 0, 0, 0, -1},
      // About the body diagonal every element of the matrix takes part.
      {"diagonal by 120", kInvSqrt3, kInvSqrt3, kInvSqrt3, 120, 1, 0, 0, 0, 1, 0},
      {"diagonal by -120", kInvSqrt3, kInvSqrt3, kInvSqrt3, -120, 1, 0, 0, 0, 0, 1},
      {"diagonal by 240", kInvSqrt3, kInvSqrt3, kInvSqrt3, 240, 0, 1, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mat3 r = rotmat(c.ax, c.ay, c.az, c.angle);
    const Vec3f b = matmul(r, c.px, c.py, c.pz);
    EXPECT_NEAR(b.x, c.ex, 2e-6);
    EXPECT_NEAR(b.y, c.ey, 2e-6);
    EXPECT_NEAR(b.z, c.ez, 2e-6);
  }
}

TEST(Rotmat, ZeroAngleIsExactlyTheIdentity) {
  const float axes[][3] = {{0, 0, 1}, {1, 0, 0}, {0.6f, 0, 0.8f}, {kInvSqrt3, kInvSqrt3, kInvSqrt3}};
  for (const auto& a : axes) {
    SCOPED_TRACE(std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]));
    const Mat3 r = rotmat(a[0], a[1], a[2], 0.0f);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(r(i, j), i == j ? 1.0f : 0.0f) << "R(" << i << "," << j << ")";
  }
}

TEST(Matmul, MultipliesRowsByTheColumnVector) {
  Mat3 r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = static_cast<float>(10 * i + j);
  // Row i of R times (1, 2, 3): (10i+1) + 2(10i+2) + 3(10i+3) = 60i + 14.
  const Vec3f b = matmul(r, 1, 2, 3);
  EXPECT_EQ(b.x, 74.0f);
  EXPECT_EQ(b.y, 134.0f);
  EXPECT_EQ(b.z, 194.0f);
  // Kept column by column: the second stored number is R(2,1).
  EXPECT_EQ(r.m[1], 21.0f);
  EXPECT_EQ(r.m[3], 12.0f);
}

TEST(Matmul, SumsEachRowFromTheLeftInSinglePrecision) {
  Mat3 r;
  for (int j = 1; j <= 3; ++j) r(1, j) = r(2, j) = r(3, j) = 1.0f;
  // (1e8 - 1e8) + 1 is 1; any other order loses the 1 in single precision.
  const Vec3f b = matmul(r, 1.0e8f, -1.0e8f, 1.0f);
  EXPECT_EQ(b.x, 1.0f);
  EXPECT_EQ(b.y, 1.0f);
  EXPECT_EQ(b.z, 1.0f);
}

// ------------------------------------------------------------ cross, normal

TEST(Cross, GivesTheUnitNormalDividedByASinglePrecisionLength) {
  struct Case {
    const char* name;
    Vec3d a, b, expected;
  };
  // The length of (-3, 6, -3) is held in single precision before dividing.
  const double l54 = static_cast<double>(static_cast<float>(std::sqrt(54.0)));
  const Case cases[] = {
      {"x cross y", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"y cross x", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {"lengths 2 and 3", {2, 0, 0}, {0, 3, 0}, {0, 0, 1}},
      {"y cross z", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"general", {1, 2, 3}, {4, 5, 6}, {-3 / l54, 6 / l54, -3 / l54}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec3d n = cross(c.a, c.b);
    EXPECT_DOUBLE_EQ(n.x, c.expected.x);
    EXPECT_DOUBLE_EQ(n.y, c.expected.y);
    EXPECT_DOUBLE_EQ(n.z, c.expected.z);
  }
}

TEST(Normal, ScalesToUnitLengthOrGivesZeroBelowTheSinglePrecisionMillionth) {
  struct Case {
    const char* name;
    Vec3d v, expected;
  };
  const Case cases[] = {
      {"3 0 4", {3, 0, 4}, {0.6, 0, 0.8}},
      {"1 2 2", {1, 2, 2}, {1.0 / 3, 2.0 / 3, 2.0 / 3}},
      {"negative", {0, -5, 0}, {0, -1, 0}},
      {"zero", {0, 0, 0}, {0, 0, 0}},
      {"length 5e-7", {3e-7, 0, 4e-7}, {0, 0, 0}},
      // The limit is the single-precision value nearest to 1.0e-6,
      // 9.999999974752427e-7: a length just below it is zero, one just
      // above it (still below 1.0e-6 in double) is scaled.
      {"just below the limit", {0, 9.9999999e-7, 0}, {0, 0, 0}},
      {"just above the limit", {0, 9.99999999e-7, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec3d n = normal(c.v);
    EXPECT_DOUBLE_EQ(n.x, c.expected.x);
    EXPECT_DOUBLE_EQ(n.y, c.expected.y);
    EXPECT_DOUBLE_EQ(n.z, c.expected.z);
  }
}

// ------------------------------------------------------------------- minv

// A 3x3 matrix written by rows, turned into column-by-column storage.
std::vector<float> by_rows(std::initializer_list<std::initializer_list<float>> rows) {
  const int n = static_cast<int>(rows.size());
  std::vector<float> a(static_cast<std::size_t>(n * n));
  int i = 0;
  for (const auto& row : rows) {
    int j = 0;
    for (float v : row) a[static_cast<std::size_t>(j * n + i)] = v, ++j;
    ++i;
  }
  return a;
}

TEST(Minv, InvertsInPlaceAndReturnsTheDeterminant) {
  struct Case {
    const char* name;
    std::vector<float> a, inverse;
    float determinant;
  };
  const Case cases[] = {
      {"identity", by_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), by_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1},
      {"diagonal 2 4 8", by_rows({{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}),
       by_rows({{0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 0.125f}}), 64},
      {"largest off the diagonal", by_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}),
       by_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}), -1},
      {"cyclic permutation", by_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), by_rows({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}),
       1},
      {"diagonal -2 4 0.5", by_rows({{-2, 0, 0}, {0, 4, 0}, {0, 0, 0.5f}}),
       by_rows({{-0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 2}}), -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> a = c.a;
    int r[3], col[3];
    const float d = minv(a.data(), 3, r, col);
    EXPECT_FLOAT_EQ(d, c.determinant);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(a[k], c.inverse[k]) << "element " << k;
  }
}

TEST(Minv, GeneralMatricesTimesTheirResultGiveTheIdentity) {
  struct Case {
    const char* name;
    int n;
    std::vector<float> a;
    float determinant;
  };
  const Case cases[] = {
      {"3x3", 3, by_rows({{1, 2, 3}, {0, 4, 5}, {1, 0, 6}}), 22},
      {"3x3 needing row and column exchanges", 3, by_rows({{0.5f, -7, 1}, {3, 0.25f, -2}, {-1, 4, 9}}),
       0.5f * (0.25f * 9 + 8) + 7 * (27 - 2) + 1 * (12 + 0.25f)},
      {"4x4", 4, by_rows({{2, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 2}}), 5},
      {"2x2", 2, by_rows({{0, 2}, {3, 1}}), -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> inv = c.a;
    std::vector<int> r(static_cast<std::size_t>(c.n)), col(static_cast<std::size_t>(c.n));
    const float d = minv(inv.data(), c.n, r.data(), col.data());
    EXPECT_NEAR(d, c.determinant, 1e-5 * std::fabs(c.determinant));
    const auto at = [n = c.n](const std::vector<float>& m, int i, int j) {
      return static_cast<double>(m[static_cast<std::size_t>(j * n + i)]);
    };
    for (int i = 0; i < c.n; ++i)
      for (int j = 0; j < c.n; ++j) {
        double sum = 0;
        for (int k = 0; k < c.n; ++k) sum += at(c.a, i, k) * at(inv, k, j);
        EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-5) << "(" << i + 1 << "," << j + 1 << ")";
      }
  }
}

// A zero pivot ends the inversion at once: D is 0 and the matrix is left as
// the first elimination step made it, without the final exchanges.
TEST(Minv, SingularMatrixStopsAfterTheFirstStep) {
  struct Case {
    const char* name;
    std::vector<float> a, after;
  };
  const Case cases[] = {
      // Pivot 3 at (3,3): rows 1 and 3 exchanged (old row 1 negated), then
      // columns 1 and 3 (old column 1 negated, all zero): column 1 becomes
      // (3, 2, -1); divided by -3 below the pivot, 1/3 on it.
      {"first two columns zero", by_rows({{0, 0, 1}, {0, 0, 2}, {0, 0, 3}}),
       by_rows({{1.0f / 3.0f, 0, 0}, {2.0f / -3.0f, 0, 0}, {-1.0f / -3.0f, 0, 0}})},
      // Equal magnitudes keep the first found: the pivot is 3 at (1,3), no
      // row exchange; column 1 becomes (3, 3, -3), then (1/3, -1, 1).
      {"tied pivots", by_rows({{0, 0, 3}, {0, 0, 3}, {0, 0, -3}}),
       by_rows({{1.0f / 3.0f, 0, 0}, {-1, 0, 0}, {1, 0, 0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> a = c.a;
    int r[3], col[3];
    EXPECT_EQ(minv(a.data(), 3, r, col), 0.0f);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(a[k], c.after[k]) << "element " << k;
  }
}

TEST(Minv, OrderZeroLeavesTheMatrixAndGivesOne) {
  float a[1] = {5};
  int r[1], c[1];
  EXPECT_EQ(minv(a, 0, r, c), 1.0f);
  EXPECT_EQ(a[0], 5.0f);
}

// ------------------------------------------------------------------ funct

TEST(Funct, AxisAnglesAndTheirSigns) {
  struct Case {
    const char* name;
    float phi1, phi2, theta;
    double psi1, psi2, tolerance;
    float phi1_after, phi2_after;
  };
  const Case cases[] = {
      {"0 10 36", 0, 10, 36, 15.620, -0.00015, 5e-4, 1.0e-4f, 10},
      {"0 -10 36", 0, -10, 36, -15.620, -0.00015, 5e-4, 1.0e-4f, -10},
      {"10 0 36", 10, 0, 36, 0.00015, -15.620, 5e-4, 10, 1.0e-4f},
      {"-10 0 36", -10, 0, 36, 0.00015, 15.620, 5e-4, -10, 1.0e-4f},
      {"5 5 36", 5, 5, 36, 7.730, -7.730, 5e-4, 5, 5},
      // psi1 takes the sign of phi2, psi2 the sign opposite to phi1's.
      {"-5 -5 36", -5, -5, 36, -7.730, 7.730, 5e-4, -5, -5},
      {"5 -5 36", 5, -5, 36, -7.730, -7.730, 5e-4, 5, -5},
      {"-5 5 36", -5, 5, 36, 7.730, 7.730, 5e-4, -5, 5},
      {"minus zero", -0.0f, 10, 36, 15.620, -0.00015, 5e-4, 1.0e-4f, 10},
      // Roots far above 1 give 0.
      {"10 10 1", 10, 10, 1, 0, 0, 1e-12, 10, 10},
      {"zero turn", 5, 5, 0, 0, 0, 1e-12, 5, 5},
      // A root in (1, 1.02] is rounding at the edge of the arcsine's domain
      // and counts as 1: 90 degrees. Opening 30 with a turn of 30 gives a
      // root of 1.00002, with 29.5 a root of 1.0178, with 29.4 one of 1.0214.
      {"only opening, turn equal", 30, 0, 30, 0.0002, -90, 5e-5, 30, 1.0e-4f},
      {"only opening, root 1.018", 30, 0, 29.5f, 0.0002, -90, 5e-5, 30, 1.0e-4f},
      {"only opening negative, root 1.018", -30, 0, 29.5f, 0.0002, 90, 5e-5, -30, 1.0e-4f},
      {"only opening, root 1.021", 30, 0, 29.4f, 0.0002, 0, 5e-5, 30, 1.0e-4f},
      {"only buckle, root 1.018", 0, 30, 29.5f, 90, -0.0002, 5e-5, 1.0e-4f, 30},
      {"only buckle negative, root 1.018", 0, -30, 29.5f, -90, -0.0002, 5e-5, 1.0e-4f, -30},
      {"only buckle, root 1.021", 0, 30, 29.4f, 0, -0.0002, 5e-5, 1.0e-4f, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float phi1 = c.phi1, phi2 = c.phi2;
    const AxisAngles a = funct(phi1, phi2, c.theta, kBuilderFunct);
    EXPECT_NEAR(a.first, c.psi1, c.tolerance);
    EXPECT_NEAR(a.second, c.psi2, c.tolerance);
    // The zero replacement is written back into the caller's variables.
    EXPECT_EQ(phi1, c.phi1_after);
    EXPECT_EQ(phi2, c.phi2_after);
  }
}

// ----------------------------------------------------------------- slidca

TEST(Slidca, DisplacementComponents) {
  struct Case {
    const char* name;
    double a1, a2;
    float g, t1, t2, t3;
    float d1, d2, d3, tolerance;
  };
  const float h = static_cast<float>(std::sqrt(2.0) / 2);
  const Case cases[] = {
      // A = diag(2, -2, 1), S = sqrt 2: d = (t2 sqrt2/2, -t1 sqrt2/2, t3).
      {"quarter turn", 0, 0, 90, 1, 2, 3, 2 * h, -h, 3, 2e-6f},
      {"quarter turn back", 0, 0, -90, 1, 2, 3, -2 * h, h, 3, 2e-6f},
      {"quarter turn, shift only", 0, 0, 90, 4, 0, 0, 0, -4 * h, 0, 4e-6f},
      {"5 3 36", 5, 3, 36, 0.5f, -1, 3.4f, -2.110f, -1.101f, 3.262f, 5e-4f},
      {"5 3 -36", 5, 3, -36, 0.5f, -1, 3.4f, 1.112f, 1.118f, 3.445f, 5e-4f},
      // No turn: the matrix is singular and the product is taken with the
      // partly inverted matrix.
      {"no turn", 0, 0, 0, 1, 2, 3, 2, 0, 0, 1e-6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Displacement d = slidca(c.a1, c.a2, c.g, c.t1, c.t2, c.t3, kBuilderSlidca);
    EXPECT_NEAR(d.d1, c.d1, c.tolerance);
    EXPECT_NEAR(d.d2, c.d2, c.tolerance);
    EXPECT_NEAR(d.d3, c.d3, c.tolerance);
    EXPECT_EQ(d.determinant == 0.0f, c.g == 0.0f);
  }
}

}  // namespace
