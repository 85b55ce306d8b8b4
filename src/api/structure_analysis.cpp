/*
 * Measures the listed base pairs of a structure. Each base is recast as a standard residue and
 * fitted, and the fits are then analysed together in list order. The labels are collected in the
 * same loop, so entry i of the residues belongs to listed pair i.
 */
#include "api/structure_analysis.hpp"

#include <cctype>

#include "standard/errors.hpp"

namespace strandor::api {

namespace {

standard::Residue residue_of(const fit::StructureBase& base) {
  standard::Residue r{base.residue, base.label, {}};
  r.atoms.reserve(base.atoms.size());
  for (const fit::FitAtom& atom : base.atoms) r.atoms.push_back({atom.name, ' ', atom.xyz});
  return r;
}

char letter_of(const fit::StructureBase& base) {
  if (fit::standard_letter(base.residue)) return base.letter;
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(base.letter)));
}

}  // namespace

StructureAnalysis analyse_structure(const fit::StructureInput& input) {
  std::vector<std::pair<standard::BaseFit, standard::BaseFit>> bases;
  StructureAnalysis out;
  bases.reserve(input.pairs.size());
  try {
    for (const fit::ListedPair& pair : input.pairs) {
      // The pair holds zero-based positions in input.bases, which must be in range.
      const fit::StructureBase& first = input.bases[static_cast<std::size_t>(pair.first)];
      const fit::StructureBase& second = input.bases[static_cast<std::size_t>(pair.second)];
      bases.emplace_back(standard::fit_base(residue_of(first), letter_of(first)),
                         standard::fit_base(residue_of(second), letter_of(second)));
      out.residues.emplace_back(first.label, second.label);
    }
  } catch (const standard::AnalysisError& e) {
    // Turns a failed fit into the error type callers are promised; one bad residue ends the whole
    // analysis, with no partial result.
    throw fit::InputError(std::string("residue ") + e.what());
  }
  out.analysis = standard::analyse(bases, {});
  return out;
}

}  // namespace strandor::api
