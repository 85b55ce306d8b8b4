// The starts of a window's solve and the one record of the best so far that
// every stage offers its results to.
#pragma once

#include <utility>

#include <Eigen/Core>

#include "model/backbone.hpp"
#include "model/backbone/window.hpp"

namespace strandor::model::backbone {

// A start of a window's solve, or where a solve from it ended: the
// variables of the window's nucleotides and the family each is drawn to.
struct Start {
  Eigen::VectorXd x;
  WindowFamilies families{};
};

// The best start of one window's solve so far, ranked by Outcome::score.
class BestSoFar {
 public:
  BestSoFar(Start start, double score) : best_(std::move(start)), score_(score) {}

  // Keeps `s` if it ranks strictly better than the best so far (of equal
  // ranks the earlier stays); whether it did.
  bool offer(const Start& s, const Outcome& o, const LinkLimits& limits) {
    const double score = o.score(limits);
    if (!(score < score_)) return false;
    take(s, score);
    return true;
  }
  // Keeps `s` whatever its rank (a start that closes the window, where the
  // stage takes a closed window over an earlier rank).
  void take(const Start& s, const Outcome& o, const LinkLimits& limits) { take(s, o.score(limits)); }

  const Start& start() const { return best_; }

 private:
  void take(const Start& s, double score) {
    best_ = s;
    score_ = score;
  }
  Start best_;
  double score_;
};

}  // namespace strandor::model::backbone
