#include "fit/fitter.hpp"

#include <cmath>
#include <filesystem>

#include "basepair/template_library.hpp"
#include "driver/parameter_file.hpp"
#include "fit/pair_fit.hpp"
#include "fit/parameter_text.hpp"
#include "fit/rebuild.hpp"
#include "fit/step_fit.hpp"
#include "textio/units.hpp"

namespace strandor::fit {

namespace {

TemplateSlots load_slots(const std::string& path) {
  TemplateSlots slots;
  Units units;
  try {
    load_templates(units, std::filesystem::absolute(path).string(), slots);
  } catch (const Stop&) {
    throw InputError("cannot read the template file " + path);
  }
  units.close_all_quietly();
  return slots;
}

struct WrittenPair {
  PairFit fit;
  double floor_sq = 0;  // its floor's sum of squares over its atoms
};

// A pair as the parameter file writes it, with its floor and its
// runner-up: the next family with other edges or orientation (the same
// family with the bases in the other order describes the same pair), else
// the next one at all.
WrittenPair written_pair_fit(const FamilyFits& families, std::size_t chosen, const ListedPair& listed,
                             const StructureInput& input, const TemplateSlots& slots) {
  const auto& fitted = families.fitted;
  const Candidate& c = fitted[chosen].first;
  const PairSolution& s = fitted[chosen].second;
  PairFit pf;
  pf.letters = c.letters;
  pf.swapped = c.swapped;
  pf.written = s.written;
  pf.rmsd = s.rmsd;
  pf.atoms = static_cast<int>(c.target.cols());
  const StructureBase& r1 = input.bases[static_cast<std::size_t>(c.swapped ? listed.second : listed.first)];
  const StructureBase& r2 = input.bases[static_cast<std::size_t>(c.swapped ? listed.first : listed.second)];
  const double fsq = base_floor_sq(slots, slot_of(c.letters.b1, first_edge_number(c.letters.edge1)), c.match1, r1) +
                     base_floor_sq(slots, slot_of(c.letters.b2, second_edge_number(c.letters.edge2)), c.match2, r2);
  pf.floor = std::sqrt(fsq / pf.atoms);
  auto same_edges = [&](const Candidate& o) {
    return o.letters.edge1 == c.letters.edge1 && o.letters.edge2 == c.letters.edge2 &&
           o.letters.orient == c.letters.orient;
  };
  for (int pass = 0; pass < 2 && pf.runner_up.empty() && !listed.family; ++pass)
    for (std::size_t n = 0; n < fitted.size(); ++n) {
      if (n == chosen || (pass == 0 && same_edges(fitted[n].first))) continue;
      pf.runner_up = family_label(fitted[n].first.letters) + (fitted[n].first.swapped ? " (swapped)" : "");
      pf.margin = fitted[n].second.rmsd - pf.rmsd;
      break;
    }
  return {pf, fsq};
}

// The pairs as written and the steps, with the floor and the pairs' RMSD
// over all compared atoms.
FitResult written_fit(const StepsFit& fit, const StructureInput& input, const TemplateSlots& slots) {
  FitResult result;
  double floor_sq = 0, pairs_sq = 0;
  int total_atoms = 0;
  for (std::size_t k = 0; k < fit.families.size(); ++k) {
    const WrittenPair w = written_pair_fit(fit.families[k], fit.chosen[k], input.pairs[k], input, slots);
    floor_sq += w.floor_sq;
    pairs_sq += w.fit.rmsd * w.fit.rmsd * w.fit.atoms;
    total_atoms += w.fit.atoms;
    result.pairs.push_back(w.fit);
  }
  result.steps = fit.steps;
  result.floor = total_atoms ? std::sqrt(floor_sq / total_atoms) : 0;
  result.pairs_rmsd = total_atoms ? std::sqrt(pairs_sq / total_atoms) : 0;
  return result;
}

// The direct-mode parameter file: its header, then one record a pair.
std::string parameter_file_text(const std::vector<PairFit>& pairs, const std::vector<StepFit>& steps, int nyopt) {
  std::string text = std::to_string(pairs.size()) + " 0 " + std::to_string(nyopt) + "\n";
  for (std::size_t k = 0; k < pairs.size(); ++k) text += record_text(pairs[k].letters, steps[k].written, pairs[k].written);
  return text;
}

}  // namespace

FitResult fit_structure(const StructureInput& input, const FitOptions& options) {
  const TemplateSlots slots = load_slots(options.template_path);
  PairModel model(slots, options.nyopt);
  const std::size_t npair = input.pairs.size();
  if (npair > static_cast<std::size_t>(kMaxDirectPairs))
    throw InputError(std::to_string(npair) + " pairs: a parameter file holds at most " +
                     std::to_string(kMaxDirectPairs));
  // Each pair alone, then the steps in order, then the pairs as written and the file.
  std::vector<FamilyFits> pairs = fit_pairs(input, model);
  const StepsFit steps = fit_steps(std::move(pairs), model);
  FitResult result = written_fit(steps, input, slots);
  result.parameter_file = parameter_file_text(result.pairs, result.steps, options.nyopt);
  if (options.rebuild)
    result.model_rmsd = rebuild_rmsd(result.parameter_file, input, result.pairs, options.template_path,
                                     &result.model_atoms);
  return result;
}

}  // namespace strandor::fit
