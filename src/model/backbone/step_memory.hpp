// Steps seen before. Along a regular helix the same step comes back again
// and again: the same bases, placed the same way relative to each other. A
// step closed once is remembered by that placement (the C1', glycosidic N
// and chi atom of the step's two nucleotides and of the one before, in the
// frame of the step's first base, to 1e-4 A), with the conformation its two
// nucleotides took and where the nucleotide before had its C3' and O3'. A
// placement keeps up to kRememberedPerStep conformations, found after
// different links before it. When the placement comes back, the
// conformations found with the link before nearest to this one are tried
// first, as they stand: one is taken if the window it makes closes, with
// clashes checked against this step's own surroundings, and the link before
// it is no worse than it was where the conformation was found. Otherwise
// the step is solved, from the nearest one. The chain is built in the same
// order every time, so a model is built the same way every time.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "model/backbone/families.hpp"
#include "model/backbone/numbers_hash.hpp"
#include "model/backbone/window.hpp"

namespace strandor::model::backbone {

struct Chain;

struct RememberedStep {
  std::array<Vars, 2> vars;
  std::array<Family, 2> family;
  double previous;                 // the judged links held closed and rings, in tolerances
  std::array<Vector3d, 2> before;  // C3' and O3' of the nucleotide before, in the step's frame
};

// A placement keeps many conformations: on a random sequence it gathers a
// good number, each found after a different link before it, before most of
// its returns find one that fits (docs/backbone.md).
constexpr std::size_t kRememberedPerStep = 64;
constexpr std::size_t kReuseTries = 8;  // the nearest ones tried as they stand

using StepKey = std::vector<long long>;
using StepMemory = std::unordered_map<StepKey, std::vector<RememberedStep>, NumbersHash>;

// The placement of the step (a, a + 1), with the nucleotide before where
// the link before it is held; none where a base has no frame or stands too
// far out.
std::optional<StepKey> step_key(const Chain& chain, int a, bool with_previous);

// The variables of the step's two nucleotides, one after the other.
std::array<double, 2 * kVars> joined(const Vars& first, const Vars& second);

// Remembers the step (a, a + 1) under `key` as the first sweep left it, if
// it closed. `w`: its two-nucleotide window, clash lists prepared (those
// prepared before the step was solved hold the same, if the solve moved
// only the step's two nucleotides).
void remember_step(const Chain& chain, StepMemory& memory, const std::optional<StepKey>& key, int a,
                   const Window& w);

// Closes the step (a, a + 1) with a remembered conformation, if one of the
// nearest closes the step as it stands. Returns the nearest remembered step,
// if any, and whether a remembered step was taken.
// `w`: the step's window, its clash lists prepared.
std::pair<const RememberedStep*, bool> reuse_step(Chain& chain, const StepMemory& memory,
                                                  const std::optional<StepKey>& key, int a, const Window& w);

}  // namespace strandor::model::backbone
