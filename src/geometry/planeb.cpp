#include "geometry/planeb.hpp"

#include <cmath>
#include <vector>

#include "geometry/constants.hpp"

namespace strandor {

namespace {

// The unit normal of the triple (p, q, s), edges p - q and p - s formed in
// single precision and widened; empty when the three points are collinear
// (the single-precision length of the cross product is exactly zero).
std::optional<Vec3d> triple_normal(const Vec3f& p, const Vec3f& q, const Vec3f& s) {
  const Vec3d a{static_cast<double>(p.x - q.x), static_cast<double>(p.y - q.y), static_cast<double>(p.z - q.z)};
  const Vec3d b{static_cast<double>(p.x - s.x), static_cast<double>(p.y - s.y), static_cast<double>(p.z - s.z)};
  const float length = cross_length(a, b);
  if (length == 0.0f) return std::nullopt;
  return cross(a, b);
}

double length_of(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

PlaneNormal planeb(std::span<const float> xyz, int n, std::span<const int> selection) {
  std::vector<Vec3f> points;
  for (int i = 1; i <= n; ++i) {
    const int k = selection[static_cast<std::size_t>(i - 1)];
    if (k == 0) continue;
    const std::size_t at = 3 * static_cast<std::size_t>(k - 1);
    points.push_back({xyz[at], xyz[at + 1], xyz[at + 2]});
  }
  PlaneNormal result;
  result.selected = static_cast<int>(points.size());
  const int m = result.selected;
  if (m < 4) return result;

  // A collinear triple contributes nothing; while every triple so far was
  // collinear the running normal stays zero.
  Vec3d sum{0, 0, 0};
  if (auto first = triple_normal(points[0], points[1], points[2])) sum = *first;
  for (int k = 2; k <= m - 2; ++k) {
    auto next = triple_normal(points[static_cast<std::size_t>(k - 1)], points[static_cast<std::size_t>(k)],
                              points[static_cast<std::size_t>(k + 1)]);
    if (!next) continue;
    Vec3d t = *next;
    const bool zero = sum.x == 0.0 && sum.y == 0.0 && sum.z == 0.0;
    if (!zero) {
      const float cosine = static_cast<float>(dot(sum, t) / (length_of(sum) * length_of(t)));
      if (cosine < 0.0f) t = {-t.x, -t.y, -t.z};
    }
    const Vec3d total{sum.x + t.x, sum.y + t.y, sum.z + t.z};
    const double length = length_of(total);
    if (length < kTinyLength)
      sum = {0, 0, 0};
    else
      sum = {total.x / length, total.y / length, total.z / length};
  }
  result.normal = sum;
  return result;
}

}  // namespace strandor
