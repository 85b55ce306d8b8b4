#include "fit/pair_fit.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "fit/least_squares.hpp"
#include "fit/parameter_text.hpp"

namespace strandor::fit {

PairModel::PairModel(const TemplateSlots& slots, int nyopt) : builder_(units_, ""), slots_(slots), nyopt_(nyopt) {
  builder_.use_templates(slots);
}

std::vector<std::pair<int, int>> PairModel::match(int slot, const StructureBase& base) const {
  std::vector<std::pair<int, int>> out;
  const auto k = static_cast<std::size_t>(slot);
  for (int i = 0; i < slots_.natmbase[k]; ++i) {
    const std::string name(slots_.atomnm[k][static_cast<std::size_t>(i)].trimmed());
    if (!compared(name)) continue;
    int found = -1;
    for (std::size_t j = 0; j < base.atoms.size(); ++j)
      if (base.atoms[j].name == name) found = static_cast<int>(j);
    if (found < 0)
      throw InputError("residue " + base.label + " (" + base.residue + ") has no atom " + name +
                       ", which the " + std::string(1, base.letter) + " template needs");
    out.emplace_back(i, found);
  }
  return out;
}

bool PairModel::build(const PairLetters& letters, const PairParameters& p, BaseAtoms& first, BaseAtoms& second) {
  PairParameters q = p;
  try {
    builder_.genbp(letters, q, first, second, nyopt_, 1);
  } catch (const Stop&) {
    return false;
  }
  return true;
}

int slot_of(char base, int edge) { return 3 * (base_number(base) - 1) + edge - 1; }

Coords model_coords(const Candidate& c, const BaseAtoms& first, const BaseAtoms& second) {
  Coords m(3, static_cast<Eigen::Index>(c.match1.size() + c.match2.size()));
  Eigen::Index col = 0;
  for (const auto& [i, j] : c.match1) {
    const auto a = static_cast<std::size_t>(i);
    m.col(col++) = Eigen::Vector3d(first.x[a], first.y[a], first.z[a]);
  }
  for (const auto& [i, j] : c.match2) {
    const auto a = static_cast<std::size_t>(i);
    m.col(col++) = Eigen::Vector3d(second.x[a], second.y[a], second.z[a]);
  }
  return m;
}

// Starting points: both signs of buckle and of propeller, since the pair
// map changes across propeller 0 when buckle and opening are not 0. None
// is exactly 0: the builder takes a 0 as 0.001, so a difference step from
// 0 would see no change.
const std::vector<std::array<double, 6>>& pair_starts() {
  static const std::vector<std::array<double, 6>> starts = {
      {-10, 0.5, -15, 0.1, 0.1, 2.9}, {10, 0.5, -15, 0.1, 0.1, 2.9}, {-10, 0.5, 15, 0.1, 0.1, 2.9},
      {10, 0.5, 15, 0.1, 0.1, 2.9}};
  return starts;
}

// The floor of a pair: each base's template superposed alone.
double base_floor_sq(const TemplateSlots& slots, int slot, const std::vector<std::pair<int, int>>& match,
                     const StructureBase& base) {
  const auto k = static_cast<std::size_t>(slot);
  Coords p(3, static_cast<Eigen::Index>(match.size())), q(3, static_cast<Eigen::Index>(match.size()));
  for (std::size_t n = 0; n < match.size(); ++n) {
    const Vec3f& v = slots.xyzbase[k][static_cast<std::size_t>(match[n].first)];
    p.col(static_cast<Eigen::Index>(n)) = Eigen::Vector3d(v.x, v.y, v.z);
    q.col(static_cast<Eigen::Index>(n)) = base.atoms[static_cast<std::size_t>(match[n].second)].xyz;
  }
  return (superpose(p, q) * p - q).squaredNorm();
}

namespace {

// A fit this close to its floor is as good as any start gives (angstrom).
constexpr double kAtFloor = 0.0002;

PairParameters pair_parameters(const Eigen::VectorXd& x) {
  return {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2]),
          static_cast<float>(x[3]), static_cast<float>(x[4]), static_cast<float>(x[5])};
}

struct PairResidual {
  PairModel& model;
  const Candidate& c;
  BaseAtoms first, second;
  void operator()(const Eigen::VectorXd& x, Eigen::VectorXd& r) {
    if (!(std::abs(x[0]) <= 180 && std::abs(x[1]) <= 180 && std::abs(x[2]) <= 180) ||
        !model.build(c.letters, pair_parameters(x), first, second)) {
      r.setConstant(kRefused);
      return;
    }
    const Coords m = model_coords(c, first, second);
    const Coords d = superpose(m, c.target) * m - c.target;
    r = Eigen::Map<const Eigen::VectorXd>(d.data(), d.size());
  }
};

PairParameters written_pair(const Eigen::VectorXd& x) {
  return {written_value(x[0]), written_value(x[1]), written_value(x[2]),
          written_value(x[3]), written_value(x[4]), written_value(x[5])};
}

double pair_rmsd(PairModel& model, const Candidate& c, const PairParameters& p) {
  BaseAtoms first, second;
  if (!model.build(c.letters, p, first, second)) return std::numeric_limits<double>::infinity();
  return superposed_rmsd(model_coords(c, first, second), c.target);
}

std::array<double, 6> as_start(const PairParameters& p) {
  auto nonzero = [](float v) { return v == 0.0f ? 0.01 : static_cast<double>(v); };
  return {nonzero(p.buckle), nonzero(p.opening), nonzero(p.propeller),
          nonzero(p.stagger), nonzero(p.shear), nonzero(p.stretch)};
}

// How far a pair's parameters take it from its family's plain form: the
// measure that tells apart families that fit equally well.
double deformation(const PairParameters& p) {
  const double angles = std::sqrt(static_cast<double>(p.buckle) * p.buckle + static_cast<double>(p.opening) * p.opening +
                                  static_cast<double>(p.propeller) * p.propeller);
  const double stretch = static_cast<double>(p.stretch) - 2.9;
  const double lengths = std::sqrt(static_cast<double>(p.stagger) * p.stagger +
                                   static_cast<double>(p.shear) * p.shear + stretch * stretch);
  return angles / 10.0 + lengths;
}

// Fits within this of the best one count as equal (angstrom).
constexpr double kTie = 0.003;

// Best first: the fits within kTie of the best by their deformation, then
// the others by their RMSD.
void rank(std::vector<std::pair<Candidate, PairSolution>>& list) {
  double best = std::numeric_limits<double>::infinity();
  for (const auto& e : list) best = std::min(best, e.second.rmsd);
  std::stable_sort(list.begin(), list.end(), [best](const auto& a, const auto& b) {
    const bool ta = a.second.rmsd <= best + kTie, tb = b.second.rmsd <= best + kTie;
    if (ta != tb) return ta;
    if (ta) return deformation(a.second.written) < deformation(b.second.written);
    return a.second.rmsd < b.second.rmsd;
  });
}

constexpr char kEdges[3] = {'W', 'H', 'S'};

// The last solution of each family: along a duplex the next pair written
// the same way needs nearly the same parameters.
using LastSolutions = std::map<std::string, PairParameters>;

std::string key_of(const Candidate& c) { return family_label(c.letters); }

// The listed pair written as family `l`.
Candidate candidate_of(const PairLetters& l, const StructureBase& a, const StructureBase& b, const PairModel& model) {
  const TemplateSlots& slots = model.slots();
  Candidate c;
  c.letters = l;
  c.match1 = model.match(slot_of(l.b1, first_edge_number(l.edge1)), a);
  c.match2 = model.match(slot_of(l.b2, second_edge_number(l.edge2)), b);
  c.target.resize(3, static_cast<Eigen::Index>(c.match1.size() + c.match2.size()));
  Eigen::Index col = 0;
  for (const auto& m : c.match1) c.target.col(col++) = a.atoms[static_cast<std::size_t>(m.second)].xyz;
  for (const auto& m : c.match2) c.target.col(col++) = b.atoms[static_cast<std::size_t>(m.second)].xyz;
  c.floor = std::sqrt((base_floor_sq(slots, slot_of(l.b1, first_edge_number(l.edge1)), c.match1, a) +
                       base_floor_sq(slots, slot_of(l.b2, second_edge_number(l.edge2)), c.match2, b)) /
                      static_cast<double>(c.target.cols()));
  return c;
}

// The ways of writing a listed pair, its first residue on strand I: the
// family the pair list gives, else every family.
std::vector<Candidate> candidates_of(const ListedPair& listed, const StructureInput& input, const PairModel& model) {
  const StructureBase& r1 = input.bases[static_cast<std::size_t>(listed.first)];
  const StructureBase& r2 = input.bases[static_cast<std::size_t>(listed.second)];
  std::vector<Candidate> candidates;
  if (listed.family) {
    candidates.push_back(candidate_of(*listed.family, r1, r2, model));
  } else {
    for (char e1 : kEdges)
      for (char e2 : kEdges)
        for (char o : {'C', 'T'}) candidates.push_back(candidate_of({r1.letter, r2.letter, e1, e2, o}, r1, r2, model));
  }
  return candidates;
}

// A short fit screens the families, best first. Any family can place two
// rigid bases, so several fit equally well: among those within kTie of the
// best, the one that needs the smallest pair parameters comes first. A
// family that needs large parameters converges slowly and stays behind in
// the screen, which is as well: it would not be kept. A family given by the
// pair list is not screened.
std::vector<std::pair<Candidate, PairSolution>> screen(const std::vector<Candidate>& candidates, PairModel& model,
                                                       const LastSolutions& last) {
  std::vector<std::pair<Candidate, PairSolution>> screened;
  const std::vector<std::array<double, 6>> screen_starts = {pair_starts()[0], pair_starts()[3]};
  for (const Candidate& c : candidates) {
    std::vector<std::array<double, 6>> starts = screen_starts;
    if (const auto found = last.find(key_of(c)); found != last.end()) starts = {as_start(found->second)};
    screened.emplace_back(c, candidates.size() == 1 ? PairSolution{} : solve_pair(model, c, 14, starts));
  }
  rank(screened);
  return screened;
}

// Of the descriptions within kMeaningfulMargin of the best, the first of
// the least description_rank goes first; the rest keep their order.
void put_the_meaningful_first(std::vector<std::pair<Candidate, PairSolution>>& list) {
  double best = std::numeric_limits<double>::infinity();
  for (const auto& e : list) best = std::min(best, e.second.rmsd);
  std::size_t chosen = 0;
  int least = 3;
  for (std::size_t n = 0; n < list.size(); ++n) {
    if (!(list[n].second.rmsd <= best + kMeaningfulMargin)) continue;
    const int r = description_rank(list[n].first, list[n].second.written);
    if (r < least) {
      least = r;
      chosen = n;
    }
  }
  std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(chosen),
              list.begin() + static_cast<std::ptrdiff_t>(chosen) + (list.empty() ? 0 : 1));
}

// The full fit of the screen's best two families, and of cis Watson-Crick,
// the common family, wherever it stands; best first.
FamilyFits fit_families(const std::vector<std::pair<Candidate, PairSolution>>& screened, PairModel& model,
                        const LastSolutions& last) {
  FamilyFits families;
  int kept = 0;
  for (const auto& [c, s] : screened) {
    const bool watson_crick = c.letters.edge1 == 'W' && c.letters.edge2 == 'W' && c.letters.orient == 'C';
    if (kept >= 2 && !watson_crick) {
      families.others.push_back(c);
      continue;
    }
    ++kept;
    // Every start, and the last solution of the family written this way
    // first.
    std::vector<std::array<double, 6>> starts = pair_starts();
    if (const auto found = last.find(key_of(c)); found != last.end())
      starts.insert(starts.begin(), as_start(found->second));
    families.fitted.emplace_back(c, solve_pair(model, c, 150, starts));
  }
  rank(families.fitted);
  put_the_meaningful_first(families.fitted);
  return families;
}

void remember(const std::vector<std::pair<Candidate, PairSolution>>& fitted, LastSolutions& last) {
  for (const auto& [c, sol] : fitted)
    if (std::isfinite(sol.rmsd)) last[key_of(c)] = sol.written;
}

}  // namespace

int description_rank(const Candidate& c, const PairParameters& p) {
  const bool within = std::abs(p.buckle) <= 90.0f && std::abs(p.opening) <= 90.0f && std::abs(p.propeller) <= 90.0f;
  if (!within) return 2;
  const PairLetters& l = c.letters;
  const std::string bases{std::min(l.b1, l.b2), std::max(l.b1, l.b2)};
  const bool complementary = bases == "AT" || bases == "AU" || bases == "CG";
  return complementary && l.edge1 == 'W' && l.edge2 == 'W' && l.orient == 'C' ? 0 : 1;
}

PairSolution solve_pair(PairModel& model, const Candidate& c, int max_evaluations,
                        const std::vector<std::array<double, 6>>& starts) {
  PairResidual f{model, c, {}, {}};
  const int m = static_cast<int>(c.target.size());
  PairSolution best;
  for (const auto& start : starts) {
    Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(start.data(), 6);
    x = least_squares(f, m, x, max_evaluations);
    const PairParameters w = written_pair(x);
    const double r = pair_rmsd(model, c, w);
    if (r < best.rmsd) best = {w, r};
    // No start does better than the floor: once there, the rest are spared.
    if (best.rmsd <= c.floor + kAtFloor) break;
  }
  return best;
}

// Each pair alone: its family (unless the pair list gives it) and its six
// parameters, the pairs in order.
std::vector<FamilyFits> fit_pairs(const StructureInput& input, PairModel& model) {
  std::vector<FamilyFits> pairs;
  pairs.reserve(input.pairs.size());
  LastSolutions last;
  for (const ListedPair& listed : input.pairs) {
    FamilyFits families = fit_families(screen(candidates_of(listed, input, model), model, last), model, last);
    remember(families.fitted, last);
    pairs.push_back(std::move(families));
  }
  return pairs;
}

}  // namespace strandor::fit
