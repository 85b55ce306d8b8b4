// The fit's measure: the optimal rigid superposition of one set of points on
// another (Umeyama, "Least-squares estimation of transformation parameters
// between two point patterns", IEEE Trans. PAMI 13, 1991, through
// Eigen::umeyama without scaling) and the RMSD that remains, over the atoms
// the fit compares.
#pragma once

#include <cmath>
#include <string>

#include <Eigen/Geometry>

namespace strandor::fit {

// Atoms as the columns of a 3 x n matrix, and a rigid motion.
using Coords = Eigen::Matrix<double, 3, Eigen::Dynamic>;
using Affine = Eigen::Transform<double, 3, Eigen::Affine>;

// The atoms the fit compares: all but the hydrogens (the templates, and so
// the program's model, hold a base's atoms and C1').
inline bool compared(const std::string& name) { return !name.empty() && name[0] != 'H'; }

// The optimal rigid motion of p onto q.
inline Affine superpose(const Coords& p, const Coords& q) {
  Affine a;
  a.matrix() = Eigen::umeyama(p, q, false);
  return a;
}

inline double rms(const Coords& d) {
  return d.cols() == 0 ? 0.0 : std::sqrt(d.squaredNorm() / static_cast<double>(d.cols()));
}

inline double superposed_rmsd(const Coords& p, const Coords& q) { return rms(superpose(p, q) * p - q); }

}  // namespace strandor::fit
