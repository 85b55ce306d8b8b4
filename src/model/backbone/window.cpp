#include "model/backbone/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "model/backbone/chain_state.hpp"
#include "model/backbone/clash.hpp"
#include "model/backbone/placement.hpp"
#include "model/backbone/standard_geometry.hpp"

namespace strandor::model::backbone {

namespace {

// Past kLimitSoft of its tolerance, a departure costs steeply.
double held(double departure, double tolerance, double width) {
  const double excess = std::max(std::abs(departure) - kLimitSoft * tolerance, 0.0);
  return departure / width + std::copysign(excess / (kLimitStiff * tolerance), departure);
}

// A torsion or phase farther than `reach` from its family's centre has left
// the family's class (g-, g+ or trans; north or south): past that it costs
// steeply, so the solver keeps the class while it can close the step.
double in_class(double departure, double width, double reach) {
  const double excess = std::max(std::abs(departure) - reach, 0.0);
  return departure / width + std::copysign(excess / kClassStiff, departure);
}

void link_terms(const Link& k, const Family& f, const LinkLimits& limits, double weight, bool to_limits, bool classes,
                bool link_classes, double* r) {
  const double length = k.length - limits.length, c3_o3_p = k.c3_o3_p - limits.c3_o3_p * kRadPerDegD,
               o3_p_o5 = k.o3_p_o5 - limits.o3_p_o5 * kRadPerDegD;
  if (to_limits) {
    r[0] = weight * held(length, limits.length_tolerance, kLengthWidth);
    r[1] = weight * held(c3_o3_p, limits.angle_tolerance * kRadPerDegD, kAngleWidth);
    r[2] = weight * held(o3_p_o5, limits.angle_tolerance * kRadPerDegD, kAngleWidth);
  } else {
    r[0] = weight * length / kLengthWidth;
    r[1] = weight * c3_o3_p / kAngleWidth;
    r[2] = weight * o3_p_o5 / kAngleWidth;
  }
  r[3] = in_class(wrap(k.alpha - f.alpha * kRadPerDegD), kTorsionWidth, classes ? kTorsionClass : kNoClass);
  r[4] = in_class(wrap(k.epsilon - f.epsilon * kRadPerDegD), kTorsionWidth, link_classes ? kLinkClass : kNoClass);
  r[5] = in_class(wrap(k.zeta - f.zeta * kRadPerDegD), kTorsionWidth, link_classes ? kLinkClass : kNoClass);
}

// A ring-angle departure costs little while it stays well inside what a
// closed step accepts, and steeply past that: the solver bends a torsion
// rather than the ring.
double ring_departure_term(double q) {
  const double excess = std::max(std::abs(q) - kRingAngleSoft, 0.0);
  return q / kRingAngleSpread + std::copysign(excess / kRingAngleStiff, q);
}

// The two ring angles the torsions do not set, at their standard values:
// the ring closed at C4'-O4' stays a sugar ring.
void ring_terms(const Heavy& h, double phase, double* r) {
  double s = pucker_blend(phase);
  r[0] = (angle_at(h[kC3], h[kC4], h[kO4]) - kC3C4O4.at(s)) / kRingAngleWidth;
  r[1] = (angle_at(h[kC4], h[kO4], h[kC1]) - kC4O4C1.at(s)) / kRingAngleWidth;
}

}  // namespace

void Window::prepare_clash_lists() { lists = make_clash_lists(*chain, first, last); }

void Window::prepare_clash_terms() { backbone::prepare_clash_terms(*chain, first, last, lists); }

void Window::positions(const double* x, std::vector<Heavy>& h, int built) const {
  h.resize(count());
  for (int k = built; k < count(); ++k) build_nucleotide(chain->bases[first + k], x + k * kVars, chain->kind, h[k]);
  if (first > 0 && chain->built[first - 1]) place_phosphate_oxygens(h[0], chain->heavy[first - 1][kO3]);
  for (int k = 1; k < count(); ++k) place_phosphate_oxygens(h[k], h[k - 1][kO3]);
}

bool Window::evaluated_at(const double* x) const {
  const int n = inputs();
  if (static_cast<int>(scratch_x_.size()) != n || static_cast<int>(scratch_.size()) != count()) return false;
  if (std::memcmp(scratch_x_.data(), x, sizeof(double) * n) != 0) return false;
  const bool before = first > 0 && chain->built[first - 1];
  if (before != scratch_placed_before_) return false;
  return !before || std::memcmp(scratch_before_.data(), chain->heavy[first - 1][kO3].data(), sizeof(double) * 3) == 0;
}

void Window::positions_at(const double* x, std::vector<Heavy>& h) const {
  if (evaluated_at(x))
    h = scratch_;
  else
    positions(x, h);
}

void Window::var_terms(const double* q, const Family& f, double* r, bool classes) {
  const double torsion_class = classes ? kTorsionClass : kNoClass, phase_class = classes ? kPhaseClass : kNoClass;
  r[0] = wrap(q[0] - f.chi * kRadPerDegD) / kTorsionWidth;
  r[1] = in_class(wrap(q[1] - f.phase * kRadPerDegD), kPhaseWidth, phase_class);
  r[2] = (q[2] - f.amplitude * kRadPerDegD) / kAmplitudeWidth;
  r[3] = in_class(wrap(q[3] - f.gamma * kRadPerDegD), kTorsionWidth, torsion_class);
  r[4] = wrap(q[4] - f.beta * kRadPerDegD) / kTorsionWidth;
  r[5] = ring_departure_term(q[5]);
  r[6] = ring_departure_term(q[6]);
}

void Window::evaluate(const double* x, const WindowFamilies& families, const Terms& terms, double* r) const {
  ++chain->evaluations;
  positions(x, scratch_);
  scratch_x_.assign(x, x + inputs());
  scratch_placed_before_ = first > 0 && chain->built[first - 1];
  if (scratch_placed_before_) scratch_before_ = chain->heavy[first - 1][kO3];
  residuals_of(scratch_, x, families, terms, r);
}

// The same steps, the same evaluations counted and the same numbers as
// Eigen's NumericalDiff (forward differences), with each column's positions
// rebuilt only for the nucleotide its variable moves.
int Window::jacobian(const Eigen::VectorXd& x0, const WindowFamilies& families, const Terms& terms,
                     Eigen::MatrixXd& jac) const {
  const int n = inputs();
  Eigen::VectorXd val1(residuals(terms)), val2(residuals(terms));
  std::vector<Heavy> base;
  ++chain->evaluations;
  positions_at(x0.data(), base);
  residuals_of(base, x0.data(), families, terms, val1.data());
  const double eps = std::sqrt(std::numeric_limits<double>::epsilon());
  Eigen::VectorXd x = x0;
  std::vector<Heavy> h = base;
  for (int j = 0; j < n; ++j) {
    double step = eps * std::abs(x[j]);
    if (step == 0.) step = eps;
    x[j] += step;
    ++chain->evaluations;
    const int k = j / kVars;
    // Only the atoms the variable moves are built again (rebuild_nucleotide).
    const bool o5_p_only = j % kVars == 3 || j % kVars == 4;
    rebuild_nucleotide(chain->bases[first + k], x.data() + k * kVars, chain->kind, h[k], j % kVars);
    // The phosphate oxygens count only in the clash terms; gamma and beta
    // leave O3' where it was, and so the next nucleotide's oxygens.
    if (terms.clashes) {
      if (k > 0) place_phosphate_oxygens(h[k], h[k - 1][kO3]);
      else if (first > 0 && chain->built[first - 1]) place_phosphate_oxygens(h[0], chain->heavy[first - 1][kO3]);
      if (k + 1 < count() && !o5_p_only) place_phosphate_oxygens(h[k + 1], h[k][kO3]);
    }
    // Only the residuals nucleotide k reaches are worked out again; the
    // others are the same numbers as at x0.
    val2 = val1;
    residuals_of(h, x.data(), families, terms, val2.data(), k, o5_p_only);
    x[j] = x0[j];
    jac.col(j) = (val2 - val1) / step;
    h[k] = base[k];
    if (k + 1 < count()) h[k + 1] = base[k + 1];
  }
  return n + 1;
}

void Window::residuals_of(const std::vector<Heavy>& h, const double* x, const WindowFamilies& families,
                          const Terms& terms, double* r, int only, bool o5_p_only) const {
  auto counts = [&](int k) { return only < 0 || only == k; };
  // The link out of nucleotide k reads its C4', C3' and O3', which gamma
  // and beta do not move.
  auto out_counts = [&](int k) { return counts(k) && !(o5_p_only && only == k); };
  const std::vector<MovingAtom>& moving = lists.moving;
  const bool partial_clash = only >= 0 && lists.clash_reach.size() == moving.size();
  const LinkLimits& limits = chain->limits;
  int i = 0;
  if (with_previous) {
    if (counts(0))
      link_terms(measure(chain->heavy[first - 1], h[0]), families[0], limits, 1.0, terms.to_limits,
                 chain->held_in_class(first), chain->held_in_class(first - 1) && chain->held_in_class(first), r + i);
    i += 6;
  }
  for (int k = 0; k + 1 < count(); ++k) {
    if (out_counts(k) || counts(k + 1))
      link_terms(measure(h[k], h[k + 1]), families[k + 1], limits, k + 2 == count() ? terms.own_weight : 1.0,
                 terms.to_limits, chain->held_in_class(first + k + 1),
                 chain->held_in_class(first + k) && chain->held_in_class(first + k + 1), r + i);
    i += 6;
  }
  if (with_next) {
    if (out_counts(count() - 1))
      link_terms(measure(h[count() - 1], chain->heavy[last + 1]), chain->family[last + 1], limits, 1.0,
                 terms.to_limits, chain->held_in_class(last + 1),
                 chain->held_in_class(last) && chain->held_in_class(last + 1), r + i);
    i += 6;
  }
  for (int k = 0; k < count(); ++k) {
    if (counts(k)) {
      var_terms(x + k * kVars, families[k], r + i, chain->held_in_class(first + k));
      if (!o5_p_only) ring_terms(h[k], x[k * kVars + 1], r + i + kVars);
    }
    i += kVars + 2;
  }
  if (terms.clashes) {
    const double target = terms.to_limits ? kClashHeld : kClashTarget;
    for (size_t m = 0; m < moving.size(); ++m) {
      if (partial_clash && !(lists.clash_reach[m] >> only & 1u)) {
        ++i;
        continue;
      }
      const Vector3d& p = at(h, moving[m]);
      double sum = 0;
      auto add = [&](const Vector3d& q) {
        const double d2 = (p - q).squaredNorm();
        if (!(d2 < kClashTargetSquared)) return;  // far apart, as most are
        const double d = std::sqrt(d2);
        if (d < target) sum += (target - d) * (target - d);
      };
      for (const Vector3d& q : lists.partners.seen_from(m, moving[m], p)) add(q);
      for (int other : lists.moving_partners(m)) add(at(h, moving[other]));
      r[i++] = terms.clash_weight * std::sqrt(sum) / kClashWidth;
    }
  }
  for (int k = 0; k < i; ++k)
    if (!std::isfinite(r[k])) r[k] = 1e6;  // (those not written already were)
}

double Window::closest_contact(const std::vector<Heavy>& h, int of_residue) const {
  const std::vector<MovingAtom>& moving = lists.moving;
  const int lo = lists.lo, hi = lists.hi;
  // Squared distances under the limit's, and the root of the least (the same number).
  double closest = kClashLimitSquared;
  for (size_t m = 0; m < moving.size(); ++m) {
    const Vector3d& p = at(h, moving[m]);
    if (of_residue >= 0 && moving[m].residue != of_residue) {
      for (int other : lists.moving_partners(m))
        if (moving[other].residue == of_residue) closest = std::min(closest, (p - at(h, moving[other])).squaredNorm());
      continue;
    }
    const std::span<const int> near = lists.bonded_to(m);
    auto is_bonded = [&](int i) { return std::find(near.begin(), near.end(), i) != near.end(); };
    // Only a point closer than the closest so far needs the bond test.
    chain->surroundings.near(moving[m], p, [&](const ContactIndex::Item& q) {
      const double d2 = (p - q.xyz).squaredNorm();
      if (!(d2 < closest)) return;
      if (q.residue >= 0 &&
          (q.residue < lo || q.residue > hi ||
           is_bonded(q.atom < 0 ? lists.slot_index(q.residue - lo, kC1) : lists.base_index(q.residue - lo, q.atom))))
        return;
      closest = d2;
    });
    for (int k = lists.backbone_begin[m]; k < lists.backbone_begin[m + 1]; ++k) {
      const ClashLists::Local& q = lists.atoms[lists.backbone_partner[k]];
      if (of_residue >= 0 && q.residue > of_residue && !chain->placed_clear[q.residue]) continue;
      closest = std::min(closest, (p - q.xyz).squaredNorm());
    }
    for (int other : lists.moving_partners(m)) closest = std::min(closest, (p - at(h, moving[other])).squaredNorm());
  }
  return closest == kClashLimitSquared ? std::numeric_limits<double>::max() : std::sqrt(closest);
}

Window window_for(Chain& chain, int a, int span) {
  Window w;
  w.chain = &chain;
  w.last = a + 1;
  w.first = std::max(0, a + 2 - span);
  // The link that reaches the window is held closed if an earlier window
  // closed it (a link left open does not hold the next window back).
  w.with_previous = w.first > 0 && chain.built[w.first - 1] && chain.closed[w.first - 1];
  // A window tried again after the sweep, where the nucleotide after it is
  // built, holds the link out of it too: its last nucleotide's O3' moves.
  w.with_next = w.last + 1 < chain.size() && chain.built[w.last + 1];
  return w;
}

Outcome judge_links(const Window& w, const double* x, std::vector<Heavy>& h, int built) {
  if (built == 0)
    w.positions_at(x, h);
  else
    w.positions(x, h, built);
  const LinkLimits& limits = w.chain->limits;
  double previous = w.with_previous ? link_violation(measure_closure(w.chain->heavy[w.first - 1], h[0]), limits) : 0.0;
  if (w.with_next)
    previous = std::max(previous, link_violation(measure_closure(h.back(), w.chain->heavy[w.last + 1]), limits));
  for (int k = 0; k + 2 < w.count(); ++k)
    previous = std::max(previous, link_violation(measure_closure(h[k], h[k + 1]), limits));
  double own = link_violation(measure_closure(h[w.count() - 2], h[w.count() - 1]), limits);
  // A sugar ring bent out of its standard angles closes nothing.
  double ring = 0;
  for (int k = 0; k < w.count(); ++k) ring = std::max(ring, ring_violation(h[k], x + k * kVars, limits));
  return {previous, own, ring, std::numeric_limits<double>::infinity()};
}

Outcome judge(const Window& w, const double* x, std::vector<Heavy>& h, int built) {
  Outcome o = judge_links(w, x, h, built);
  o.contact = w.closest_contact(h);
  return o;
}

Outcome judge(const Window& w, const double* x) {
  std::vector<Heavy> h;
  return judge(w, x, h);
}

}  // namespace strandor::model::backbone
