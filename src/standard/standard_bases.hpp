// The standard bases: the heavy atoms and C1' of A, G, C, U and T in the
// standard base reference frame (Olson et al. 2001, J. Mol. Biol. 313:229,
// with the base geometries of Clowney et al. 1996, J. Am. Chem. Soc.
// 118:509), inosine and pseudouridine derived from them; the residue names
// read as each base; the atom-name spelling the fit compares.
//
// A base letter is one of A C G T U I P. Upper case is the standard residue;
// lower case is a modified residue, fitted and placed with its parent's
// table (c for 5-bromocytidine CBV, u for 5-methyluridine 5MU, ...).
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <Eigen/Core>

namespace strandor::standard {

struct StandardAtom {
  std::string_view name;
  double x, y, z;
  Eigen::Vector3d xyz() const { return {x, y, z}; }
};

struct StandardBase {
  char letter;  // upper case
  bool purine;
  std::span<const StandardAtom> atoms;  // ring and exocyclic heavy atoms, then C1'
  const StandardAtom* find(std::string_view name) const;
};

// The table a base letter is fitted and placed with (upper or lower case);
// nothing for any other character.
//
// I (inosine) is guanine without N2. P (pseudouridine, PSU) is uracil's
// table with the names its own ring gives the same sites: pseudouridine is
// uracil turned over about the N3-C6 axis and joined to its sugar at C5, so
// C5 stands at uracil's N1, C4 (with O4) at C2 (with O2), C2 (with O2) at C4
// (with O4), N1 at C5; N3, C6 and C1' stay. Its frame is then the frame a
// uracil in the same place would have, with the same Watson-Crick edge.
const StandardBase* standard_base(char letter);

// The letter of a residue name: the standard names of the PDB, the AMBER
// force fields and older files (A, DA, RA, ADE, RA5, DA3, ...), PSU as P,
// and a table of common modified residues in lower case (CBV c, 5MU u, OMG g,
// 1MA a, ...). A caller adds its own modified residues.
class ResidueNames {
 public:
  ResidueNames();  // the built-in names
  // Reads `residue` as a modification of `parent` (A C G T U I P, either
  // case): its letter is the parent's in lower case. Throws AnalysisError
  // for any other parent.
  void add_modified(std::string_view residue, char parent);
  std::optional<char> letter(std::string_view residue) const;

 private:
  std::map<std::string, char, std::less<>> letters_;
};

// An atom name as the fit compares it: without surrounding blanks, with
// the old star for a prime (C1* is C1').
std::string normalised_atom_name(std::string_view name);

}  // namespace strandor::standard
