// The whole model measured: the fitted parameter file run by the program
// itself, and its model superposed as a whole on the structure.
#pragma once

#include <string>
#include <vector>

#include "fit/fitter.hpp"
#include "fit/structure.hpp"

namespace strandor::fit {

// The run of the program on a parameter file, in a scratch directory of its
// own, and the RMSD of its model against the structure over the compared
// atoms after superposition. Throws InputError when the run stops.
double rebuild_rmsd(const std::string& parameter_file, const StructureInput& input,
                    const std::vector<PairFit>& pairs, const std::string& template_path, int* atoms = nullptr);

}  // namespace strandor::fit
