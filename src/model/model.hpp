// The model on its way to a standard structure file: two chains of
// nucleotides in double precision, each chain listed from its 5' end.
#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>

#include "textio/error.hpp"

namespace strandor::model {

enum class Kind { kDna, kRna };

// How each strand's molecule kind is chosen: by its letters, or forced.
enum class KindChoice { kAuto, kDna, kRna };

// A model that cannot be named as asked (a T in a chain forced to RNA).
class ModelRefusal : public Error {
 public:
  using Error::Error;
};

struct ModelAtom {
  std::string name;     // as the PDB component dictionary names it ("C1'", "H2''", "OP1")
  std::string element;  // "C", "N", "O", "P", "H"
  Eigen::Vector3d xyz = Eigen::Vector3d::Zero();
};

struct ModelResidue {
  char base = ' ';  // the base letter as built: A, C, G, T or U
  std::string name; // residue name: DA DC DG DT, A C G U (DU, 5MU where a letter does not fit its kind)
  std::vector<ModelAtom> atoms;
};

struct ModelChain {
  std::string id;  // "A" strand I, "B" strand II
  Kind kind = Kind::kDna;
  std::vector<ModelResidue> residues;  // 5' to 3'
};

// A step of a chain left open: its O3'(step)-P(step + 1) link could not be
// closed, or it closes with a non-bonded contact under the clash limit.
struct OpenStep {
  std::string chain;
  int step = 0;          // residue number of the 5' nucleotide of the step (1-based)
  double distance = 0;   // the O3'-P distance left, angstrom
  double contact = -1;   // where the link closes: the closest non-bonded contact that leaves the step open
};

// A nucleotide whose alpha, gamma and pucker the solver held in its form's
// classes (A-form DNA) and let go, as a step next to it could not close with
// them held; its torsions as built, in degrees.
struct ReleasedNucleotide {
  std::string chain;
  int residue = 0;       // 1-based position in the chain
  double alpha = 0;      // O3'(residue - 1)-P-O5'-C5'; NaN where there is no link before (the 5' residue)
  double gamma = 0;      // O5'-C5'-C4'-C3'
  double phase = 0;      // pseudorotation phase of the sugar, 0 to 360
};

struct Model {
  std::vector<ModelChain> chains;
  std::vector<OpenStep> open_steps;
  std::vector<ReleasedNucleotide> released;  // chain by chain, 5' to 3'
};

}  // namespace strandor::model
