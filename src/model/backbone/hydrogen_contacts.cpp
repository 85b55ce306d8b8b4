/*
 * Finds, for each residue of a chain, the hydrogen contact that falls furthest short of its
 * distance limit, among pairs with at least one hydrogen and at least one atom the backbone
 * places. The chain is first flattened into a graph of atoms and bonds, then each residue gets a
 * bounding sphere, and residues whose spheres come close enough are compared atom by atom. The
 * bonds serve twice: they rule out pairs too close along the chain, and they tell which hydrogens
 * are polar. The graph points into the chain's own atoms, so the chain must stay in place while it
 * is used.
 */
#include "model/backbone/hydrogen_contacts.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include <Eigen/Core>

#include "model/backbone/nucleotide.hpp"

namespace strandor::model::backbone {

namespace {

// The bonds of the sugar-phosphate backbone by name, with those that hang
// the base from C1'; the base's own bonds come from distance.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kNamedBonds{{
    {"P", "OP1"},   {"P", "OP2"},    {"P", "OP3"},   {"OP3", "HOP3"}, {"P", "O5'"},   {"O5'", "C5'"},  {"C5'", "C4'"},
    {"C4'", "O4'"}, {"C4'", "C3'"},  {"C3'", "C2'"}, {"C2'", "C1'"},  {"C1'", "O4'"}, {"C3'", "O3'"},  {"C2'", "O2'"},
    {"C5'", "H5'"}, {"C5'", "H5''"}, {"C4'", "H4'"}, {"C3'", "H3'"},  {"C2'", "H2'"}, {"C2'", "H2''"}, {"O2'", "HO2'"},
    {"C1'", "H1'"}, {"O5'", "HO5'"}, {"O3'", "HO3'"}, {"C1'", "N9"},  {"C1'", "N1"}}};
// Two base heavy atoms closer than this are bonded.
constexpr double kBaseBond = 1.9;

bool is_hydrogen(const ModelAtom& a) { return a.element == "H"; }
bool is_polar(const ModelAtom& a) { return a.element == "N" || a.element == "O"; }

// Atoms are numbered through the whole chain, and the per-atom vectors share that numbering.
// `start` has one entry past the last residue, so start[r + 1] ends residue r even for the last.
struct Graph {
  std::vector<int> start;                  // per residue, its first atom
  std::vector<const ModelAtom*> atoms;
  std::vector<std::vector<int>> neighbours;
  std::vector<char> moves;                 // placed by the backbone
  std::vector<char> polar_hydrogen;        // a hydrogen on N or O

  void bond(int a, int b) {
    neighbours[a].push_back(b);
    neighbours[b].push_back(a);
  }
  int find(int r, std::string_view name) const {
    for (int i = start[r]; i < start[r + 1]; ++i)
      if (atoms[i]->name == name) return i;
    return -1;
  }
  // Whether b is within three bonds of a.
  bool within_three(int a, int b) const {
    if (a == b) return true;
    // The walk may step back over a bond it came by; that costs time but cannot change the answer.
    // H1'-C1'-C2'-H2' is found at the innermost loop.
    for (int x : neighbours[a]) {
      if (x == b) return true;
      for (int y : neighbours[x]) {
        if (y == b) return true;
        for (int z : neighbours[y])
          if (z == b) return true;
      }
    }
    return false;
  }
};

Graph make_graph(const ModelChain& chain) {
  Graph g;
  const int n = static_cast<int>(chain.residues.size());
  for (int r = 0; r < n; ++r) {
    g.start.push_back(static_cast<int>(g.atoms.size()));
    for (const ModelAtom& a : chain.residues[r].atoms) g.atoms.push_back(&a);
  }
  g.start.push_back(static_cast<int>(g.atoms.size()));
  g.neighbours.assign(g.atoms.size(), {});
  g.moves.assign(g.atoms.size(), 0);
  g.polar_hydrogen.assign(g.atoms.size(), 0);
  for (int r = 0; r < n; ++r) {
    // Marks atoms bonded by name, so that a hydrogen already attached is not bonded again to its
    // nearest base atom below.
    std::vector<char> named(g.start[r + 1] - g.start[r], 0);
    for (auto [a, b] : kNamedBonds) {
      const int i = g.find(r, a), j = g.find(r, b);
      if (i < 0 || j < 0) continue;
      g.bond(i, j);
      named[i - g.start[r]] = named[j - g.start[r]] = 1;
    }
    std::vector<int> base_heavy;
    for (int i = g.start[r]; i < g.start[r + 1]; ++i) {
      const ModelAtom& a = *g.atoms[i];
      g.moves[i] = is_backbone_name(a.name) || a.name == "H1'";
      if (!g.moves[i] && !is_hydrogen(a) && a.name != "C1'") base_heavy.push_back(i);
    }
    for (size_t x = 0; x < base_heavy.size(); ++x)
      for (size_t y = x + 1; y < base_heavy.size(); ++y)
        if ((g.atoms[base_heavy[x]]->xyz - g.atoms[base_heavy[y]]->xyz).norm() < kBaseBond)
          g.bond(base_heavy[x], base_heavy[y]);
    // A base hydrogen hangs from the base heavy atom nearest it.
    for (int i = g.start[r]; i < g.start[r + 1]; ++i) {
      if (!is_hydrogen(*g.atoms[i]) || named[i - g.start[r]]) continue;
      int nearest = -1;
      double best = 0;
      for (int j : base_heavy) {
        const double d = (g.atoms[j]->xyz - g.atoms[i]->xyz).squaredNorm();
        if (nearest < 0 || d < best) nearest = j, best = d;
      }
      if (nearest >= 0) g.bond(i, nearest);
    }
    // Without this link, pairs across the junction would count as contacts: H3' and the next P are
    // three bonds apart through C3' and O3'.
    if (r + 1 < n) {
      const int o3 = g.find(r, "O3'");
      const int p = o3 < 0 ? -1 : g.find(r + 1, "P");
      if (p >= 0) g.bond(o3, p);
    }
  }
  // Polarity is read from the neighbours, so this has to follow all the bonding.
  for (size_t i = 0; i < g.atoms.size(); ++i)
    if (is_hydrogen(*g.atoms[i]))
      for (int j : g.neighbours[i])
        if (is_polar(*g.atoms[j])) g.polar_hydrogen[i] = 1;
  return g;
}

// The residue's centre and the radius about it that holds its atoms.
std::pair<Eigen::Vector3d, double> bounds(const Graph& g, int r) {
  Eigen::Vector3d centre = Eigen::Vector3d::Zero();
  const int count = g.start[r + 1] - g.start[r];
  // A negative radius marks a residue without atoms, which the caller skips.
  if (count == 0) return {centre, -1.0};
  for (int i = g.start[r]; i < g.start[r + 1]; ++i) centre += g.atoms[i]->xyz;
  centre /= count;
  double radius = 0;
  for (int i = g.start[r]; i < g.start[r + 1]; ++i) radius = std::max(radius, (g.atoms[i]->xyz - centre).norm());
  return {centre, radius};
}

}  // namespace

std::vector<HydrogenContact> hydrogen_contacts(const ModelChain& chain) {
  const int n = static_cast<int>(chain.residues.size());
  std::vector<HydrogenContact> worst(n);
  if (n == 0) return worst;
  const Graph g = make_graph(chain);
  std::vector<std::pair<Eigen::Vector3d, double>> box(n);
  for (int r = 0; r < n; ++r) box[r] = bounds(g, r);
  // Each pair of residues is met once and credited to the later one: residue 5 is tested against
  // 3, 4 and itself.
  for (int s = 0; s < n; ++s)
    for (int r = std::max(s - 2, 0); r <= s; ++r) {
      // Spheres further apart than this cannot hold a pair within kHydrogenHeavy. The negated
      // comparison also skips a distance that is NaN.
      if (box[r].second < 0 || box[s].second < 0 ||
          !((box[r].first - box[s].first).norm() <= box[r].second + box[s].second + kHydrogenHeavy))
        continue;
      // Carries the depth over from the earlier r, so the residue's worst is kept across all its
      // neighbours.
      double deepest = worst[s].found() ? worst[s].limit - worst[s].distance : 0.0;
      for (int i = g.start[r]; i < g.start[r + 1]; ++i)
        for (int j = r == s ? i + 1 : g.start[s]; j < g.start[s + 1]; ++j) {
          const ModelAtom &a = *g.atoms[i], &b = *g.atoms[j];
          const bool ha = is_hydrogen(a), hb = is_hydrogen(b);
          if (!(ha || hb) || !(g.moves[i] || g.moves[j])) continue;
          const double d2 = (a.xyz - b.xyz).squaredNorm();
          // Pairs at or past kHydrogenHeavy are dropped before their limit is chosen, so a larger
          // limit would have no effect.
          if (!(d2 < kHydrogenHeavy * kHydrogenHeavy)) continue;
          double limit = ha && hb ? kHydrogenHydrogen : kHydrogenHeavy;
          if ((g.polar_hydrogen[i] && is_polar(b)) || (g.polar_hydrogen[j] && is_polar(a))) limit = kHydrogenBond;
          const double d = std::sqrt(d2);
          // The bond walk runs only for a pair that would become the worst. With a limit of 2.4, a
          // distance of 2.1 is 0.3 deep and replaces a depth of 0.2; equal depths keep the earlier
          // pair.
          if (!(limit - d > deepest) || g.within_three(i, j)) continue;
          deepest = limit - d;
          worst[s] = {d, limit, r, s, a.name, b.name};
        }
    }
  return worst;
}

}  // namespace strandor::model::backbone
