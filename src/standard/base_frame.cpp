/*
 * Finds a base's frame by fitting the standard base to the ring atoms a residue has. fit_base
 * checks that there is a ring, tells purine from pyrimidine by distance, gathers matching atoms
 * into two parallel lists and gives them to least_squares_fit, then measures how well the result
 * fits. Atom names are compared in normalised form, and a residue that fails a check ends in an
 * AnalysisError naming it.
 */
#include "standard/base_frame.hpp"

#include <array>
#include <cmath>
#include <optional>

#include <Eigen/SVD>

#include "standard/errors.hpp"

namespace strandor::standard {

namespace {

// The order matters: the first kPyrimidineRing names are the six-membered ring that both kinds
// share, and the last three are a purine's own.
constexpr std::array<std::string_view, 9> kRingAtoms = {"C4", "N3", "C2", "N1", "C6", "C5", "N7", "C8", "N9"};
constexpr std::size_t kPyrimidineRing = 6;

bool accepted_altloc(char altloc) { return altloc == '\0' || altloc == ' ' || altloc == 'A' || altloc == '1'; }

// The residue's first atom of the name, from an accepted location.
std::optional<Eigen::Vector3d> first_atom(const Residue& residue, std::string_view name) {
  for (const Atom& atom : residue.atoms)
    if (accepted_altloc(atom.altloc) && normalised_atom_name(atom.name) == name) return atom.xyz;
  return std::nullopt;
}

std::string describe(const Residue& residue) {
  return residue.label.empty() ? "residue " + residue.name : residue.label + " " + residue.name;
}

}  // namespace

Frame least_squares_fit(std::span<const Eigen::Vector3d> standard, std::span<const Eigen::Vector3d> observed) {
  // Both spans must have the same, nonzero length: observed is indexed by standard's size and the
  // centroids divide by it.
  const std::size_t n = standard.size();
  Eigen::Vector3d cs = Eigen::Vector3d::Zero(), ce = Eigen::Vector3d::Zero();
  for (std::size_t k = 0; k < n; ++k) {
    cs += standard[k];
    ce += observed[k];
  }
  cs /= static_cast<double>(n);
  ce /= static_cast<double>(n);
  Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
  for (std::size_t k = 0; k < n; ++k) covariance += (standard[k] - cs) * (observed[k] - ce).transpose();
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(covariance, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::Matrix3d u = svd.matrixU(), v = svd.matrixV();
  // A reflection is never a fit: the smallest singular direction turns over.
  const double handedness = (v * u.transpose()).determinant() < 0.0 ? -1.0 : 1.0;
  // Eigen sorts singular values in decreasing order, so the third factor acts on the smallest.
  // Ring atoms are nearly coplanar, which leaves that direction's sign arbitrary; without the
  // factor r could be a reflection.
  const Eigen::Matrix3d r = v * Eigen::Vector3d(1.0, 1.0, handedness).asDiagonal() * u.transpose();
  return {r, ce - r * cs};
}

BaseFit fit_base(const Residue& residue, char letter) {
  const StandardBase* base = standard_base(letter);
  if (!base) throw AnalysisError(describe(residue) + ": no standard base for the letter '" + std::string(1, letter) + "'");
  const auto n1 = first_atom(residue, "N1"), c2 = first_atom(residue, "C2"), c6 = first_atom(residue, "C6");
  if (!n1 || !c2 || !c6 || (*n1 - *c2).norm() > 2.0 || (*n1 - *c6).norm() > 2.0 || (*c2 - *c6).norm() > 3.0)
    throw AnalysisError(describe(residue) + ": no base ring (N1, C2 and C6 missing or not within bonding distance)");
  const auto n9 = first_atom(residue, "N9");
  const double n9_n1 = n9 ? (*n9 - *n1).norm() : 0.0;
  // The letter has no say: a residue read as G but without N9 is fitted on the six-membered ring
  // alone.
  const bool purine = n9 && n9_n1 >= 3.15 && n9_n1 <= 4.85;

  std::vector<Eigen::Vector3d> standard, observed;
  for (std::size_t k = 0; k < (purine ? kRingAtoms.size() : kPyrimidineRing); ++k) {
    const StandardAtom* s = base->find(kRingAtoms[k]);
    const auto e = first_atom(residue, kRingAtoms[k]);
    // An atom lacking on either side is dropped from both lists, which keeps index k the same atom
    // in each.
    if (!s || !e) continue;
    standard.push_back(s->xyz());
    observed.push_back(*e);
  }
  if (standard.size() < 3)
    throw AnalysisError(describe(residue) + ": " + std::to_string(standard.size()) +
                        " ring atoms in common with the standard " + std::string(1, base->letter) +
                        " (at least 3 are fitted)");
  BaseFit fit;
  fit.frame = least_squares_fit(standard, observed);
  fit.letter = letter;
  fit.purine = purine;
  fit.atoms = static_cast<int>(standard.size());
  double sum = 0;
  for (std::size_t k = 0; k < standard.size(); ++k) sum += (fit.frame.apply(standard[k]) - observed[k]).squaredNorm();
  // Nine atoms each 0.02 off give a sum of 0.0036 and an rms of 0.02.
  fit.rms = std::sqrt(sum / static_cast<double>(standard.size()));
  return fit;
}

BaseFit fit_base(const Residue& residue, const ResidueNames& names) {
  const auto letter = names.letter(residue.name);
  if (!letter) throw AnalysisError(describe(residue) + ": the residue name is not one of a base (map a modified residue to its parent)");
  return fit_base(residue, *letter);
}

}  // namespace strandor::standard
