// The model as gemmi's structure, for the writers that gemmi's own
// functions write (the PDB file, the mmCIF file's head).
#pragma once

#include <string>

#include <gemmi/model.hpp>

#include "model/model.hpp"
#include "model/model_file.hpp"

namespace strandor::model::formats {

gemmi::PolymerType polymer_type(Kind kind);

// One model, chains A and B (a chain without residues is left out), one
// entity for each distinct (kind, sequence) of chain, the program as the
// structure's software; with or without the atoms.
gemmi::Structure to_structure(const Model& model, const std::string& name, const Provenance& provenance,
                              bool with_atoms);

}  // namespace strandor::model::formats
