// What the fitter reads: the bases of a structure file (PDB or mmCIF) that
// take part in pairs, each with the atoms its template compares (the base's
// heavy atoms and C1'), and the pairs themselves: by default the two chains
// paired antiparallel, or the pairs of a pair list.
//
// Pair list: one pair a line, "CHAIN:RESIDUE CHAIN:RESIDUE" (a residue
// number with an optional insertion code), the first residue on strand I,
// optionally followed by the pair's family as a parameter file writes it:
// "A G H ST" (first base, second base, edge of the first, edge of the second
// and the orientation, C or T). Blank lines and lines starting with "#" are
// skipped. A residue is in one pair at most.
//
// The archive's files as they are: gzip-compressed ones, the old atom names
// (C5M for thymine's C7, O1P and O2P, "*" for "'"), of atoms with
// alternative locations the residue's first one present.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "basepair/base_pair.hpp"
#include "textio/error.hpp"

namespace strandor::fit {

// Input the fitter cannot take: the message says what and where.
class InputError : public Error {
 public:
  using Error::Error;
};

struct FitAtom {
  std::string name;  // "C1'", "N9", ...
  Eigen::Vector3d xyz = Eigen::Vector3d::Zero();
};

struct StructureBase {
  std::string label;   // "A:17" as the pair list writes it (chain:number[icode])
  std::string residue; // residue name as the file has it
  char letter = ' ';   // A, G, C, U or T
  // A ribonucleotide, where the residue says (by its sugar, else a name
  // only DNA or only RNA takes); nothing where it does not.
  std::optional<bool> rna;
  std::vector<FitAtom> atoms;  // every atom of the residue, by their current names
};

struct ListedPair {
  int first = 0, second = 0;            // indices into StructureInput::bases; first on strand I
  std::optional<PairLetters> family;    // given by the pair list
};

struct StructureInput {
  std::vector<StructureBase> bases;
  std::vector<ListedPair> pairs;
  // Listed pairs whose bases may not be paired (see read_structure_text):
  // one line each, for the report and standard error.
  std::vector<std::string> warnings;
};

struct ReadOptions {
  // Residue names read as a base letter ("CBV" -> 'C'), for modified
  // residues whose base atoms are those of the letter's template. A residue
  // whose base is joined to C1' by another atom than the letter's (PSU,
  // joined by C5, read as U, joined by N1) is refused.
  std::map<std::string, char> letter_of;
};

// An atom of the sugar and phosphate (by its current name), C1' left to
// the base: the atoms the fit does not compare.
bool sugar_or_phosphate(const std::string& name);

// The base letter of a standard residue name (A, DA, ADE ...), or nothing.
std::optional<char> standard_letter(const std::string& residue_name);

// Reads a structure file's contents (PDB or mmCIF, told apart by content;
// either gzip-compressed) and pairs its bases: from the pair list's text
// when there is one, else the first model's two chains antiparallel. Two
// bases are plausibly paired when their C1' atoms are within the reach of
// the families of pairs and N or O atoms of their bases within reach of
// each other: the two chains are refused where a pair of theirs is not,
// a listed pair gets a warning. Throws InputError.
StructureInput read_structure_text(const std::string& contents, const std::string& name,
                                   const std::optional<std::string>& pair_list, const ReadOptions& options);

// The same from files. Throws InputError (a file that cannot be read too).
StructureInput read_structure(const std::string& path, const std::optional<std::string>& pair_list_path,
                              const ReadOptions& options);

// The whole contents of a file; InputError when it cannot be read.
std::string read_file(const std::string& path, const std::string& what);

}  // namespace strandor::fit
