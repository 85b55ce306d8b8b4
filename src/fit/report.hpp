// The report of a fit: per pair its residues, family, compared atoms, floor,
// fit and runner-up; per step the RMSD of the pair it places; then the
// floor, the pairs and the whole rebuilt model.
#pragma once

#include <string>

#include "fit/fitter.hpp"
#include "fit/structure.hpp"

namespace strandor::fit {

std::string report_text(const FitResult& result, const StructureInput& input);

}  // namespace strandor::fit
