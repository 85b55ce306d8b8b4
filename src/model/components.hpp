// What the PDB component dictionary says of the nucleotides the model holds:
// residue names by molecule kind, the order of the atoms within a residue,
// and the element of each atom.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/model.hpp"

namespace strandor::model {

// The residue name of a base letter in a chain of the kind: DNA DA DC DG DT
// (a U in DNA is deoxyuridine, DU), RNA A C G U. Nothing for a T in RNA,
// which this program does not name.
std::optional<std::string> residue_name(char base, Kind kind);

// The element symbol of a nucleotide atom: its name's first letter.
std::string element_of(std::string_view atom_name);

// A name of one to seven bytes and its length as one number, for tables
// keyed by atom name; nothing for a longer or empty name.
std::optional<std::uint64_t> packed_name(std::string_view name);

// Puts the residue's atoms in the dictionary's order (phosphate, sugar and
// backbone atoms, then the base, hydrogens last; a 5'-terminal HO5' first of
// the hydrogens, a 3'-terminal HO3' after H3'). Atoms the dictionary does not
// list keep their order after the rest.
void order_atoms(ModelResidue& residue);

}  // namespace strandor::model
