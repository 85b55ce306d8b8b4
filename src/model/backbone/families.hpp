// A nucleotide's free variables, and the conformer families whose centres
// are the solver's starting points and priors: the backbone families seen in
// crystal structures (Schneider, Neidle & Berman, "Conformations of the
// sugar-phosphate backbone in helical DNA crystal structures", Biopolymers
// 42, 113-124, 1997, for BI and BII; Richardson et al., "RNA backbone:
// consensus all-angle conformers and modular string nomenclature", RNA 14,
// 465-481, 2008, suite 1a, for the A form), with the glycosidic angle anti
// or syn.
#pragma once

#include <array>

#include "geometry/constants.hpp"

namespace strandor::model::backbone {

// chi, phase, amplitude, gamma, beta, and the two ring angles at C2' and C3'
// (as departures from their standard values): with them the ring closes at
// C4' and O4' with standard angles all round the pseudorotation cycle.
constexpr int kVars = 7;
using Vars = std::array<double, kVars>;

// A family's centre in degrees. The torsions after the nucleotide's own
// (alpha, epsilon, zeta of the link that reaches it) belong to the family of
// the nucleotide at the link's 3' end.
struct Family {
  double chi, phase, amplitude, gamma, beta;  // the nucleotide's free variables
  double alpha, epsilon, zeta;                // the link from the previous nucleotide
};
constexpr Family kBI{-105, 154, 40, 50, 175, -60, -175, -100};
constexpr Family kBII{-90, 154, 40, 50, 175, -60, -115, 175};
constexpr Family kA{-160, 16, 40, 55, 175, -65, -150, -70};
constexpr Family kBISyn{60, 154, 40, 50, 175, -60, -175, -100};
constexpr Family kASyn{60, 16, 40, 55, 175, -65, -150, -70};
// Less common corners: gamma trans, and a high-anti glycosidic angle.
constexpr Family kBIGammaTrans{-105, 154, 40, 180, 175, -60, -175, -100};
constexpr Family kAGammaTrans{-160, 16, 40, 180, 175, -65, -150, -70};
constexpr Family kAHighAnti{-80, 16, 40, 55, 175, -65, -150, -70};
constexpr Family kBIHighAnti{-70, 154, 40, 50, 175, -60, -175, -100};
// The order a window tries them in: the kind's own helix first.
using FamilyOrder = std::array<Family, 9>;
constexpr FamilyOrder kDnaOrder{kBI, kBII, kA, kBISyn, kASyn, kBIGammaTrans, kBIHighAnti, kAGammaTrans, kAHighAnti};
constexpr FamilyOrder kRnaOrder{kA, kBI, kBII, kASyn, kBISyn, kAGammaTrans, kAHighAnti, kBIGammaTrans, kBIHighAnti};

// The family's centre as a nucleotide's variables (the ring unbent).
inline Vars family_vars(const Family& f) {
  return {f.chi * kRadPerDegD, f.phase * kRadPerDegD, f.amplitude * kRadPerDegD, f.gamma * kRadPerDegD,
          f.beta * kRadPerDegD, 0.0, 0.0};
}

}  // namespace strandor::model::backbone
