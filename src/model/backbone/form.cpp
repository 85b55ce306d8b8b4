#include "model/backbone/form.hpp"

#include <cmath>
#include <limits>

#include <Eigen/Dense>

namespace strandor::model::backbone {

namespace {

using Eigen::Matrix3d;

// C1', the glycosidic N and the chi atom in the standard frame: adenine
// for a purine, cytosine for a pyrimidine (Olson et al. 2001; the other
// bases of each kind agree to 0.06 A).
struct Standard {
  Vector3d c1, n, cx;
};
const Standard kPurine{{-2.479, 5.346, 0.0}, {-1.291, 4.498, 0.0}, {-1.267, 3.124, 0.0}};
const Standard kPyrimidine{{-2.477, 5.402, 0.0}, {-1.285, 4.542, 0.0}, {-1.472, 3.158, 0.0}};

struct Frame {
  Matrix3d r;  // the axes as columns
  Vector3d o;
};

// An orthonormal frame from two directions: x along a, y in the plane of a and b.
Matrix3d axes(const Vector3d& a, const Vector3d& b) {
  const Vector3d x = a.normalized();
  const Vector3d z = x.cross(b).normalized();
  Matrix3d m;
  m.col(0) = x;
  m.col(1) = z.cross(x);
  m.col(2) = z;
  return m;
}

// The base's standard frame, placed by its three atoms (glycosidic N at its
// place, the N -> C1' direction and the base's plane as in the standard).
bool base_frame(const Base& base, Frame& f) {
  if (!base.usable) return false;
  const Standard& s = base.purine ? kPurine : kPyrimidine;
  const Matrix3d observed = axes(base.c1 - base.n, base.cx - base.n);
  const Matrix3d standard = axes(s.c1 - s.n, s.cx - s.n);
  f.r = observed * standard.transpose();
  f.o = base.n - f.r * s.n;
  return f.r.allFinite() && f.o.allFinite();
}

}  // namespace

double strand_slide(const Base& first, const Base& second) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  Frame a, b;
  if (!base_frame(first, a) || !base_frame(second, b)) return kNone;
  if (a.r.col(2).dot(b.r.col(2)) < std::cos(40.0 * kRadPerDegD)) return kNone;
  // The middle frame: the rotation half way from a to b.
  const Eigen::Quaterniond qa(a.r), qb(b.r);
  const Matrix3d middle = qa.slerp(0.5, qb).toRotationMatrix();
  const Vector3d d = middle.transpose() * (b.o - a.o);
  if (!(d.z() > 2.4 && d.z() < 4.6)) return kNone;
  return d.y();
}

std::vector<Form> nucleotide_forms(const std::vector<Base>& bases, Kind kind) {
  const int n = static_cast<int>(bases.size());
  const Form usual = kind == Kind::kRna ? Form::kA : Form::kB;
  const double below = kind == Kind::kRna ? kRnaSlideA : kDnaSlideA;
  std::vector<Form> forms(n, usual);
  for (int r = 0; r < n; ++r) {
    const int a = r == 0 ? 0 : r - 1;
    if (a + 1 >= n) continue;
    const double slide = strand_slide(bases[a], bases[a + 1]);
    if (std::isfinite(slide)) forms[r] = slide < below ? Form::kA : Form::kB;
  }
  return forms;
}

}  // namespace strandor::model::backbone
