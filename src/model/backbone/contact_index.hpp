// Points found by position, for the contact tests and clash terms of the
// backbone solver: the cell-linked-list method of molecular simulation
// (Allen & Tildesley, Computer Simulation of Liquids, Oxford 1987, "cell
// structures and linked lists"), with each cell's points kept together in
// one array ordered by cell instead of in linked lists; where the points
// spread too thinly for a grid over their bounding box, the occupied cells
// are kept in a hash table instead (multiplicative hashing and linear
// probing, Knuth, The Art of Computer Programming, vol. 3, section 6.4).
//
// Points by cube of a given side: every point closer than half the side to
// a given one is in the eight cubes about it (along each axis its own cube
// and the neighbour on its nearer side). Where the points' cubes fill
// their bounding box closely enough (a helix's do), the cubes are the cells
// of a grid over that box, each cube's points found at once; otherwise they
// are found by a hash of their indices (far cubes may share one: their
// points are only looked at in vain). Either way the cubes are visited in
// the same order and a cube's points come in the order they were given, so
// a search that stops at the first of equal candidates finds the same one
// whichever way the points are held.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <vector>

#include <Eigen/Core>

namespace strandor::model::backbone {

// The cubes' side is kSideInThousandths / 1000 (angstrom, for the solver).
template <int kSideInThousandths>
struct CubeIndex {
  using Vector3d = Eigen::Vector3d;
  // A point and the caller's two tags for it. The backbone's: `residue` of
  // the chain, or -1 for an obstacle; `atom` -1 for the C1', else the index
  // of the base atom (of the obstacle, for an obstacle).
  struct Item { Vector3d xyz; int residue, atom; };
  std::vector<Item> items;  // by cube
  struct Cube { long long key; int begin, end; };
  std::vector<Cube> table;  // open addressing, a power of two long (without a grid)
  // The grid: cube (i, j, k) of the box from `origin` is cell
  // ((i - origin[0]) * cells[1] + j - origin[1]) * cells[2] + k - origin[2],
  // its points items[cell_begin[cell], cell_begin[cell + 1]).
  std::array<long long, 3> origin{}, cells{};
  std::vector<int> cell_begin;
  static constexpr long long kNone = std::numeric_limits<long long>::min();
  static constexpr double kSide = kSideInThousandths / 1000.0;
  // A grid is used while it has at most this many cells per point (and a few more).
  static constexpr long long kCellsPerPoint = 4, kFewCells = 4096;
  bool empty() const { return cell_begin.empty() && table.empty(); }
  // Whether the points are held on a grid (else by the hash of their cubes).
  bool on_grid() const { return !cell_begin.empty(); }
  // The whole number at or below g, for |g| up to 1e15 (exact there, without a call).
  static long long whole_below(double g) {
    const auto t = static_cast<long long>(g);
    return g < static_cast<double>(t) ? t - 1 : t;
  }
  static long long index(double v) { return whole_below(std::clamp(v / kSide, -1e15, 1e15)); }
  static long long key(long long i, long long j, long long k) {
    return ((i & 0x1FFFFF) << 42) | ((j & 0x1FFFFF) << 21) | (k & 0x1FFFFF);
  }
  static size_t hash(long long key) { return static_cast<size_t>(key) * 0x9E3779B97F4A7C15ull >> 20; }
  // The non-finite points are left out: they are never near anything.
  // Counted by cube, then placed: a cube's points keep the order they came in.
  void build(std::vector<Item> all) {
    items.clear();
    table.clear();
    cell_begin.clear();
    std::array<long long, 3> low{}, high{};
    bool any = false;
    for (const Item& item : all) {
      if (!item.xyz.allFinite()) continue;
      for (int a = 0; a < 3; ++a) {
        const long long i = index(item.xyz[a]);
        low[a] = any ? std::min(low[a], i) : i;
        high[a] = any ? std::max(high[a], i) : i;
      }
      any = true;
    }
    if (!any) return;
    // The box's cells, counted in double: far points could overflow a whole number.
    double box = 1;
    for (int a = 0; a < 3; ++a) box *= static_cast<double>(high[a] - low[a]) + 1;
    if (box <= static_cast<double>(kCellsPerPoint * static_cast<long long>(all.size()) + kFewCells))
      build_grid(all, low, high);
    else
      build_table(all);
  }
  void build_grid(const std::vector<Item>& all, const std::array<long long, 3>& low,
                  const std::array<long long, 3>& high) {
    origin = low;
    for (int a = 0; a < 3; ++a) cells[a] = high[a] - low[a] + 1;
    cell_begin.assign(static_cast<size_t>(cells[0] * cells[1] * cells[2]) + 1, 0);
    std::vector<int> cell(all.size(), -1);
    for (size_t i = 0; i < all.size(); ++i) {
      const Vector3d& q = all[i].xyz;
      if (!q.allFinite()) continue;
      cell[i] = static_cast<int>(((index(q.x()) - origin[0]) * cells[1] + index(q.y()) - origin[1]) * cells[2] +
                                 index(q.z()) - origin[2]);
      ++cell_begin[cell[i] + 1];
    }
    for (size_t c = 1; c < cell_begin.size(); ++c) cell_begin[c] += cell_begin[c - 1];
    items.resize(static_cast<size_t>(cell_begin.back()));
    std::vector<int> next(cell_begin.begin(), cell_begin.end() - 1);
    for (size_t i = 0; i < all.size(); ++i)
      if (cell[i] >= 0) items[next[cell[i]]++] = all[i];
  }
  // The table grows with the cubes met (a helix has several points a cube).
  void build_table(const std::vector<Item>& all) {
    std::vector<long long> keys(all.size(), kNone);
    table.assign(16, {kNone, 0, 0});
    size_t filled = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      const Vector3d& q = all[i].xyz;
      if (!q.allFinite()) continue;
      keys[i] = key(index(q.x()), index(q.y()), index(q.z()));
      size_t h = slot_of(keys[i]);
      if (table[h].key == kNone) {
        if (2 * (filled + 1) > table.size()) {
          grow();
          h = slot_of(keys[i]);
        }
        table[h].key = keys[i];
        ++filled;
      }
      ++table[h].end;  // its count, until the points are placed below
    }
    int placed = 0;
    for (Cube& c : table) {
      c.begin = placed;
      placed += c.end;
      c.end = c.begin;  // where its next point goes
    }
    items.resize(placed);
    for (size_t i = 0; i < all.size(); ++i)
      if (keys[i] != kNone) items[table[slot_of(keys[i])].end++] = all[i];
  }
  // The slot holding the cube, or the empty one where it would go.
  size_t slot_of(long long wanted) const {
    size_t h = hash(wanted) & (table.size() - 1);
    while (table[h].key != kNone && table[h].key != wanted) h = (h + 1) & (table.size() - 1);
    return h;
  }
  void grow() {
    std::vector<Cube> old(2 * table.size(), {kNone, 0, 0});
    old.swap(table);
    for (const Cube& c : old)
      if (c.key != kNone) table[slot_of(c.key)] = c;
  }
  // Calls f(item) for every item in the cubes within `radius` of p (and
  // some farther).
  template <class F>
  void within(const Vector3d& p, double radius, F&& f) const {
    if (empty() || !p.allFinite()) return;
    std::array<long long, 3> from, to;
    for (int a = 0; a < 3; ++a) {
      from[a] = index(p[a] - radius);
      to[a] = index(p[a] + radius);
    }
    if (!cell_begin.empty()) {
      for (int a = 0; a < 3; ++a) {
        from[a] = std::max(from[a], origin[a]);
        to[a] = std::min(to[a], origin[a] + cells[a] - 1);
      }
      for (long long i = from[0]; i <= to[0]; ++i)
        for (long long j = from[1]; j <= to[1]; ++j) visit_run(i, j, from[2], to[2], f);
      return;
    }
    for (long long i = from[0]; i <= to[0]; ++i)
      for (long long j = from[1]; j <= to[1]; ++j)
        for (long long k = from[2]; k <= to[2]; ++k) visit(key(i, j, k), f);
  }
  // Calls f(item) for every item in the eight cubes about p.
  template <class F>
  void near(const Vector3d& p, F&& f) const {
    if (empty() || !p.allFinite()) return;
    std::array<long long, 3> from;
    for (int a = 0; a < 3; ++a) {
      const double g = std::clamp(p[a] / kSide, -1e15, 1e15);
      const long long below = whole_below(g);
      from[a] = below - (g - static_cast<double>(below) < 0.5 ? 1 : 0);
    }
    if (!cell_begin.empty()) {
      for (long long i = from[0]; i <= from[0] + 1; ++i)
        for (long long j = from[1]; j <= from[1] + 1; ++j) visit_run(i, j, from[2], from[2] + 1, f);
      return;
    }
    for (long long i = from[0]; i <= from[0] + 1; ++i)
      for (long long j = from[1]; j <= from[1] + 1; ++j)
        for (long long k = from[2]; k <= from[2] + 1; ++k) visit(key(i, j, k), f);
  }
  // The grid's cubes (i, j, k0) to (i, j, k1), one run of cells.
  template <class F>
  void visit_run(long long i, long long j, long long k0, long long k1, F& f) const {
    i -= origin[0];
    j -= origin[1];
    if (i < 0 || i >= cells[0] || j < 0 || j >= cells[1]) return;
    k0 = std::max(k0 - origin[2], 0ll);
    k1 = std::min(k1 - origin[2], cells[2] - 1);
    if (k0 > k1) return;
    const long long row = (i * cells[1] + j) * cells[2];
    for (int t = cell_begin[row + k0]; t < cell_begin[row + k1 + 1]; ++t) f(items[t]);
  }
  template <class F>
  void visit(long long wanted, F& f) const {
    for (size_t h = hash(wanted) & (table.size() - 1); table[h].key != kNone; h = (h + 1) & (table.size() - 1))
      if (table[h].key == wanted) {
        for (int t = table[h].begin; t < table[h].end; ++t) f(items[t]);
        return;
      }
  }
};

}  // namespace strandor::model::backbone
