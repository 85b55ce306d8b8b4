// Exact closure of one phosphodiester link by six torsions: kinematic loop
// closure (Coutsias, Seok, Jacobson & Dill, "A kinematic view of loop
// closure", J. Comput. Chem. 25:510, 2004) worked out for the link
// O3'(i)-P(i+1) of a nucleic-acid chain. Method and derivation:
// docs/backbone-redesign.md, "An exact closure".
//
// Nucleotide i stands fixed up to its O3'; the base of nucleotide i + 1
// stands fixed with its C1', and its sugar is rigid (its pucker given). The
// six torsions ε(i), ζ(i), α(i+1), β(i+1), γ(i+1) and χ(i+1) are free; bond
// lengths and the four valence angles C3'-O3'-P, O3'-P-O5', P-O5'-C5' and
// O5'-C5'-C4' are held. Six equations in six torsions: a finite set of
// closures. Four of the torsion axes meet pairwise at atoms (ε and ζ at O3',
// ζ and α at P, α and β at O5', β and γ at C5'), χ's axis (N-C1') meets
// none, so the three pivots of Coutsias et al. are not there; the same
// elimination still goes through. With the origin at O3':
//
//   - P lies on a fixed circle (ε), at 1.60 A from O3' and 120° from C3';
//   - the sugar turns by t about the glycosidic bond (χ): C4'(t) and C5'(t)
//     are trigonometric polynomials of degree 1 in t;
//   - O5' (x) has fixed dot products with C5'(t), C4'(t) and P (from the
//     bond lengths and valence angles) and a fixed length |x| = d(O3',O5'):
//     the Gram determinant of (x, C5', C4', P) vanishes, a quadratic in the
//     one unknown dot product y = P.C4';
//   - P on its circle with P.C5' fixed (the angle at O5') and P.C4' = y
//     gives cos ε, sin ε linearly; cos² + sin² = 1 is a second quadratic
//     in y.
//
// The resultant of the two quadratics in y is a trigonometric polynomial in
// t: of degree 12 as written, of degree 8 once its top harmonics cancel (16
// closures at most, the bound of the general six-revolute chain). Its real
// roots are the closures. Near a crowd of closures it is too small to be
// worked out to its roots, so they are found on a form of the same
// conditions that stays well scaled: on the curves where P keeps its
// distance from C5' (each a closed loop in (t, ε)), the one condition left,
// |O5'|^2 = d(O3',O5')^2 with O5' solving three linear equations, changes
// sign at each closure. Each loop is sampled, each sign change refined, each
// dip of the condition towards zero between samples searched (two closures
// close together, or one double one).
#pragma once

#include <array>
#include <vector>

#include <Eigen/Core>

namespace strandor::kinematics {

// The bond lengths (A) and valence angles (radians) the closure holds.
struct LinkGeometry {
  double o3_p = 1.60, p_o5 = 1.601, o5_c5 = 1.440;
  double c3_o3_p, o3_p_o5, p_o5_c5, o5_c5_c4;
  LinkGeometry();
};

// One link to close. Nucleotide i: its C4', C3' and O3' (fixed). Nucleotide
// i + 1: the χ atom (C4 of a purine, C2 of a pyrimidine), the glycosidic N
// and C1' (fixed), and its rigid sugar where it stands before any turn: O4',
// C3', C4', C5'. The sugar turns about the axis N -> C1'.
struct LinkProblem {
  Eigen::Vector3d c4_before, c3_before, o3_before;
  Eigen::Vector3d chi_atom, n, c1;
  Eigen::Vector3d o4, c3, c4, c5;
  LinkGeometry geometry;
};

// One closure: the sugar of nucleotide i + 1 turned by `turn` (radians,
// right-handed about N -> C1') and the atoms that then stand, the six
// torsions (radians, IUPAC: ε C4'-C3'-O3'-P, ζ C3'-O3'-P-O5', α
// O3'-P-O5'-C5', β P-O5'-C5'-C4', γ O5'-C5'-C4'-C3', χ O4'-C1'-N-C4/C2),
// and whether the root is (nearly) double, where two closures meet.
struct LinkClosure {
  double turn = 0;
  Eigen::Vector3d o4 = Eigen::Vector3d::Zero(), c3 = o4, c4 = o4, c5 = o4, o5 = o4, p = o4;
  double epsilon = 0, zeta = 0, alpha = 0, beta = 0, gamma = 0, chi = 0;
  bool double_root = false;
};

// The turns to search: within half_width of centre (radians; the whole
// circle by default). A caller that takes only a glycosidic angle within
// its family's class looks there alone, in a part of the time.
struct TurnWindow {
  double centre = 0;
  double half_width = 3.14159265358979323846;
};

// Every closure of the link with its turn in the window, in increasing
// turn over (-π, π]. Empty where the link cannot close (the fixed atoms too
// far apart or too close).
std::vector<LinkClosure> close_link(const LinkProblem& problem, const TurnWindow& window = {});

// The two conditions left to a closure once P stands on its circle: at a
// turn t of the sugar and a torsion ε (P at ε about C3'-O3' from C4'),
// f[0] = |P - C5'|^2 - d(P,C5')^2 and f[1] = |O5'|^2 - d(O3',O5')^2, O5'
// (relative to O3') solving its three linear conditions; both in A^2, zero
// at a closure. With their analytic derivatives: jacobian[i][0] = df_i/dt,
// jacobian[i][1] = df_i/dε.
struct ClosureResiduals {
  double f[2] = {0, 0};
  double jacobian[2][2] = {{0, 0}, {0, 0}};
  bool ok = false;  // false where O5''s three conditions do not fix it
};
ClosureResiduals closure_residuals(const LinkProblem& problem, double turn, double epsilon);

// The closure reached by Newton's method on those two conditions from a
// guess (turn, ε), say the closure of the step before or a family's centre:
// a step already closed nearby is closed again in a few iterations, with no
// search. Empty if it does not converge within `iterations`.
bool follow_closure(const LinkProblem& problem, double turn, double epsilon, LinkClosure& closure,
                    int iterations = 30);

// The closure polynomial, for tests and for callers that bracket roots
// themselves: its value at a turn t, worked out from the geometry (zero
// exactly at the closures), and its Fourier series, c[0] + sum over k of
// c[2k - 1] cos kt + c[2k] sin kt (k = 1 ... 12), the coefficients divided
// by `scale` so that the largest is 1.
constexpr int kClosureDegree = 12;
struct ClosureSeries {
  std::array<double, 2 * kClosureDegree + 1> c{};
  double scale = 1;
  double value(double turn) const;       // of the scaled series
  double derivative(double turn) const;  // d/dt of the scaled series
};
double closure_polynomial(const LinkProblem& problem, double turn);
ClosureSeries closure_series(const LinkProblem& problem);

// How far a closure is from closed: the largest departure of the three
// bond lengths O3'-P, P-O5', O5'-C5' (A), of the four valence angles the
// closure holds (radians, times 1 A), and of the turned sugar's atoms from
// their distances to C1' and to each other (A).
double closure_error(const LinkProblem& problem, const LinkClosure& closure);

}  // namespace strandor::kinematics
