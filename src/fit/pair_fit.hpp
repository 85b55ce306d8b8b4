// The pair fit: each pair of the structure alone, its six pair parameters
// (and, unless the pair list gives it, its family: edges, cis or trans)
// found by least squares over the base atoms and C1' after superposition,
// with the program's own pair builder. The pair's first residue is on
// strand I: a family written with the bases the other way round is not one
// of its descriptions.
//
// Every family is screened by a short fit from two starting points; the
// best two, and cis Watson-Crick, are fitted in full from four (and from the
// last solution of the same family along the chain). Each fit is measured on
// its values as written, four decimals.
//
// Any family can place two rigid bases, so several may fit nearly as well.
// Of those within kMeaningfulMargin of the best, the one that means most is
// taken (see description_rank): cis Watson-Crick for complementary bases,
// else one whose angles all lie within +/-90 degrees.
#pragma once

#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "basepair/base_pair.hpp"
#include "basepair/template_library.hpp"
#include "fit/structure.hpp"
#include "fit/superposition.hpp"
#include "textio/units.hpp"

namespace strandor::fit {

// The builder with the templates in memory and the compared atoms of a
// pair's two bases matched to the structure.
class PairModel {
 public:
  PairModel(const TemplateSlots& slots, int nyopt);

  // Compared-atom indices of a template slot (0-based) within the
  // structure's base, in template order. Throws when an atom is missing.
  std::vector<std::pair<int, int>> match(int slot, const StructureBase& base) const;

  // Builds the pair; false when the program refuses the parameters. The
  // builder keeps the first base's pairing points from one pair to the
  // next, so the order of the builds is part of the fit.
  bool build(const PairLetters& letters, const PairParameters& p, BaseAtoms& first, BaseAtoms& second);

  const TemplateSlots& slots() const { return slots_; }

 private:
  Units units_;
  PairBuilder builder_;
  const TemplateSlots& slots_;
  int nyopt_;
};

// The template slot (0-based) of a base letter and edge number.
int slot_of(char base, int edge);

// One way of writing a pair: its family, the listed pair's first residue on
// strand I.
struct Candidate {
  PairLetters letters;
  std::vector<std::pair<int, int>> match1, match2;  // template atom -> structure atom
  Coords target;                                    // the structure's compared atoms, base 1 then base 2
  double floor = 0;                                 // each base's template superposed alone
};

// A candidate's compared atoms as built, base 1 then base 2.
Coords model_coords(const Candidate& c, const BaseAtoms& first, const BaseAtoms& second);

struct PairSolution {
  PairParameters written;
  double rmsd = std::numeric_limits<double>::infinity();
};

// The starting points of a full fit.
const std::vector<std::array<double, 6>>& pair_starts();

// The best of the fits from each start, as written, within
// max_evaluations each.
PairSolution solve_pair(PairModel& model, const Candidate& c, int max_evaluations,
                        const std::vector<std::array<double, 6>>& starts);

// A base's template superposed alone on the structure's base: the sum of
// squares of what remains, over the matched atoms.
double base_floor_sq(const TemplateSlots& slots, int slot, const std::vector<std::pair<int, int>>& match,
                     const StructureBase& base);

// A description within this of the best fit (angstrom) is as good as the
// best: the one that means most among them is taken.
inline constexpr double kMeaningfulMargin = 0.01;

// How much a description means, the less the more: 0 cis Watson-Crick of
// complementary bases (A.T, A.U, G.C) with every angle (buckle, opening,
// propeller) within +/-90 degrees, 1 any other with every angle within
// +/-90, 2 the rest.
int description_rank(const Candidate& c, const PairParameters& p);

// The fitted families of one pair, best first, and the families the screen
// left behind, which only a pair no step reaches fits in full.
struct FamilyFits {
  std::vector<std::pair<Candidate, PairSolution>> fitted;
  std::vector<Candidate> others;
};

// Each pair alone: its family (unless the pair list gives it) and its six
// parameters, the pairs in order. Throws InputError for a residue without
// the atoms its template compares.
std::vector<FamilyFits> fit_pairs(const StructureInput& input, PairModel& model);

}  // namespace strandor::fit
