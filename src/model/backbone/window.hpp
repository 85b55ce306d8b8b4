// One window of the solve: the nucleotides first..last move; the links
// between them close, the link (first - 1, first) is held closed if it was,
// the link (last, last + 1) is held where the nucleotide after it is built,
// and the last link (last - 1, last) is the step the window is for.
//
// The variables are each moving nucleotide's seven (families.hpp). The
// residuals, in this order, are each link's closure (O3'-P length, the
// angles at O3' and P) and its torsions alpha, epsilon, zeta against the
// family of the link's 3' nucleotide; each nucleotide's variables against
// its family's centre and the two ring angles the torsions do not set; and,
// where the mode asks, one clash term per moving heavy atom. Each is a
// departure divided by a width, so the sum of squares is a weighted least
// squares problem (docs/backbone.md has the table). The Jacobian is by
// forward differences exactly as Eigen's NumericalDiff takes it, each
// column rebuilding only the atoms its variable moves, and the positions at
// the point itself taken from its evaluation where the solver just made it.
//
// A window's result is judged (Outcome) by its links, rings and closest
// non-bonded contact against the limits a closed step keeps.
#pragma once

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include <Eigen/Core>

#include "geometry/constants.hpp"
#include "model/backbone/clash_lists.hpp"
#include "model/backbone/families.hpp"
#include "model/backbone/nucleotide.hpp"

namespace strandor::model::backbone {

struct Chain;

// Widths of the priors and of the closure terms.
constexpr double kTorsionWidth = 40.0 * kRadPerDegD, kPhaseWidth = 50.0 * kRadPerDegD,
                 kAmplitudeWidth = 5.0 * kRadPerDegD;
// How far alpha, gamma and the phase go from their family's centre inside
// its class, and how steeply each degree past that costs (one width's worth
// every kClassStiff).
constexpr double kTorsionClass = 60.0 * kRadPerDegD, kPhaseClass = 70.0 * kRadPerDegD,
                 kClassStiff = 5.0 * kRadPerDegD;
// Epsilon and zeta of a link between two nucleotides held in their classes
// stay nearer the family's centre: on the prior alone, the steps of an
// A-form DNA strand, each closing on the one before, let epsilon run to
// trans and alpha away from g- along the strand. A link with a nucleotide
// of the other form (a non-canonical pair's neighbour) keeps the prior alone.
constexpr double kLinkClass = 16.0 * kRadPerDegD;

// A reach no wrapped departure passes: the class let go.
constexpr double kNoClass = 4.0;
constexpr double kLengthWidth = 0.005, kAngleWidth = 0.5 * kRadPerDegD, kRingAngleWidth = 0.5 * kRadPerDegD;
constexpr double kRingAngleSpread = 2.0 * kRadPerDegD;  // how far the C2' and C3' ring angles are let go
constexpr double kRingAngleSoft = 3.5 * kRadPerDegD,
                 kRingAngleStiff = 0.1 * kRadPerDegD;  // and past which they are held
// Held to the limits: a link's departure costs steeply past this share of
// its tolerance (one tolerance past costs as much as kLimitStiff tolerances
// more at the usual rate), and contacts are kept to kClashHeld.
constexpr double kLimitSoft = 0.6, kLimitStiff = 0.05;
// A window is settled where it closes with its links within this share of
// their tolerances: the written coordinates (three decimals) then still
// measure inside the limits.
constexpr double kRememberedMargin = 0.5;
// In ranking the starts of a window, a ring bent one tolerance past its limit
// weighs as much as the window's own link a hundred tolerances off.
constexpr double kRingRank = 100.0;

// The most nucleotides a window moves.
constexpr int kMostMoving = 4;
// The family each of a window's nucleotides is drawn towards, from `first`.
using WindowFamilies = std::array<Family, kMostMoving>;

// Which terms a solve of the window minimises, and how they weigh: the mode
// of one stage of the solve (solve.hpp).
struct Terms {
  bool clashes = false;  // the clash terms, one per moving heavy atom
  // Links held to their limits rather than drawn to their ideal values, and
  // contacts kept only clear of kClashHeld (the last tries of a window still
  // open).
  bool to_limits = false;
  double clash_weight = 1.0;  // of the clash terms
  double own_weight = 1.0;    // of the closure terms of the window's own step
};

struct Window {
  Chain* chain = nullptr;
  int first = 0, last = 1;
  bool with_previous = false;  // the link (first - 1, first) is held
  bool with_next = false;      // the link (last, last + 1) is held
  ClashLists lists;

  int count() const { return last - first + 1; }
  int inputs() const { return count() * kVars; }
  int residuals(const Terms& terms) const {
    return (with_previous ? 6 : 0) + 6 * (count() - 1) + (with_next ? 6 : 0) + count() * (kVars + 2) +
           (terms.clashes ? static_cast<int>(lists.moving.size()) : 0);
  }

  // The clash lists from the chain as it stands; the clash terms' lists,
  // made once, before the first solve that counts clashes.
  void prepare_clash_lists();
  void prepare_clash_terms();

  // The window's heavy atoms from x. `built`: how many of h's first
  // nucleotides are already built from x (their phosphate oxygens not yet
  // placed).
  void positions(const double* x, std::vector<Heavy>& h, int built = 0) const;
  // The same positions, taken from the last evaluation where it was at x
  // (the solver evaluates a point, then asks for its Jacobian and its
  // judgement there): the same numbers, built once.
  void positions_at(const double* x, std::vector<Heavy>& h) const;
  const Vector3d& at(const std::vector<Heavy>& h, const MovingAtom& m) const { return h[m.residue - first][m.slot]; }

  // The residuals at x; counts one evaluation.
  void evaluate(const double* x, const WindowFamilies& families, const Terms& terms, double* r) const;
  // The forward-difference Jacobian at x0. Returns the evaluations made
  // (each counted).
  int jacobian(const Eigen::VectorXd& x0, const WindowFamilies& families, const Terms& terms,
               Eigen::MatrixXd& jac) const;

  // The closest non-bonded contact of the moving atoms, for the acceptance
  // test: exact where it is under the clash limit; the largest double where
  // none is. `of_residue`: only the contacts of that moving residue's atoms,
  // less those with a later nucleotide that a window left open (that one's
  // own contacts hold them).
  double closest_contact(const std::vector<Heavy>& h, int of_residue = -1) const;

  // The prior terms of a nucleotide's variables q against family f (kVars of them).
  // With `classes`, alpha, gamma and the phase are held in their family's class
  // (a link's epsilon and zeta: link_terms).
  static void var_terms(const double* q, const Family& f, double* r, bool classes);

 private:
  // The residuals of the positions h built from x. With `only` >= 0, just
  // those that nucleotide `only` of the window changes are written; with
  // `o5_p_only`, only its O5' and P moved (gamma or beta changed), which
  // leaves its ring and the link out of it as they were.
  void residuals_of(const std::vector<Heavy>& h, const double* x, const WindowFamilies& families,
                    const Terms& terms, double* r, int only = -1, bool o5_p_only = false) const;
  // Whether the last evaluation's positions are those positions_at asks for.
  bool evaluated_at(const double* x) const;
  mutable std::vector<Heavy> scratch_;  // the positions of the last evaluation
  mutable std::vector<double> scratch_x_;  // its variables
  mutable Vector3d scratch_before_ = Vector3d::Zero();  // and the O3' before the window it placed OP1, OP2 from
  mutable bool scratch_placed_before_ = false;
};

// The window for the step (a, a + 1) moving `span` nucleotides that end at
// a + 1, its clash lists not yet prepared.
Window window_for(Chain& chain, int a, int span);

// How a window's result stands against the limits.
struct Outcome {
  double previous;   // the links held closed, in tolerances (0 without one)
  double violation;  // the window's own link, in tolerances
  double ring;       // the sugar rings, in tolerances
  double contact;    // closest contact
  bool closed(const LinkLimits& limits) const {
    return previous <= 1.0 && violation <= 1.0 && ring <= 1.0 && contact >= limits.clash;
  }
  // Closed with every link within kRememberedMargin of its tolerances.
  bool settled(const LinkLimits& limits) const {
    return closed(limits) && previous <= kRememberedMargin && violation <= kRememberedMargin;
  }
  // Fewer open links first (the held ones and this step's); then how far
  // the held links are off, which weighs most, this step, a ring bent past
  // its limit, and clashes.
  double score(const LinkLimits& limits) const {
    const int open = (previous > 1.0) + (violation > 1.0);
    return 1e6 * open + 1000 * std::max(previous - 1.0, 0.0) + std::max(violation, 1.0) +
           kRingRank * std::max(ring - 1.0, 0.0) + std::max(0.0, limits.clash - contact) / 0.1;
  }
};

// `h`: the window's positions built from x, as judged (the first `built`
// nucleotides already built, see Window::positions). The links and rings
// only: the contact is left at infinity.
Outcome judge_links(const Window& w, const double* x, std::vector<Heavy>& h, int built = 0);
Outcome judge(const Window& w, const double* x, std::vector<Heavy>& h, int built = 0);
Outcome judge(const Window& w, const double* x);

}  // namespace strandor::model::backbone
