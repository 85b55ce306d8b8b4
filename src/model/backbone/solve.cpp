#include "model/backbone/solve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <unsupported/Eigen/NonLinearOptimization>

#include "model/backbone/best_so_far.hpp"
#include "model/backbone/chain_state.hpp"
#include "model/backbone/nucleotide.hpp"

namespace strandor::model::backbone {

namespace {

constexpr int kHintedTrials = 1;  // for a step started where the same step closed before
constexpr int kGridStarts = 4;    // geometric starts tried for a step the families leave open
constexpr double kHeldClashWeight = 4.0;  // where the links held to their limits hold but a contact does not
constexpr double kSettleOwnWeight = 1e-4;  // of the step's own link, settling the chain about it

// The window's residuals under one mode, as Eigen's solver asks for them.
struct WindowFunctor {
  using Scalar = double;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;
  const Window* window;
  const WindowFamilies* families;
  Terms terms;
  int inputs() const { return window->inputs(); }
  int values() const { return window->residuals(terms); }
  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& f) const {
    window->evaluate(x.data(), *families, terms, f.data());
    return 0;
  }
  int df(const Eigen::VectorXd& x, Eigen::MatrixXd& jac) const { return window->jacobian(x, *families, terms, jac); }
};

// Where a solve stops besides its own tolerances: after `most_trials` trial
// steps (each after a Jacobian; 0: no such limit), and with `settled` where
// the window is settled (closed, its links within kRememberedMargin). Along
// a regular helix, from there on the solver only draws the torsions towards
// their families' centres, which takes many more steps and closes nothing
// more. A start from a family centre is run to the end: the
// conformation it leaves is the next step's start, and a non-canonical step
// closed there but not drawn on to the centre strains the chain.
struct Until {
  int most_trials = 0;
  bool settled = false;
};

// Minimises the window's residuals under `terms` from s.x, moving s.x to
// where the solve ends (back to where it began, if that is not finite).
void minimise(Window& window, Start& s, const Terms& terms, const Budget& budget, Until until = {}) {
  if (terms.clashes) window.prepare_clash_terms();
  WindowFunctor functor{&window, &s.families, terms};
  Eigen::LevenbergMarquardt<WindowFunctor, double> lm(functor);
  Eigen::VectorXd& x = s.x;
  // Each iteration evaluates the residuals once and, for the numerical
  // Jacobian, once per input: the iterations stop where the step's share of
  // evaluations ends (a few are always allowed).
  const long per_iteration = window.inputs() + 1;
  const long left = budget.left() / per_iteration;
  lm.parameters.maxfev = static_cast<int>(std::clamp<long>(left, 8, 60 * per_iteration));
  if (until.most_trials > 0)
    lm.parameters.maxfev = std::min<decltype(lm.parameters.maxfev)>(lm.parameters.maxfev, until.most_trials);
  lm.parameters.xtol = 1e-6;
  lm.parameters.ftol = 1e-6;
  Eigen::VectorXd start = x;
  auto status = lm.minimizeInit(x);
  if (status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters) {
    std::vector<Heavy> h;
    const LinkLimits& limits = window.chain->limits;
    do {
      status = lm.minimizeOneStep(x);
      if (!until.settled) continue;
      // The contact is measured only once the links and rings pass.
      Outcome o = judge_links(window, x.data(), h);
      if (!o.settled(limits)) continue;
      o.contact = window.closest_contact(h);
      if (o.settled(limits)) break;
    } while (status == Eigen::LevenbergMarquardtSpace::Running);
  }
  if (!x.allFinite()) x = start;
}

// What every stage of one window's solve reads.
struct Solve {
  Chain& chain;
  Window& window;
  Budget& budget;
  const FamilyOrder& order;
  const Start& kept;      // the window's nucleotides as they stand
  const bool first_built;  // whether the window's first nucleotide had been built
  const LinkLimits& limits() const { return chain.limits; }
};

// Whether a nucleotide held in its classes may start from the family: one
// of its own form, gamma gauche+ (the A family, syn or high anti). A start
// from another family would only carry the nucleotide into that family's
// classes.
bool held_may_take(const Family& f) { return f.phase == kA.phase && f.gamma == kA.gamma; }

// One more start, clashes counted from the outset, offered to the best so
// far; whether it closed.
bool try_start(const Solve& s, Start start, BestSoFar& best) {
  minimise(s.window, start, Terms{.clashes = true}, s.budget);
  const Outcome o = judge(s.window, start.x.data());
  best.offer(start, o, s.limits());
  return o.closed(s.limits());
}

// Nucleotide i + 1 from the conformation nucleotide i took, under i's
// family (or, with a hint, from the one it took where the same step closed
// before): along a regular helix it is nearly the answer. Only a window it
// closes is taken. From a hint one step of the solver usually closes it; if
// not, the solve goes on from there.
bool from_neighbour(const Solve& s, const Vars* hint, BestSoFar& best) {
  Start start = s.kept;
  for (int v = 0; v < kVars; ++v) start.x[kVars + v] = hint ? (*hint)[v] : s.chain.vars[s.window.first][v];
  start.families[1] = start.families[0];
  if (s.chain.held_in_class(s.window.last) && !held_may_take(start.families[1])) start.families[1] = kA;
  const Terms links_only{};
  Outcome o{};
  bool near = false;
  if (hint) {
    minimise(s.window, start, links_only, s.budget, {.most_trials = kHintedTrials, .settled = true});
    o = judge(s.window, start.x.data());
    near = o.settled(s.limits());
  }
  if (!near) {
    minimise(s.window, start, links_only, s.budget, {.settled = true});
    o = judge(s.window, start.x.data());
  }
  if (!o.closed(s.limits())) return false;
  best.take(start, o, s.limits());
  return true;
}

// Each family in the kind's order: nucleotide i + 1 (and i where it was not
// built, or with three or more nucleotides, since the window that placed it
// did not look ahead to this step) restarts at the family's centre. Clashes
// count once a start has met one, for it and every start after it.
bool from_families(const Solve& s, BestSoFar& best) {
  const Window& w = s.window;
  bool crowded = false;
  for (const Family& f : s.order) {
    if (s.budget.spent()) break;
    Start start = s.kept;
    bool any = false;  // a fresh nucleotide that may take the family
    for (int k = 0; k < w.count(); ++k) {
      const int r = w.first + k;
      const bool fresh = r == w.last || (!s.first_built && r == w.first) || (w.count() >= 3 && r == w.last - 1);
      if (!fresh) continue;
      const bool held = s.chain.held_in_class(r);
      const Family& own = held && !held_may_take(f) ? kA : f;
      any = any || &own == &f;
      start.families[k] = own;
      const Vars centre = family_vars(own);
      for (int v = 0; v < kVars; ++v) start.x[k * kVars + v] = centre[v];
    }
    if (!any) continue;
    Terms terms{.clashes = crowded};
    minimise(s.window, start, terms, s.budget);
    Outcome o = judge(w, start.x.data());
    if (!crowded && o.contact < s.limits().clash) {
      crowded = true;
      terms.clashes = true;
      minimise(s.window, start, terms, s.budget);
      o = judge(w, start.x.data());
    }
    best.offer(start, o, s.limits());
    if (o.closed(s.limits())) return true;
  }
  return false;
}

// Starts that put nucleotide i + 1's phosphate where the link wants it: a
// coarse grid over its torsions and pucker, each built against the best 5'
// nucleotide so far and ranked by how near the link comes; the few best are
// solved from there, under the family whose centre is nearest to them.
bool from_geometry(const Solve& s, BestSoFar& best) {
  const Window& w = s.window;
  const LinkLimits& limits = s.limits();
  std::vector<Heavy> h;
  w.positions(best.start().x.data(), h);
  const Heavy& before = h[w.count() - 2];
  const Base& base = s.chain.bases[w.last];
  struct Candidate { double cost; Vars q; };
  std::vector<Candidate> grid;
  Heavy t;
  for (double phase : {16.0, 154.0})
    for (int chi = -180; chi < 180; chi += 20)
      for (double gamma : {55.0, 180.0, -65.0})
        for (int beta = -180; beta < 180; beta += 30) {
          Vars q{chi * kRadPerDegD, phase * kRadPerDegD, 40 * kRadPerDegD, gamma * kRadPerDegD, beta * kRadPerDegD,
                 0.0, 0.0};
          build_nucleotide(base, q.data(), s.chain.kind, t);
          const Link k = measure(before, t);
          const double c = std::pow((k.length - limits.length) / 0.1, 2) +
                           std::pow((k.c3_o3_p / kRadPerDegD - limits.c3_o3_p) / 10.0, 2) +
                           std::pow((k.o3_p_o5 / kRadPerDegD - limits.o3_p_o5) / 10.0, 2);
          if (std::isfinite(c)) grid.push_back({c, q});
        }
  std::stable_sort(grid.begin(), grid.end(), [](const Candidate& p, const Candidate& q) { return p.cost < q.cost; });
  int tried = 0;
  for (const Candidate& c : grid) {
    if (tried >= kGridStarts || s.budget.spent()) break;
    ++tried;
    Start start = best.start();
    for (int v = 0; v < kVars; ++v) start.x[(w.count() - 1) * kVars + v] = c.q[v];
    const Family* nearest = &s.order[0];
    double nearest_cost = std::numeric_limits<double>::max();
    for (const Family& f : s.order) {
      if (s.chain.held_in_class(w.last) && !held_may_take(f)) continue;
      double r[kVars];
      Window::var_terms(c.q.data(), f, r, s.chain.held_in_class(w.last));
      double cost = 0;
      for (double v : r) cost += v * v;
      if (cost < nearest_cost) {
        nearest_cost = cost;
        nearest = &f;
      }
    }
    start.families[w.count() - 1] = *nearest;
    if (try_start(s, start, best)) return true;
  }
  return false;
}

// Restarts scattered about the best point found, `restarts` of them: a
// fixed sequence from `seed`, so that a model is built the same way every
// time.
bool scattered(const Solve& s, int restarts, unsigned seed, BestSoFar& best) {
  std::mt19937 scatter(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  const std::array<double, kVars> spread{30 * kRadPerDegD, 40 * kRadPerDegD, 4 * kRadPerDegD, 40 * kRadPerDegD,
                                         40 * kRadPerDegD, 1 * kRadPerDegD,  1 * kRadPerDegD};
  const int n = s.window.inputs();
  for (int restart = 0; restart < restarts && !s.budget.spent(); ++restart) {
    Start start = best.start();
    for (int k = 0; k < n; ++k) start.x[k] += spread[k % kVars] * noise(scatter);
    if (try_start(s, start, best)) return true;
  }
  return false;
}

// From the best point, the links held to their limits rather than drawn to
// their ideal values, and contacts only kept clear of kClashHeld, with
// evaluations of its own; where the links then hold but a contact does not,
// once more with the contacts weighed kHeldClashWeight times as much. Taken
// if it closes or ranks better.
bool held_to_limits(const Solve& s, BestSoFar& best) {
  const LinkLimits& limits = s.limits();
  s.budget.at_least(kHeldBudget);
  Start start = best.start();
  Terms terms{.clashes = true, .to_limits = true};
  minimise(s.window, start, terms, s.budget);
  Outcome o = judge(s.window, start.x.data());
  if (!o.closed(limits) && o.contact < limits.clash && o.previous <= 1.0 && o.violation <= 1.0) {
    s.budget.at_least(kHeldBudget);
    terms.clash_weight = kHeldClashWeight;
    minimise(s.window, start, terms, s.budget);
    o = judge(s.window, start.x.data());
  }
  if (o.closed(limits)) {
    best.take(start, o, limits);
    return true;
  }
  best.offer(start, o, limits);
  return false;
}

// The step cannot close: keep the links before it closed and bring this
// one as near as it comes (with evaluations of its own for that).
void settle(const Solve& s, BestSoFar& best) {
  s.budget.at_least(kSettleBudget);
  Start start = best.start();
  minimise(s.window, start, Terms{.clashes = true, .own_weight = kSettleOwnWeight}, s.budget);
  best.offer(start, judge(s.window, start.x.data()), s.limits());
}

}  // namespace

bool solve_window(Chain& chain, int a, int span, Budget& budget, const SolveOptions& options) {
  const bool reuse = options.prepared && span == 2;
  Window w = reuse ? *options.prepared : window_for(chain, a, span);
  for (int r = w.first; r <= w.last; ++r)
    if (!chain.bases[r].usable) return false;
  if (!reuse) w.prepare_clash_lists();
  Start kept{Eigen::VectorXd(w.inputs())};
  for (int k = 0; k < w.count(); ++k) {
    for (int v = 0; v < kVars; ++v) kept.x[k * kVars + v] = chain.vars[w.first + k][v];
    kept.families[k] = chain.family[w.first + k];
  }
  // What an earlier try left, where the step's nucleotides are built, is
  // the best so far to begin with.
  BestSoFar best(kept, chain.built[w.last] ? judge(w, kept.x.data()).score(chain.limits)
                                           : std::numeric_limits<double>::max());
  // The families tried first are those of the form the bases give the
  // window's last nucleotide: a C2'-endo sugar closes an A-form step too,
  // so DNA in A form starts from the A family.
  const bool a_first = chain.kind == Kind::kRna || chain.form[w.last] == Form::kA;
  const Solve s{chain, w, budget, a_first ? kRnaOrder : kDnaOrder, kept, chain.built[w.first]};
  bool closed = false;
  if (span == 2 && s.first_built && !chain.built[w.last]) closed = from_neighbour(s, options.hint, best);
  if (!closed) closed = from_families(s, best);
  if (!closed && !budget.spent()) closed = from_geometry(s, best);
  if (!closed) closed = scattered(s, options.restarts, static_cast<unsigned>(1000 * a + span), best);
  if (!closed) closed = held_to_limits(s, best);
  if (!closed && (w.with_previous || w.count() > 2)) settle(s, best);
  if (options.only_if_closed && !closed) return false;
  const Start& found = best.start();
  std::vector<Heavy> h;
  w.positions(found.x.data(), h);
  for (int k = 0; k < w.count(); ++k) {
    const int r = w.first + k;
    for (int v = 0; v < kVars; ++v) chain.vars[r][v] = found.x[k * kVars + v];
    chain.family[r] = found.families[k];
    chain.heavy[r] = h[k];
    chain.built[r] = true;
    chain.placed_clear[r] = closed;
    if (k + 1 < w.count()) chain.closed[r] = link_violation(measure_closure(h[k], h[k + 1]), chain.limits) <= 1.0;
  }
  return closed;
}

}  // namespace strandor::model::backbone
