// How much work a step's solve may take, counted in evaluations of the
// closure residuals: a step that will not close stops taking new starts once
// its share is spent, so no input costs more than its share a step.
#pragma once

#include <algorithm>

#include <Eigen/Core>

namespace strandor::model::backbone {

// A regular step closes well inside its share and a non-canonical one
// inside it too (docs/backbone.md has the counts); without a share, a step
// that cannot close would try every start in three windows. Steps whose C1'
// atoms stand closer or farther apart than real steps do (below 3.8 or
// beyond 8 A) get a smaller share: they rarely close, and crowded bases make
// every evaluation dear. A fuzz build (whose sanitizers and coverage make
// every evaluation many times dearer) gives each step a fortieth of these,
// so that a run of hard steps fits in the fuzzer's time limit; every stage
// is still reached.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr long kBudgetShare = 40;
#else
constexpr long kBudgetShare = 1;
#endif
constexpr long kStepBudget = 20000 / kBudgetShare;
constexpr long kUnlikelyStepBudget = 1500 / kBudgetShare;
// The stages with evaluations of their own: the solve held to the limits
// (each of its two tries), and settling the chain about a step left open.
constexpr long kHeldBudget = 2000 / kBudgetShare;
constexpr long kSettleBudget = 4000 / kBudgetShare;
// A step its share leaves open is solved again with more restarts and a
// larger share, from a store the whole chain draws on: a few hard steps in
// a real helix close, and a chain of steps that cannot close costs at most
// the store more.
constexpr long kHardStepBudget = 50000 / kBudgetShare;
constexpr long kHardChainBudget = 100000 / kBudgetShare;

// The share of the step (c1, c1_next).
inline long step_budget(const Eigen::Vector3d& c1, const Eigen::Vector3d& c1_next) {
  const double d = (c1_next - c1).norm();
  return d < 3.8 || d > 8.0 ? kUnlikelyStepBudget : kStepBudget;
}

// A share of evaluations, from the count they are made on (the chain's) as
// it stands when the share is given. The windows of one step draw on one
// budget, one after the other.
class Budget {
 public:
  Budget(const long& evaluations, long share) : evaluations_(&evaluations), end_(evaluations + share) {}
  bool spent() const { return *evaluations_ >= end_; }
  // The evaluations left (none once spent).
  long left() const { return std::max<long>(end_ - *evaluations_, 0); }
  // At least `share` more from here: a stage with evaluations of its own.
  void at_least(long share) { end_ = std::max(end_, *evaluations_ + share); }

 private:
  const long* evaluations_;
  long end_;
};

}  // namespace strandor::model::backbone
