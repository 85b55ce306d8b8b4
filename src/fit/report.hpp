// The report of a fit: per pair its residues, family, compared atoms, floor,
// fit and runner-up; per step the RMSD of the pair it places; then the
// floor, the pairs and the whole model rebuilt (its bases, then the full
// model with its backbone and its open steps), each strand's kind and the
// command that rebuilds the model.
#pragma once

#include <string>

#include "fit/fitter.hpp"
#include "fit/structure.hpp"

namespace strandor::fit {

// `parameter_file` names the parameter file in the rebuild command ("":
// the fit wrote it to standard output).
std::string report_text(const FitResult& result, const StructureInput& input, const std::string& parameter_file);

// The warnings of a fit, a line each ("" for none): listed pairs whose
// bases may not be paired, and pairs that fit more than kPairsBeyondFloor
// above their floor.
std::string warnings(const FitResult& result, const StructureInput& input);

}  // namespace strandor::fit
