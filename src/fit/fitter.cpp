#include "fit/fitter.hpp"

#include <cmath>
#include <filesystem>

#include "basepair/template_library.hpp"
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
// runner-up: the next family fitted.
WrittenPair written_pair_fit(const FamilyFits& families, std::size_t chosen, const ListedPair& listed,
                             const StructureInput& input, const TemplateSlots& slots) {
  const auto& fitted = families.fitted;
  const Candidate& c = fitted[chosen].first;
  const PairSolution& s = fitted[chosen].second;
  PairFit pf;
  pf.letters = c.letters;
  pf.written = s.written;
  pf.rmsd = s.rmsd;
  pf.atoms = static_cast<int>(c.target.cols());
  const StructureBase& r1 = input.bases[static_cast<std::size_t>(listed.first)];
  const StructureBase& r2 = input.bases[static_cast<std::size_t>(listed.second)];
  const double fsq = base_floor_sq(slots, slot_of(c.letters.b1, first_edge_number(c.letters.edge1)), c.match1, r1) +
                     base_floor_sq(slots, slot_of(c.letters.b2, second_edge_number(c.letters.edge2)), c.match2, r2);
  pf.floor = std::sqrt(fsq / pf.atoms);
  for (std::size_t n = 0; n < fitted.size() && !listed.family; ++n) {
    if (n == chosen) continue;
    pf.runner_up = family_label(fitted[n].first.letters);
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

// Each strand's kind in the structure: that of most of its residues that
// say; where none does, by its letters as the program's --kind auto takes
// them (a T: DNA; a U: RNA; neither: its partner's kind).
std::array<bool, 2> strand_kinds(const StructureInput& input, const std::string& strand1, const std::string& strand2) {
  std::size_t rna[2] = {0, 0}, said[2] = {0, 0};
  for (const ListedPair& p : input.pairs)
    for (int s = 0; s < 2; ++s)
      if (const auto& kind = input.bases[static_cast<std::size_t>(s == 0 ? p.first : p.second)].rna) {
        ++said[s];
        rna[s] += *kind ? 1 : 0;
      }
  const std::string* letters[2] = {&strand1, &strand2};
  int by_letters[2];
  for (int s = 0; s < 2; ++s)
    by_letters[s] = letters[s]->find('T') != std::string::npos ? 0 : letters[s]->find('U') != std::string::npos ? 1 : -1;
  std::array<bool, 2> kinds{};
  for (int s = 0; s < 2; ++s) {
    if (said[s] > 0) {
      kinds[static_cast<std::size_t>(s)] = 2 * rna[s] > said[s];
    } else {
      const int own = by_letters[s] >= 0 ? by_letters[s] : by_letters[1 - s];
      kinds[static_cast<std::size_t>(s)] = own == 1;
    }
  }
  return kinds;
}

}  // namespace

std::string kind_for(const std::array<bool, 2>& rna, const std::string& strand1, const std::string& strand2) {
  const bool t1 = strand1.find('T') != std::string::npos, t2 = strand2.find('T') != std::string::npos;
  const bool u1 = strand1.find('U') != std::string::npos, u2 = strand2.find('U') != std::string::npos;
  if (!rna[0] && !rna[1]) return "dna";
  if (rna[0] && rna[1] && !t1 && !t2) return "rna";
  // The program's rule for --kind auto (src/model/helix_model.cpp).
  auto own = [](bool t, bool u) { return t ? 0 : u ? 1 : -1; };  // DNA, RNA, neither
  const int k1 = own(t1, u1), k2 = own(t2, u2);
  const bool auto1 = (k1 >= 0 ? k1 : k2 >= 0 ? k2 : 0) == 1;
  const bool auto2 = (k2 >= 0 ? k2 : k1 >= 0 ? k1 : 0) == 1;
  return auto1 == rna[0] && auto2 == rna[1] ? "auto" : "";
}

FitResult fit_structure(const StructureInput& input, const FitOptions& options) {
  const TemplateSlots slots = load_slots(options.template_path);
  PairModel model(slots, options.nyopt);
  // Each pair alone, then the steps in order, then the pairs as written and the file.
  std::vector<FamilyFits> pairs = fit_pairs(input, model);
  const StepsFit steps = fit_steps(std::move(pairs), model);
  FitResult result = written_fit(steps, input, slots);
  result.parameter_file = parameter_file_text(result.pairs, result.steps, options.nyopt);
  std::string strand1, strand2;
  for (const PairFit& p : result.pairs) {
    strand1 += p.letters.b1;
    strand2 += p.letters.b2;
  }
  result.rna = strand_kinds(input, strand1, strand2);
  result.kind = kind_for(result.rna, strand1, strand2);
  if (options.rebuild) {
    // Where no --kind builds the strands as they are, the program's own
    // rule builds them.
    result.rebuilt = rebuild(result.parameter_file, input, {"--kind", result.kind.empty() ? "auto" : result.kind},
                             options.template_path);
    result.model_rmsd = result.rebuilt->bases_rmsd;
    result.model_atoms = result.rebuilt->bases_atoms;
  }
  return result;
}

}  // namespace strandor::fit
