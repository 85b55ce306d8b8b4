// The first model of a structure file as gemmi reads it, in plain types.
// This file and its source hold all of the fit's use of gemmi, which the
// source compiles on its own terms (see src/CMakeLists.txt).
//
// Only what the fit reads reaches gemmi. A file holding a NUL byte is
// refused. Lines may end in LF, CR LF or CR alone. Of a PDB file the
// coordinate records (ATOM, HETATM, MODEL, TER, END, ENDMDL) go on, each cut
// to its 80 columns, every other line as an empty one (gemmi's line numbers
// stay right); columns 73-80 that are not an element and a charge (the old
// format's identification and line number) are blanked. An mmCIF
// _atom_site loop without the author's numbering (label fields only) is
// read by its label fields.
#pragma once

#include <string>
#include <vector>

namespace strandor::fit {

struct FileAtom {
  std::string name;
  char altloc = '\0';
  double x = 0, y = 0, z = 0;
};

struct FileResidue {
  std::string name;
  int number = 0;
  bool numbered = true;  // false: the file gives the residue no number
  char icode = ' ';
  bool water = false;
  std::vector<FileAtom> atoms;
};

struct FileChain {
  std::string name;
  std::vector<FileResidue> residues;
};

// The chains of the first model. The format (PDB, mmCIF) is told by the
// content; `name` is for messages. Throws std::runtime_error with the
// reader's message, or with why the file holds no atoms.
std::vector<FileChain> read_first_model(std::string contents, const std::string& name);

}  // namespace strandor::fit
