/*
 * Files a closed step under the coordinates of its bases, taken in the frame of its first base and
 * rounded, so that the same placement elsewhere in space finds the same list. The key comes from
 * step_key; remember_step judges the step again and adds to the list under that key; reuse_step
 * ranks the list by where the nucleotide before stood and writes to the chain only when a
 * conformation passes every test. A step without a key is neither remembered nor reused.
 */
#include "model/backbone/step_memory.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Geometry>

#include "model/backbone/chain_state.hpp"
#include "model/backbone/nucleotide.hpp"

namespace strandor::model::backbone {

namespace {

// The frame of residue a's base: origin C1', x along the glycosidic bond,
// y towards the chi atom.
struct BaseFrame {
  Vector3d origin, x, y, z;
  Vector3d local(const Vector3d& p) const {
    const Vector3d d = p - origin;
    return {d.dot(x), d.dot(y), d.dot(z)};
  }
};

// No frame results where N falls on C1' or the chi atom lies along the bond, since neither gives a
// direction. A NaN passes both tests, as comparisons with it are false; step_key stops it at its
// isfinite check.
std::optional<BaseFrame> base_frame(const Base& base) {
  const Vector3d e1 = base.n - base.c1;
  if (e1.norm() < 1e-6) return std::nullopt;
  const Vector3d x = e1.normalized();
  Vector3d y = (base.cx - base.n) - x * x.dot(base.cx - base.n);
  if (y.norm() < 1e-6) return std::nullopt;
  y.normalize();
  return BaseFrame{base.c1, x, y, x.cross(y)};
}

// C3' and O3' of the nucleotide before a, in the frame of a's base.
std::array<Vector3d, 2> atoms_before(const Chain& chain, int a) {
  const std::optional<BaseFrame> frame = base_frame(chain.bases[a]);
  // At a == 0 there is no nucleotide before, so zeros stand in and such entries tie at distance 0
  // in reuse_step.
  if (a == 0 || !frame) return {Vector3d::Zero(), Vector3d::Zero()};
  return {frame->local(chain.heavy[a - 1][kC3]), frame->local(chain.heavy[a - 1][kO3])};
}

}  // namespace

std::optional<StepKey> step_key(const Chain& chain, int a, bool with_previous) {
  const std::optional<BaseFrame> frame = base_frame(chain.bases[a]);
  if (!frame) return std::nullopt;
  StepKey key;
  key.reserve(2 + 3 * 9);  // the two flags, then three atoms of up to three residues
  // The flags keep a first step, or one keyed without the nucleotide before, from matching any
  // other kind.
  key.insert(key.end(), {with_previous ? 1 : 0, a == 0 ? 1 : 0});
  auto add = [&](const Vector3d& p) {
    const Vector3d d = frame->local(p);
    for (double v : {d.x(), d.y(), d.z()}) {
      if (!std::isfinite(v) || std::abs(v) > 1e6) return false;
      // 1.23456 becomes 12346. The 1e6 bound keeps the product within 1e10, well inside long long.
      key.push_back(std::llround(v * 1e4));
    }
    return true;
  };
  // Reads bases a - 1 to a + 1, so with_previous needs a >= 1.
  const int lo = with_previous ? a - 1 : a;
  for (int r = lo; r <= a + 1; ++r)
    if (!add(chain.bases[r].c1) || !add(chain.bases[r].n) || !add(chain.bases[r].cx)) return std::nullopt;
  return key;
}

std::array<double, 2 * kVars> joined(const Vars& first, const Vars& second) {
  std::array<double, 2 * kVars> x;
  std::copy(first.begin(), first.end(), x.begin());
  std::copy(second.begin(), second.end(), x.begin() + kVars);
  return x;
}

void remember_step(const Chain& chain, StepMemory& memory, const std::optional<StepKey>& key, int a,
                   const Window& w) {
  if (!key) return;
  const std::array<double, 2 * kVars> x = joined(chain.vars[a], chain.vars[a + 1]);
  const Outcome o = judge(w, x.data());
  if (!o.closed(chain.limits)) return;
  // The entry is made only once the step is known to close, so a new list gets its first
  // conformation at once; reuse_step reads order[0] without checking for an empty list.
  std::vector<RememberedStep>& list = memory[*key];
  // A full list keeps its earliest conformations; later ones are dropped.
  if (list.size() >= kRememberedPerStep) return;
  list.push_back(
      {{chain.vars[a], chain.vars[a + 1]}, {chain.family[a], chain.family[a + 1]}, o.previous, atoms_before(chain, a)});
}

std::pair<const RememberedStep*, bool> reuse_step(Chain& chain, const StepMemory& memory,
                                                  const std::optional<StepKey>& key, int a, const Window& w) {
  if (!key) return {nullptr, false};
  const auto found = memory.find(*key);
  if (found == memory.end()) return {nullptr, false};
  const std::vector<RememberedStep>& list = found->second;
  const std::array<Vector3d, 2> now = atoms_before(chain, a);
  std::vector<std::pair<double, size_t>> order;
  for (size_t i = 0; i < list.size(); ++i) {
    const double d = (list[i].before[0] - now[0]).squaredNorm() + (list[i].before[1] - now[1]).squaredNorm();
    // A NaN would break the ordering the sort needs, so it counts as infinitely far.
    order.push_back({std::isfinite(d) ? d : std::numeric_limits<double>::infinity(), i});
  }
  // Stable, so equal distances keep the order they were remembered in and the choice is
  // repeatable.
  std::stable_sort(order.begin(), order.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  for (size_t t = 0; t < order.size() && t < kReuseTries; ++t) {
    const RememberedStep& step = list[order[t].second];
    const std::array<double, 2 * kVars> x = joined(step.vars[0], step.vars[1]);
    // A link remembered at 0.5 may now reach 0.6, or kRememberedMargin if that is larger.
    const double most_previous = std::max(step.previous + 0.1, kRememberedMargin);
    std::vector<Heavy> h(2);
    if (w.with_previous) {
      // The link before, alone, first: most conformations fail on it.
      build_nucleotide(chain.bases[a], step.vars[0].data(), chain.kind, h[0]);
      if (link_violation(measure_closure(chain.heavy[a - 1], h[0]), chain.limits) > most_previous) continue;
    }
    // The last argument is 1 when h[0] has been built above. The atoms in h are the ones copied
    // into the chain below.
    const Outcome o = judge(w, x.data(), h, w.with_previous ? 1 : 0);
    if (!o.closed(chain.limits) || o.previous > most_previous) continue;
    for (int k = 0; k < 2; ++k) {
      chain.vars[a + k] = step.vars[k];
      chain.family[a + k] = step.family[k];
      chain.heavy[a + k] = h[k];
      chain.built[a + k] = true;
      chain.placed_clear[a + k] = true;
    }
    chain.closed[a] = true;
    return {&step, true};
  }
  // The nearest one is returned though it was not taken, as a start for the solve. It points into
  // the memory's list, so adding to that list can invalidate it.
  return {&list[order[0].second], false};
}

}  // namespace strandor::model::backbone
