/*
 * Measures the listed pairs with the standard analysis and returns its parameter file as text.
 * Each base is copied into the analysis' own residue type and fitted on its own; the fits then go
 * to analyse together, in list order, because steps run between neighbouring pairs.
 */
#include "fit/standard_file.hpp"

#include <cctype>

#include "standard/analysis.hpp"
#include "standard/errors.hpp"

namespace strandor::fit {

namespace {

standard::Residue residue_of(const StructureBase& base) {
  standard::Residue r{base.residue, base.label, {}};
  r.atoms.reserve(base.atoms.size());
  for (const FitAtom& atom : base.atoms) r.atoms.push_back({atom.name, ' ', atom.xyz});
  return r;
}

char letter_of(const StructureBase& base) {
  if (standard_letter(base.residue)) return base.letter;
  // The cast matters because tolower is undefined for negative char values.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(base.letter)));
}

}  // namespace

std::string standard_parameter_file(const StructureInput& input) {
  std::vector<std::pair<standard::BaseFit, standard::BaseFit>> bases;
  bases.reserve(input.pairs.size());
  try {
    for (const ListedPair& pair : input.pairs) {
      const StructureBase& first = input.bases[static_cast<std::size_t>(pair.first)];
      const StructureBase& second = input.bases[static_cast<std::size_t>(pair.second)];
      bases.emplace_back(standard::fit_base(residue_of(first), letter_of(first)),
                         standard::fit_base(residue_of(second), letter_of(second)));
    }
  } catch (const standard::AnalysisError& e) {
    // Callers are promised InputError, so the analysis' own error type is translated here.
    throw InputError(std::string("residue ") + e.what());
  }
  return standard::analyse(bases, {}).parameter_file(standard::ParameterKind::kStep, 4);
}

}  // namespace strandor::fit
