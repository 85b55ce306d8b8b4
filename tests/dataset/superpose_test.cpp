// The superposition RMSD that the template checks rely on: it must be zero
// for a moved copy and must see a change of shape or of hand.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vec3.hpp"

namespace dataset_test {
namespace {

// A chiral, non-planar set of points.
const std::vector<Vec3> kPoints = {
    {0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {2.0, 1.4, 0.0}, {0.9, 2.3, 0.4}, {-0.5, 1.2, 1.1}};

Vec3 moved(Vec3 p) {
  // Turn by 50 degrees about the unit axis (2, 3, 6) / 7, then shift.
  const Vec3 k{2.0 / 7.0, 3.0 / 7.0, 6.0 / 7.0};
  const double c = std::cos(50.0 * 3.14159265358979323846 / 180.0);
  const double s = std::sin(50.0 * 3.14159265358979323846 / 180.0);
  const Vec3 turned = c * p + s * cross(k, p) + ((1.0 - c) * dot(k, p)) * k;
  return turned + Vec3{4.0, -3.0, 7.5};
}

TEST(SuperposedRmsd, IsZeroForATurnedAndShiftedCopy) {
  std::vector<Vec3> copy;
  for (const Vec3& p : kPoints) copy.push_back(moved(p));
  EXPECT_LT(superposed_rmsd(kPoints, copy), 1e-9);
}

TEST(SuperposedRmsd, SeesAMirrorImageAndAMovedAtom) {
  std::vector<Vec3> mirror, bent = kPoints;
  for (const Vec3& p : kPoints) mirror.push_back(moved({p.x, p.y, -p.z}));
  EXPECT_GT(superposed_rmsd(kPoints, mirror), 0.1);
  bent[2].y += 0.05;
  const double rmsd = superposed_rmsd(kPoints, bent);
  EXPECT_GT(rmsd, 0.01);
  EXPECT_LT(rmsd, 0.05 / std::sqrt(5.0) + 1e-12);  // no worse than without the fit
}

}  // namespace
}  // namespace dataset_test
