// The two strands of a duplex: one after the other, or side by side on two
// threads (strand II against strand I's bases, kept where strand I's
// finished backbone cannot have changed it; see sweep.hpp), and every other
// chain after them.
#include "model/backbone.hpp"

#include <exception>
#include <vector>

#include "model/backbone/chain.hpp"
#include "model/backbone/sweep.hpp"
#include "model/side_task.hpp"

namespace strandor::model {

namespace {

using backbone::Abandoned;
using backbone::build_chain;
using backbone::FinishedFirst;
using backbone::SweptBoxes;
using backbone::Watch;
using Eigen::Vector3d;

// The heavy atoms of every chain but `c`, as they stand: the obstacles of chain c.
std::vector<Vector3d> obstacles_of(const Model& model, size_t c) {
  std::vector<Vector3d> others;
  std::size_t count = 0;
  for (size_t o = 0; o < model.chains.size(); ++o)
    if (o != c)
      for (const ModelResidue& residue : model.chains[o].residues) count += residue.atoms.size();
  others.reserve(count);
  for (size_t o = 0; o < model.chains.size(); ++o) {
    if (o == c) continue;
    for (const ModelResidue& residue : model.chains[o].residues)
      for (const ModelAtom& a : residue.atoms)
        if (a.element != "H" && !(a.name.size() > 0 && a.name[0] == 'H')) others.push_back(a.xyz);
  }
  return others;
}

}  // namespace

std::vector<OpenStep> add_backbone(Model& model, Strands strands, bool* second_built_again,
                                   const std::function<void(Model&)>& first_done) {
  if (second_built_again) *second_built_again = false;
  std::vector<std::vector<OpenStep>> open(model.chains.size());
  std::vector<std::vector<ReleasedNucleotide>> released(model.chains.size());
  size_t c = 0;
  // Two strands: strand II is built beside strand I, against strand I's
  // bases, and kept where strand I's backbone could not have changed it;
  // otherwise it is built again against the finished strand I. Either way
  // it is the chain strand II is when built after strand I.
  if (strands == Strands::kSideBySide && model.chains.size() == 2) {
    const std::vector<Vector3d> first_obstacles = obstacles_of(model, 0), second_obstacles = obstacles_of(model, 1);
    // Strand II is built from chain B as it stands into a chain of the
    // same residues, kept if it holds.
    ModelChain second{model.chains[1].id, model.chains[1].kind, {}};
    second.residues.reserve(model.chains[1].residues.size());
    for (const ModelResidue& r : model.chains[1].residues) second.residues.push_back({r.base, r.name, {}});
    SweptBoxes swept;
    Watch watch;
    bool abandoned = false;
    SideTask side;
    if (side.start([&] {
          try {
            open[1] = build_chain(model.chains[1], second, second_obstacles, released[1], &swept, &watch);
          } catch (const Abandoned&) {
            abandoned = true;
          }
        })) {
      open[0] = build_chain(model.chains[0], model.chains[0], first_obstacles, released[0]);
      // A thread that has not begun strand II yet leaves it to be built
      // here, after strand I, as it is built without a thread.
      if (!side.take_back()) {
        // Strand II, if still under way, is told: it gives up as soon as a
        // new atom comes within reach of where its atoms went, so a strand
        // built again costs little more than building it after strand I.
        const std::vector<Vector3d> finished = obstacles_of(model, 1);
        const FinishedFirst f = backbone::finished_first(second_obstacles, finished);
        watch.finished.store(&f, std::memory_order_release);
        // Strand II is joined before whatever the call throws leaves this
        // scope: it reads f until it ends.
        std::exception_ptr failed;
        if (first_done) try {
            first_done(model);
          } catch (...) {
            failed = std::current_exception();
          }
        side.join();
        if (failed) std::rethrow_exception(failed);
        if (!abandoned && f.same_points && (watch.checked || !backbone::near_new(f, swept))) {
          model.chains[1] = std::move(second);
        } else {
          if (second_built_again) *second_built_again = true;
          open[1] = build_chain(model.chains[1], model.chains[1], finished, released[1]);
        }
        c = 2;
      } else {
        c = 1;
      }
    }
  }
  for (; c < model.chains.size(); ++c)
    open[c] = build_chain(model.chains[c], model.chains[c], obstacles_of(model, c), released[c]);
  std::vector<OpenStep> all;
  for (const std::vector<OpenStep>& chain_open : open) all.insert(all.end(), chain_open.begin(), chain_open.end());
  model.open_steps.insert(model.open_steps.end(), all.begin(), all.end());
  for (const std::vector<ReleasedNucleotide>& chain_released : released)
    model.released.insert(model.released.end(), chain_released.begin(), chain_released.end());
  return all;
}

}  // namespace strandor::model
