// The solve of one window: a sequence of named stages, each minimising the
// window's residuals (window.hpp) from its own starts with the
// Levenberg-Marquardt method (Levenberg, Q. Appl. Math. 2, 164, 1944;
// Marquardt, J. SIAM 11, 431, 1963) as MINPACK's lmder implements it (More,
// "The Levenberg-Marquardt algorithm: implementation and theory", Lecture
// Notes in Mathematics 630, 1978), through Eigen's unsupported
// LevenbergMarquardt. Each stage is a function whose mode (which terms,
// held to the limits or drawn to the ideal values, the weights) is an
// argument; every stage offers its results to one best-so-far record; the
// first start that closes the window ends the solve.
//
// The stages, in order, each only while the window is still open:
//   from the neighbour   nucleotide i + 1 from the conformation i took (or
//                        the one the same step closed with before)
//   from the families    each family centre in turn (families.hpp)
//   from the geometry    a coarse grid over nucleotide i + 1, ranked by how
//                        near it brings the link; the best few solved
//   scattered restarts   about the best point, a fixed random sequence
//   held to the limits   the links held to their limits, not their ideals
//   settling             the links before the step kept, this one let go
// docs/backbone.md describes each with its numbers.
#pragma once

#include "model/backbone/budget.hpp"
#include "model/backbone/families.hpp"
#include "model/backbone/window.hpp"

namespace strandor::model::backbone {

struct Chain;

// Scattered restarts of a window still open: for a step's usual solve, and
// for a step its share leaves open, solved again (budget.hpp).
constexpr int kRestarts = 2;
constexpr int kHardRestarts = 20;

struct SolveOptions {
  int restarts = kRestarts;
  // Leave the chain as it was unless every link of the window closes.
  bool only_if_closed = false;
  // A conformation that closed the same step before, for nucleotide i + 1's start.
  const Vars* hint = nullptr;
  // The step's two-nucleotide window with its clash lists, for span 2.
  const Window* prepared = nullptr;
};

// Closes the step (a, a + 1), moving `span` nucleotides that end at a + 1,
// drawing on `budget`. Returns whether the step closed; the chain holds the
// best start found (unless only_if_closed and it did not close).
bool solve_window(Chain& chain, int a, int span, Budget& budget, const SolveOptions& options = {});

}  // namespace strandor::model::backbone
