// The first model of a structure file as gemmi reads it, in plain types.
// This file and its source hold all of the fit's use of gemmi, which the
// source compiles on its own terms (see src/CMakeLists.txt).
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
  char icode = ' ';
  bool water = false;
  std::vector<FileAtom> atoms;
};

struct FileChain {
  std::string name;
  std::vector<FileResidue> residues;
};

// The chains of the first model (none when the file holds no model). The
// format (PDB, mmCIF) is told by the content; `name` is for messages.
// Throws std::runtime_error with the reader's message.
std::vector<FileChain> read_first_model(std::string contents, const std::string& name);

}  // namespace strandor::fit
