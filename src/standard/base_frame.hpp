// A base's frame by least-squares fit of the standard base (Olson et al.
// 2001): the proper rotation and translation that carry the standard base's
// ring atoms closest, in the sum of squared distances, onto the residue's
// (Kabsch 1976, by the singular value decomposition of the 3x3 covariance
// matrix). The frame's axes are the standard axes carried onto the base,
// its origin is the image of the standard origin.
#pragma once

#include <span>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "standard/frame.hpp"
#include "standard/standard_bases.hpp"

namespace strandor::standard {

// One atom as a structure reader gives it.
struct Atom {
  std::string name;       // "C1'", "N9"; blanks and "*" are read as normalised_atom_name says
  char altloc = ' ';      // alternate location, ' ' or '\0' for none
  Eigen::Vector3d xyz = Eigen::Vector3d::Zero();
};

struct Residue {
  std::string name;   // the residue name: "DG", "CBV", ...
  std::string label;  // how messages name it: "A:27", ...
  std::vector<Atom> atoms;
};

struct BaseFit {
  Frame frame;
  char letter = ' ';   // the table fitted (lower case: a modified residue)
  bool purine = false; // from the ring's geometry
  int atoms = 0;       // ring atoms fitted
  double rms = 0;      // their root-mean-square distance from the fitted standard (angstrom)
};

// The proper rotation R and translation o minimising sum |R s_k + o - e_k|^2
// over paired points (s standard, e observed), as the frame (R, o). At
// least three points, not all on one line.
Frame least_squares_fit(std::span<const Eigen::Vector3d> standard, std::span<const Eigen::Vector3d> observed);

// The frame of a residue read as base `letter` (A C G T U I P, either case).
// The atoms are the residue's first of each name, alternate locations other
// than blank, A and 1 left out. Purine or pyrimidine is told by geometry:
// N1, C2 and C6 within bonding distance (N1-C2 and N1-C6 at most 2.0,
// C2-C6 at most 3.0 angstrom), and a purine has N9 3.15 to 4.85 angstrom
// from N1. Fitted: the ring atoms C4 N3 C2 N1 C6 C5 (a purine's also N7 C8
// N9) that both the residue and the standard have; no C1', no exocyclic
// atom. Throws AnalysisError for an unknown letter, a ring not found, or
// fewer than three atoms to fit.
BaseFit fit_base(const Residue& residue, char letter);
// The same, the letter read from the residue name.
BaseFit fit_base(const Residue& residue, const ResidueNames& names);

}  // namespace strandor::standard
