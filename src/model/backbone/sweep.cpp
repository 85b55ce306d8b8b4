/*
 * Compares the obstacles a chain was built against with a later list, and tests the new points
 * against positions its moving atoms took. finished_first matches the lists and indexes the
 * additions, which both near_new overloads search. Sweep::extend grows the boxes, then throws
 * Abandoned once a finished result rules the build out.
 */
#include "model/backbone/sweep.hpp"

#include <utility>

namespace strandor::model::backbone {

FinishedFirst finished_first(const std::vector<Vector3d>& before, const std::vector<Vector3d>& after) {
  FinishedFirst f;
  std::vector<NewObstacleIndex::Item> added;
  added.reserve(after.size());
  size_t j = 0;
  auto skip_uncounted = [&] {
    while (j < before.size() && !counts_as_obstacle(before[j])) ++j;
  };
  // One pass keeps order: before A, B and after A, X, B adds only X, but after B, A leaves B
  // unmatched, so same_points is false.
  for (const Vector3d& q : after) {
    if (!counts_as_obstacle(q)) continue;
    skip_uncounted();
    if (j < before.size() && q == before[j])
      ++j;
    else
      added.push_back({q, -1, static_cast<int>(added.size())});
  }
  skip_uncounted();
  f.same_points = j == before.size();
  f.added.build(std::move(added));
  return f;
}

bool near_new(const FinishedFirst& f, const Vector3d& p) {
  bool near = false;
  f.added.near(p, [&](const NewObstacleIndex::Item& q) {
    near = near || (q.xyz - p).squaredNorm() < kNewObstacleReach * kNewObstacleReach;
  });
  return near;
}

bool near_new(const FinishedFirst& f, const SweptBoxes& swept) {
  if (f.added.items.empty()) return false;
  const double reach2 = kNewObstacleReach * kNewObstacleReach;
  // Per residue the box about all its atoms' boxes first: most points near
  // none of a residue are found so at once.
  for (const auto& boxes : swept) {
    Box all;
    for (const Box& box : boxes)
      if (!box.empty()) {
        all.extend(box.low);
        all.extend(box.high);
      }
    if (all.empty()) continue;
    bool near = false;
    // This sphere encloses the box widened by the reach, so the search misses no point that could
    // pass the exact tests.
    f.added.within(0.5 * (all.low + all.high), 0.5 * (all.high - all.low).norm() + kNewObstacleReach,
                   [&](const NewObstacleIndex::Item& q) {
                     if (near || !(all.squared_distance(q.xyz) < reach2)) return;
                     for (const Box& box : boxes) near = near || box.squared_distance(q.xyz) < reach2;
                   });
    if (near) return true;
  }
  return false;
}

void Sweep::extend(int residue, int slot, const Vector3d& p) const {
  (*boxes_)[residue][slot].extend(p);
  if (!watch_) return;
  const FinishedFirst* f = watch_->finished.load(std::memory_order_acquire);
  if (!f) return;
  // The first look tests all boxes, p's included since it was added above; afterwards only p can
  // bring something new.
  if (!watch_->checked) {
    watch_->checked = true;
    if (!f->same_points || near_new(*f, *boxes_)) throw Abandoned{};
  } else if (near_new(*f, p)) {
    throw Abandoned{};
  }
}

}  // namespace strandor::model::backbone
