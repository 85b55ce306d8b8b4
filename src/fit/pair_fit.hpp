// The pair fit: each pair of the structure alone, its six pair parameters
// (and, unless the pair list gives it, its family: base order, edges, cis or
// trans) found by least squares over the base atoms and C1' after
// superposition, with the program's own pair builder.
//
// Every family is screened by a short fit from two starting points; the
// best two of each base order, and cis Watson-Crick, are fitted in full from
// four (and from the last solution of the same family along the chain).
// Each fit is measured on its values as written, four decimals.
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

// One way of writing a pair: the family and which residue goes on strand I.
struct Candidate {
  PairLetters letters;
  bool swapped = false;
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
