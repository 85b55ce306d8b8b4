// The backbone's spatial index of points by cube (cell lists on a grid, or
// a hash of the occupied cubes), checked against a brute-force search over
// random point sets: dense ones (held on a grid), sparse ones and ones with
// far outliers (held by hash), empty ones, and ones holding points that are
// not finite.
#include "model/backbone/contact_index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace strandor::model::backbone {
namespace {

using Eigen::Vector3d;
using Index = CubeIndex<5210>;  // the side the contact tests use
using Item = Index::Item;

// n points spread uniformly over a cube of side `spread` about `centre`,
// tagged 0, 1, 2, ... from `first_tag`.
std::vector<Item> cloud(std::mt19937& rng, int n, double spread, const Vector3d& centre, int first_tag = 0) {
  std::uniform_real_distribution<double> u(-0.5 * spread, 0.5 * spread);
  std::vector<Item> items;
  for (int i = 0; i < n; ++i) {
    const Vector3d p(u(rng), u(rng), u(rng));
    items.push_back({centre + p, 0, first_tag + i});
  }
  return items;
}

// The tags of the points within `radius` of p, in the order given.
std::vector<int> brute_force(const std::vector<Item>& items, const Vector3d& p, double radius) {
  std::vector<int> tags;
  for (const Item& item : items)
    if ((item.xyz - p).norm() <= radius) tags.push_back(item.atom);
  return tags;
}

// The tags the index visits within `radius` of p, and of those the ones
// that are within it; a point visited twice fails the test.
struct Visited {
  std::vector<int> all, within;
};
Visited visit_within(const Index& index, const Vector3d& p, double radius) {
  Visited v;
  std::map<int, int> times;
  index.within(p, radius, [&](const Item& item) {
    v.all.push_back(item.atom);
    if (++times[item.atom] > 1) ADD_FAILURE() << "point " << item.atom << " visited twice";
    if ((item.xyz - p).norm() <= radius) v.within.push_back(item.atom);
  });
  return v;
}
std::vector<int> visit_near(const Index& index, const Vector3d& p) {
  std::vector<int> tags;
  index.near(p, [&](const Item& item) { tags.push_back(item.atom); });
  return tags;
}

bool contains(const std::vector<int>& tags, int tag) { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }

std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct Case {
  std::string name;
  std::vector<Item> points;
  bool on_grid;
};

std::vector<Case> cases() {
  std::mt19937 rng(20260102);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Case> all;
  all.push_back({"empty", {}, false});
  all.push_back({"one point", {{Vector3d(1.0, -2.0, 3.0), 0, 0}}, true});
  // A helix's atoms fill their box closely: several points a cube.
  all.push_back({"dense", cloud(rng, 600, 30.0, Vector3d(-7.0, 3.0, 11.0)), true});
  // Points on cube faces and corners, negative coordinates among them.
  std::vector<Item> faces;
  for (int i = -3; i <= 3; ++i)
    for (int j = -3; j <= 3; ++j) faces.push_back({Vector3d(5.21 * i, 5.21 * j, -5.21 * 2), 0, (i + 3) * 7 + j + 3});
  all.push_back({"on cube faces", faces, true});
  all.push_back({"sparse", cloud(rng, 300, 2000.0, Vector3d::Zero()), false});
  std::vector<Item> outlier = cloud(rng, 400, 25.0, Vector3d(2.0, 2.0, 2.0));
  outlier.push_back({Vector3d(1e7, -1e7, 1e7), 0, 400});
  all.push_back({"dense with a far outlier", outlier, false});
  // Beyond 1e15 cubes every point of an axis shares the last cube.
  std::vector<Item> far = cloud(rng, 50, 20.0, Vector3d::Zero());
  far.push_back({Vector3d(1e16, 0.0, 0.0), 0, 50});
  far.push_back({Vector3d(2e16, 0.0, 0.0), 0, 51});
  far.push_back({Vector3d(-1e12, 1e12, -3e16), 0, 52});
  all.push_back({"outliers past the last cube", far, false});
  std::vector<Item> broken = cloud(rng, 200, 20.0, Vector3d::Zero());
  broken.push_back({Vector3d(nan, 0.0, 0.0), 0, 200});
  broken.push_back({Vector3d(0.0, inf, 0.0), 0, 201});
  broken.push_back({Vector3d(0.0, 0.0, -inf), 0, 202});
  all.push_back({"with points that are not finite", broken, true});
  return all;
}

// Where each case is asked: at every point, about it, and at random places
// over the set's extent.
std::vector<Vector3d> queries(const std::vector<Item>& points) {
  std::mt19937 rng(7);
  std::normal_distribution<double> jitter(0.0, 2.0);
  std::vector<Vector3d> q{Vector3d::Zero(), Vector3d(100.0, -100.0, 50.0)};
  for (const Item& item : points) {
    if (!item.xyz.allFinite()) continue;
    q.push_back(item.xyz);
    q.push_back(item.xyz + Vector3d(jitter(rng), jitter(rng), jitter(rng)));
  }
  return q;
}

TEST(ContactIndex, FindsWhatABruteForceSearchFinds) {
  for (const Case& c : cases()) {
    Index index;
    index.build(c.points);
    std::vector<Item> finite;
    for (const Item& item : c.points)
      if (item.xyz.allFinite()) finite.push_back(item);
    EXPECT_EQ(index.items.size(), finite.size()) << c.name << ": the points that are not finite are left out";
    EXPECT_EQ(index.empty(), finite.empty()) << c.name;
    EXPECT_EQ(index.on_grid(), c.on_grid) << c.name;
    for (const Vector3d& p : queries(c.points))
      for (double radius : {0.0, 0.5, 2.6, 5.21, 12.0}) {
        const Visited v = visit_within(index, p, radius);
        EXPECT_EQ(sorted(v.within), sorted(brute_force(finite, p, radius)))
            << c.name << " at (" << p.transpose() << "), radius " << radius;
      }
  }
}

// Every point closer than half the side to p is in the eight cubes about p.
TEST(ContactIndex, TheEightCubesAboutAPointHoldEveryPointWithinHalfTheSide) {
  for (const Case& c : cases()) {
    Index index;
    index.build(c.points);
    for (const Vector3d& p : queries(c.points)) {
      const std::vector<int> near = visit_near(index, p);
      for (int tag : brute_force(c.points, p, 0.5 * Index::kSide * (1 - 1e-12)))
        EXPECT_TRUE(contains(near, tag)) << c.name << ": point " << tag << " near (" << p.transpose() << ")";
    }
  }
}

// The same points held by hash (a far outlier spreads them too thinly for a
// grid) come in the same order as on the grid: a search that keeps the
// first of equal candidates finds the same one either way.
TEST(ContactIndex, GridAndHashVisitThePointsInTheSameOrder) {
  std::mt19937 rng(11);
  const std::vector<Item> dense = cloud(rng, 500, 30.0, Vector3d(4.0, -3.0, 8.0));
  std::vector<Item> spread = dense;
  spread.push_back({Vector3d(-1e7, 1e7, 1e7), 0, -1});
  Index grid, hash;
  grid.build(dense);
  hash.build(spread);
  ASSERT_TRUE(grid.on_grid());
  ASSERT_FALSE(hash.on_grid());
  auto without_outlier = [](std::vector<int> tags) {
    tags.erase(std::remove(tags.begin(), tags.end(), -1), tags.end());
    return tags;
  };
  for (const Vector3d& p : queries(dense)) {
    EXPECT_EQ(visit_near(grid, p), without_outlier(visit_near(hash, p))) << "(" << p.transpose() << ")";
    for (double radius : {2.6, 8.0})
      EXPECT_EQ(visit_within(grid, p, radius).all, without_outlier(visit_within(hash, p, radius).all))
          << "(" << p.transpose() << "), radius " << radius;
  }
}

// A place that is not finite is near nothing; an empty index holds nothing.
TEST(ContactIndex, NothingIsNearAPlaceThatIsNotFinite) {
  std::mt19937 rng(3);
  Index index, empty;
  index.build(cloud(rng, 100, 10.0, Vector3d::Zero()));
  empty.build({});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Vector3d& p : {Vector3d(nan, 0.0, 0.0), Vector3d(0.0, std::numeric_limits<double>::infinity(), 0.0)}) {
    EXPECT_TRUE(visit_near(index, p).empty());
    EXPECT_TRUE(visit_within(index, p, 5.0).all.empty());
  }
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(visit_near(empty, Vector3d::Zero()).empty());
  EXPECT_TRUE(visit_within(empty, Vector3d::Zero(), 1e6).all.empty());
}

}  // namespace
}  // namespace strandor::model::backbone
