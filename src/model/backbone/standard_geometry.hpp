// The standard geometry of the sugar-phosphate backbone: bond lengths
// (angstrom) and valence angles (radians, written in degrees) as the
// full-atom fibre models hold them (Arnott B-DNA and A-RNA, which follow
// Parkinson, Vojtechovsky, Clowney, Brunger & Berman, "New parameters for the
// refinement of nucleic acid-containing structures", Acta Cryst. D52, 57-64,
// 1996). The sugar's angles depend on its pucker, so each has a C3'-endo
// value (the A-RNA fibre) and a C2'-endo value (the B-DNA fibre), blended
// along the pseudorotation cycle of Altona & Sundaralingam, "Conformational
// analysis of the sugar ring in nucleosides and nucleotides. A new
// description using the concept of pseudorotation", J. Am. Chem. Soc. 94,
// 8205-8212 (1972): the endocyclic torsions are nu_j = tau_m cos(P + 144 (j - 2)
// degrees), P the phase, tau_m the amplitude.
#pragma once

#include <algorithm>
#include <cmath>

#include "geometry/constants.hpp"
#include "model/backbone/placement.hpp"

namespace strandor::model::backbone {

constexpr double kC1O4 = 1.419, kC1C2 = 1.525, kC2C3 = 1.528, kC3C4 = 1.529, kC4O4 = 1.457;
constexpr double kC3O3 = 1.422, kC4C5 = 1.516, kC5O5 = 1.440, kO5P = 1.601, kPOP = 1.480;
constexpr double kC2O2 = 1.417, kCH = 1.090, kOH = 0.960;

// A valence angle of the sugar: its C3'-endo and C2'-endo values in degrees,
// and the angle in radians at a blend s (0 C3'-endo, 1 C2'-endo).
struct Blend {
  double c3endo, c2endo;
  double at(double s) const { return (c3endo + s * (c2endo - c3endo)) * kRadPerDegD; }
};
constexpr Blend kNC1O4{108.0, 108.1}, kNC1C2{112.7, 113.7}, kO4C1C2{108.0, 105.2};
constexpr Blend kC1C2C3{101.4, 96.6}, kC2C3C4{102.0, 104.7};
constexpr Blend kC2C3O3{113.6, 108.5}, kC4C3O3{111.8, 108.9};
constexpr Blend kC3C4C5{115.9, 115.8}, kO4C4C5{108.8, 112.4};
constexpr Blend kC3C4O4{104.0, 104.0}, kC4O4C1{109.3, 108.4};
constexpr double kC4C5O5 = 110.0 * kRadPerDegD, kC5O5P = 119.0 * kRadPerDegD;
constexpr double kC1C2O2 = 107.2 * kRadPerDegD, kC3C2O2 = 110.8 * kRadPerDegD;
constexpr double kHalfHCH = 0.5 * 109.5 * kRadPerDegD, kHalfOPO = 0.5 * 116.0 * kRadPerDegD,
                 kCOH = 109.5 * kRadPerDegD;
inline const Turn kTurnC4C5O5{kC4C5O5}, kTurnC5O5P{kC5O5P}, kTurnHalfHCH{kHalfHCH}, kTurnHalfOPO{kHalfOPO},
    kTurnCOH{kCOH};
// Pseudorotation phases of the two fibre sugars.
constexpr double kPhaseC3Endo = 16.0 * kRadPerDegD, kPhaseC2Endo = 154.0 * kRadPerDegD;

// 0 for a C3'-endo sugar, 1 for C2'-endo, in between along the pseudorotation cycle.
inline double pucker_blend(double phase) {
  double s = (std::cos(phase - kPhaseC3Endo) - 1) / (std::cos(kPhaseC2Endo - kPhaseC3Endo) - 1);
  return std::clamp(s, 0.0, 1.0);
}

}  // namespace strandor::model::backbone
