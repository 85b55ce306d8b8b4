#include "fit/report.hpp"

#include <cstdio>
#include <sstream>

#include "fit/parameter_text.hpp"

namespace strandor::fit {

std::string report_text(const FitResult& r, const StructureInput& input) {
  std::ostringstream out;
  char line[256];
  out << "pair  residues (strand I, II)   family    atoms  floor    fit      runner-up (margin)\n";
  for (std::size_t k = 0; k < r.pairs.size(); ++k) {
    const PairFit& p = r.pairs[k];
    const ListedPair& s = input.pairs[k];
    const std::string& a = input.bases[static_cast<std::size_t>(p.swapped ? s.second : s.first)].label;
    const std::string& b = input.bases[static_cast<std::size_t>(p.swapped ? s.first : s.second)].label;
    std::snprintf(line, sizeof line, "%4zu  %-11s %-11s  %s  %5d  %.4f   %.4f", k + 1, a.c_str(), b.c_str(),
                  family_label(p.letters).c_str(), p.atoms, p.floor, p.rmsd);
    out << line;
    if (!p.runner_up.empty()) {
      std::snprintf(line, sizeof line, "   %s (%+.4f)", p.runner_up.c_str(), p.margin);
      out << line;
    }
    out << "\n";
  }
  out << "step  pairs        placed RMSD\n";
  for (std::size_t k = 0; k + 1 < r.pairs.size(); ++k) {
    std::snprintf(line, sizeof line, "%4zu  %4zu-%-4zu    %.4f\n", k + 1, k + 1, k + 2, r.steps[k].rmsd);
    out << line;
  }
  std::snprintf(line, sizeof line, "floor (every base superposed alone): %.4f A\n", r.floor);
  out << line;
  std::snprintf(line, sizeof line, "pairs (every pair superposed alone):  %.4f A\n", r.pairs_rmsd);
  out << line;
  if (r.model_rmsd >= 0) {
    std::snprintf(line, sizeof line, "whole model, rebuilt by the program:  %.4f A over %d atoms\n", r.model_rmsd,
                  r.model_atoms);
    out << line;
  }
  return out.str();
}

}  // namespace strandor::fit
