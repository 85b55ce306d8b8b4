// strandor-fit --standard: the structure's own base pairs and steps in the
// standard reference frame, measured by the analysis of standard/analysis.hpp
// (each base's frame fitted to its ring atoms, the pair and step parameters
// of those frames; nothing is fitted to a model), for the pairs the fit
// pairs, written as the field's parameter file with four decimals: read back
// by strandor --steps, the values are those measured to 5e-5.
//
// Letters: a standard residue (A, DA, ADE ...) is its base's letter; a
// residue read as a base with --map is a modified one and takes its
// parent's letter in lower case (CBV mapped to C: c), which the field's
// files write for modified bases and strandor --steps builds as the parent.
// A pair list has no helix breaks: every pair takes part in the analysis'
// Z-form test.
#pragma once

#include <string>

#include "fit/structure.hpp"

namespace strandor::fit {

// The parameter file's text. Throws InputError for a residue the analysis
// cannot take (no base ring, fewer than three ring atoms).
std::string standard_parameter_file(const StructureInput& input);

}  // namespace strandor::fit
