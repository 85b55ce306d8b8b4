#include "model/backbone/chain.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <optional>
#include <utility>

#include "model/backbone/budget.hpp"
#include "model/backbone/chain_state.hpp"
#include "model/backbone/nucleotide.hpp"
#include "model/backbone/placement.hpp"
#include "model/backbone/standard_geometry.hpp"
#include "model/backbone/solve.hpp"
#include "model/backbone/step_memory.hpp"
#include "model/backbone/window.hpp"

namespace strandor::model::backbone {

namespace {

// The closest contact of nucleotide r as built, judged in the window of the
// step that reaches it (the first step, for the 5' nucleotide; see
// Window::closest_contact).
double contact_as_built(Chain& chain, int r) {
  const int a = std::max(r - 1, 0);
  Window w = window_for(chain, a, 2);
  w.prepare_clash_lists();
  std::vector<Heavy> h;
  w.positions(joined(chain.vars[a], chain.vars[a + 1]).data(), h);
  return w.closest_contact(h, r);
}

// Every step 5' to 3': a remembered conformation where one closes it as it
// stands; else the step's two-nucleotide window; a step the two cannot close
// gets a third, the one before; a step still open is solved again with more
// restarts and a larger share from the chain's store `store`.
void sweep_steps(Chain& chain, long& store) {
  const int n = chain.size();
  StepMemory memory;
  for (int a = 0; a + 1 < n; ++a) {
    if (!chain.bases[a].usable || !chain.bases[a + 1].usable) continue;
    Window w = window_for(chain, a, 2);
    w.prepare_clash_lists();
    const std::optional<StepKey> key = step_key(chain, a, w.with_previous);
    const auto [remembered, taken] = reuse_step(chain, memory, key, a, w);
    if (taken) continue;
    // Copied, as remembering this step again may replace it.
    const std::optional<Vars> hint = remembered ? std::optional<Vars>(remembered->vars[1]) : std::nullopt;
    Budget budget(chain.evaluations, step_budget(chain.bases[a].c1, chain.bases[a + 1].c1));
    if (solve_window(chain, a, 2, budget, {.hint = hint ? &*hint : nullptr, .prepared = &w})) {
      remember_step(chain, memory, key, a, w);
      continue;
    }
    // The third nucleotide, the one before, moves, so the step's window is
    // made again to remember the step. The try draws on the budget the
    // windows before it left.
    auto with_three = [&](Budget& left, int restarts) {
      if (a == 0 || !solve_window(chain, a, 3, left, {.restarts = restarts})) return false;
      Window again = window_for(chain, a, 2);
      again.prepare_clash_lists();
      remember_step(chain, memory, step_key(chain, a, again.with_previous), a, again);
      return true;
    };
    if (with_three(budget, kRestarts) || store <= 0) continue;
    // The hard solves let the classes of the step's nucleotides and the one
    // before go: where the step cannot close with them held, a crankshaft
    // or the other pucker is better than an open step.
    for (int r = std::max(a - 1, 0); r <= a + 1; ++r) chain.released[r] = true;
    const long before = chain.evaluations;
    Budget hard(chain.evaluations, std::min(kHardStepBudget, store));
    if (!solve_window(chain, a, 2, hard, {.restarts = kHardRestarts})) with_three(hard, kHardRestarts);
    store -= chain.evaluations - before;
  }
}

// The tries `tries` (true where one closes); where they close nothing and
// a nucleotide first..last is held in its classes, once more with their
// classes let go (Chain::released), kept let go only where that closes.
template <class Tries>
void with_classes_let_go(Chain& chain, int first, int last, Tries tries) {
  if (tries()) return;
  first = std::max(first, 0);
  last = std::min(last, chain.size() - 1);
  std::vector<bool> was(chain.released.begin() + first, chain.released.begin() + last + 1);
  bool held = false;
  for (int r = first; r <= last; ++r) held = held || chain.held_in_class(r);
  if (!held) return;
  for (int r = first; r <= last; ++r) chain.released[r] = true;
  if (tries()) return;
  for (int r = first; r <= last; ++r) chain.released[r] = was[r - first];
}

// A step still open is tried again with both its neighbours free and the
// step after it to keep closed, then with three nucleotides, the one before
// it or the one after it free (the first sweep only looked back). Each
// window holds the link out of it as well as the link into it.
void retry_open_steps(Chain& chain) {
  const int n = chain.size();
  for (int a = 1; a + 2 < n; ++a)
    if (chain.built[a] && !chain.closed[a] && chain.closed[a + 1])
      with_classes_let_go(chain, a - 1, a + 2, [&] {
        for (auto [step, span] : {std::pair{a + 1, 4}, std::pair{a, 3}, std::pair{a + 1, 3}}) {
          Budget budget(chain.evaluations, step_budget(chain.bases[step].c1, chain.bases[step + 1].c1));
          if (solve_window(chain, step, span, budget, {.only_if_closed = true})) return true;
        }
        return false;
      });
}

// A nucleotide whose window did not close, though the link into it did,
// and which keeps a contact under the limit (as judged in finish), is tried
// again in the windows about it: the one that ends after it, the one that
// ends at it, and with a nucleotide more on either side. The tries draw on
// the chain's store. (Open links are tried again in retry_open_steps.)
void retry_crowded_nucleotides(Chain& chain, long& store) {
  const int n = chain.size();
  for (int r = 1; r < n && store > 0; ++r) {
    if (!chain.built[r] || chain.placed_clear[r] || !chain.closed[r - 1] || !chain.bases[r - 1].usable ||
        !chain.bases[r].usable)
      continue;
    if (!(contact_as_built(chain, r) < chain.limits.clash)) continue;
    with_classes_let_go(chain, r - 2, r + 2, [&] {
      for (auto [step, span] : {std::pair{r, 3}, std::pair{r - 1, 3}, std::pair{r, 4}, std::pair{r + 1, 4}}) {
        if (step + 1 >= n || step + 2 - span < 0 || store <= 0) continue;
        const long before = chain.evaluations;
        Budget budget(chain.evaluations,
                      std::min(step_budget(chain.bases[step].c1, chain.bases[step + 1].c1), store));
        const bool closed = solve_window(chain, step, span, budget, {.only_if_closed = true});
        store -= chain.evaluations - before;
        if (closed) return true;
      }
      return false;
    });
  }
}

// How near another atom a hydroxyl hydrogen may stand: a hydrogen, a
// hydrogen-bond acceptor (N, O), any other heavy atom.
constexpr double kHydroxylFromH = 2.0, kHydroxylFromAcceptor = 1.7, kHydroxylFromHeavy = 2.4;

// The hydroxyl hydrogen at `p` of residue r: how far it stands clear of its
// limits from every atom of residues r - 1 .. r + 1 not within two bonds of
// it (negative: inside one).
double hydroxyl_clearance(const ModelChain& out, int r, const Vector3d& p) {
  double clearance = std::numeric_limits<double>::infinity();
  const int n = static_cast<int>(out.residues.size());
  for (int s = std::max(r - 1, 0); s <= std::min(r + 1, n - 1); ++s)
    for (const ModelAtom& a : out.residues[s].atoms) {
      if (s == r && (a.name == "HO2'" || a.name == "O2'" || a.name == "C2'" || a.name == "C1'" || a.name == "C3'" ||
                     a.name == "H2'"))
        continue;
      const double limit = a.element == "H"                       ? kHydroxylFromH
                           : a.element == "N" || a.element == "O" ? kHydroxylFromAcceptor
                                                                  : kHydroxylFromHeavy;
      clearance = std::min(clearance, (a.xyz - p).norm() - limit);
    }
  return clearance;
}

// Each 2'-hydroxyl hydrogen (RNA) turned about C2'-O2', in steps of 30
// degrees from anti to C1', to the first place clear of its nucleotide and
// its neighbours, or else the clearest: the 2'-OH rotor is free, and at
// anti it meets the next nucleotide's H5' in A-form RNA.
void turn_hydroxyls(const Chain& chain, ModelChain& out) {
  if (chain.kind != Kind::kRna) return;
  for (int r = 0; r < chain.size(); ++r) {
    if (!chain.bases[r].usable) continue;
    ModelAtom* h = nullptr;
    for (ModelAtom& a : out.residues[r].atoms)
      if (a.name == "HO2'") h = &a;
    if (!h) continue;
    const Heavy& heavy = chain.heavy[r];
    double best = -std::numeric_limits<double>::infinity();
    Vector3d at = h->xyz;
    for (int turn = 0; turn < 12; ++turn) {
      const Vector3d p = place_torsion(heavy[kC1], heavy[kC2], heavy[kO2], kOH, kTurnCOH, (180.0 + 30.0 * turn) * kRadPerDegD);
      const double c = hydroxyl_clearance(out, r, p);
      if (c > best) {
        best = c;
        at = p;
      }
      if (best >= 0) break;
    }
    h->xyz = at;
  }
}

// The chain as built into `out`'s residues (see build_chain), and the steps
// it leaves open.
std::vector<OpenStep> finish(Chain& chain, const ModelChain& in, ModelChain& out) {
  const int n = chain.size();
  // A nucleotide no window built (no usable neighbour) takes its family's
  // start.
  for (int r = 0; r < n; ++r)
    if (chain.bases[r].usable && !chain.built[r])
      build_nucleotide(chain.bases[r], chain.vars[r].data(), chain.kind, chain.heavy[r]);
  // A nucleotide that a window left open is judged again as built: a
  // contact of its atoms under the limit leaves open the step that reaches
  // it (the first step, for the 5' nucleotide), even where the link closes.
  // (A contact a later window made with a nucleotide placed clear belongs
  // to that window's own nucleotides, judged the same way.)
  std::vector<double> crowded(n, -1.0);  // per step: that contact
  for (int r = 0; r < n && n > 1; ++r) {
    const int a = std::max(r - 1, 0);
    if (chain.placed_clear[r] || !chain.bases[a].usable || !chain.bases[a + 1].usable) continue;
    const double contact = contact_as_built(chain, r);
    if (contact < chain.limits.clash) crowded[a] = crowded[a] < 0 ? contact : std::min(crowded[a], contact);
  }
  // Every residue's phosphate oxygens and hydrogens, from the final heavy atoms.
  for (int r = 0; r < n; ++r) {
    ModelResidue& residue = out.residues[r];
    std::vector<ModelAtom> kept;
    kept.reserve(in.residues[r].atoms.size());
    for (const ModelAtom& a : in.residues[r].atoms)
      if (!is_backbone_name(a.name)) kept.push_back(a);
    if (!chain.bases[r].usable) {
      residue.atoms = std::move(kept);
      continue;
    }
    Heavy& h = chain.heavy[r];
    if (r > 0 && chain.bases[r - 1].usable) place_phosphate_oxygens(h, chain.heavy[r - 1][kO3]);
    if (r > 0 && !chain.bases[r - 1].usable) place_phosphate_oxygens(h, h[kO5] + (h[kP] - h[kC5]));
    for (auto& p : h)
      if (!p.allFinite()) p = chain.bases[r].c1.allFinite() ? chain.bases[r].c1 : Vector3d::Zero();
    residue.atoms = full_nucleotide(std::move(kept), h, chain.bases[r], chain.vars[r], chain.kind, r == 0, r == n - 1);
  }
  turn_hydroxyls(chain, out);
  std::vector<OpenStep> open;
  for (int step = 0; step + 1 < n; ++step) {
    if (!chain.bases[step].usable || !chain.bases[step + 1].usable) {
      open.push_back({in.id, step + 1, -1.0});
      continue;
    }
    LinkGeometry g = measure_link(out, step);
    if (!g.closed(chain.limits)) open.push_back({in.id, step + 1, g.length});
    else if (crowded[step] >= 0) open.push_back({in.id, step + 1, g.length, crowded[step]});
  }
  return open;
}

// The nucleotides that would be held in their classes and were let go, with
// their alpha, gamma and phase as built (after finish).
std::vector<ReleasedNucleotide> released_nucleotides(const Chain& chain, const std::string& id) {
  std::vector<ReleasedNucleotide> out;
  for (int r = 0; r < chain.size(); ++r) {
    if (!chain.released[r] || chain.kind != Kind::kDna || chain.form[r] != Form::kA || !chain.bases[r].usable)
      continue;
    const Heavy& h = chain.heavy[r];
    ReleasedNucleotide n{id, r + 1, std::numeric_limits<double>::quiet_NaN(), 0, 0};
    if (r > 0 && chain.bases[r - 1].usable) n.alpha = dihedral(chain.heavy[r - 1][kO3], h[kP], h[kO5], h[kC5]) / kRadPerDegD;
    n.gamma = dihedral(h[kO5], h[kC5], h[kC4], h[kC3]) / kRadPerDegD;
    n.phase = std::fmod(chain.vars[r][1] / kRadPerDegD, 360.0);
    if (n.phase < 0) n.phase += 360.0;
    out.push_back(n);
  }
  return out;
}

}  // namespace

std::vector<OpenStep> build_chain(const ModelChain& in, ModelChain& out, const std::vector<Vector3d>& obstacles,
                                  std::vector<ReleasedNucleotide>& released, SweptBoxes* swept, Watch* watch) {
  if (swept) swept->assign(in.residues.size(), {});
  Chain chain(in, obstacles, Sweep(swept, watch));
  long store = kHardChainBudget;
  sweep_steps(chain, store);
  retry_open_steps(chain);
  retry_crowded_nucleotides(chain, store);
  std::vector<OpenStep> open = finish(chain, in, out);
  released = released_nucleotides(chain, in.id);
  return open;
}

}  // namespace strandor::model::backbone

namespace strandor::model {

std::vector<OpenStep> add_backbone(ModelChain& chain, const std::vector<Eigen::Vector3d>& obstacles) {
  std::vector<ReleasedNucleotide> released;
  return backbone::build_chain(chain, chain, obstacles, released);
}

}  // namespace strandor::model
