// A structure's own base pairs and steps in the standard reference frame,
// as strandor-fit --standard measures them: the pairs the fit pairs (a
// structure's two chains antiparallel, or a pair list), each base's frame
// fitted to its ring atoms, and the pair and step parameters of those
// frames (standard/analysis.hpp). Nothing is fitted to a model.
//
// Letters: a standard residue is its base's letter; a residue read as a
// base through ReadOptions::letter_of is a modified one and takes its
// parent's letter in lower case, as the field's parameter files write it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fit/structure.hpp"
#include "standard/analysis.hpp"

namespace strandor::api {

struct StructureAnalysis {
  standard::Analysis analysis;
  // Each pair's two residues, as a pair list names them ("A:1", "B:24").
  std::vector<std::pair<std::string, std::string>> residues;
};

// Throws fit::InputError for a residue the analysis cannot take (no base
// ring, fewer than three ring atoms), naming it.
StructureAnalysis analyse_structure(const fit::StructureInput& input);

}  // namespace strandor::api
