// A nucleotide built again after one variable changed (the Jacobian's
// columns build only what the variable moves) must hold the same numbers,
// bit for bit, as a whole build: the model is the same whichever way a
// column is worked out.
#include "model/backbone/nucleotide.hpp"

#include <gtest/gtest.h>

#include <string>

#include "geometry/constants.hpp"
#include "model/backbone/families.hpp"

namespace strandor::model::backbone {
namespace {

using Eigen::Vector3d;

// A purine's glycosidic N9, its C4 and C1', as a base places them.
Base purine() {
  Base base;
  base.usable = true;
  base.purine = true;
  base.c1 = Vector3d(2.48, 4.32, 1.05);
  base.n = Vector3d(1.27, 3.55, 0.74);
  base.cx = Vector3d(0.06, 4.10, 0.39);
  base.heavy = {base.n, base.cx};
  return base;
}

TEST(BackboneRebuild, EachVariableRebuildsWhatAWholeBuildGives) {
  const Base base = purine();
  const char* names[kVars] = {"chi", "phase", "amplitude", "gamma", "beta", "C2' ring angle", "C3' ring angle"};
  // A start off every family centre, the ring bent, and a change of each
  // variable large enough to move every atom it reaches.
  const Vars q0{-118 * kRadPerDegD, 141 * kRadPerDegD, 37 * kRadPerDegD, 61 * kRadPerDegD,
                -171 * kRadPerDegD, 1.3 * kRadPerDegD, -0.9 * kRadPerDegD};
  for (Kind kind : {Kind::kDna, Kind::kRna})
    for (int v = 0; v < kVars; ++v) {
      Heavy h;
      build_nucleotide(base, q0.data(), kind, h);
      const Heavy before = h;
      Vars q = q0;
      q[v] += 7 * kRadPerDegD;
      rebuild_nucleotide(base, q.data(), kind, h, v);
      Heavy whole;
      build_nucleotide(base, q.data(), kind, whole);
      bool moved = false;
      for (int slot = 0; slot < kSlots; ++slot) {
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(h[slot][c], whole[slot][c])
              << names[v] << (kind == Kind::kRna ? " (RNA) " : " (DNA) ") << kSlotName[slot] << " coordinate " << c;
        moved = moved || h[slot] != before[slot];
      }
      EXPECT_TRUE(moved) << names[v];
    }
}

}  // namespace
}  // namespace strandor::model::backbone
