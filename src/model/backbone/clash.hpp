// The distances two non-bonded heavy atoms (more than three bonds apart)
// are judged by: the limit a closed window keeps, and the margins the
// solver's clash terms keep beyond it.
#pragma once

#include "model/backbone.hpp"

namespace strandor::model::backbone {

// The closest a closed window lets two non-bonded heavy atoms come; a
// contact is looked for only under it (every test of one is against it).
constexpr double kClashLimit = LinkLimits{}.clash, kClashLimitSquared = kClashLimit * kClashLimit;
// The clash terms of the solve draw every pair out to kClashTarget, with
// the width of their residuals; held to the limits (the last tries of a
// window still open) they draw pairs only out to kClashHeld.
constexpr double kClashTarget = 2.95, kClashWidth = 0.02;
constexpr double kClashHeld = 2.7;
// A bound a little above kClashTarget squared: beyond it a pair cannot be within kClashTarget.
constexpr double kClashTargetSquared = kClashTarget * kClashTarget * (1 + 1e-9);

}  // namespace strandor::model::backbone
