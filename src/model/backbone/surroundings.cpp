/*
 * Finds, for each moving atom, the fixed points it could clash with. The constructor indexes the
 * base atoms and obstacles once; obstacles_near looks up a residue's obstacles on first request
 * and caches them; clash_partners adds these to the caller's candidates and filters the result
 * atom by atom. The obstacles are held by pointer and cached by index, so their vector must
 * outlive this object and stay unchanged.
 */
#include "model/backbone/surroundings.hpp"

#include <algorithm>
#include <utility>

namespace strandor::model::backbone {

Surroundings::Surroundings(const std::vector<Base>& bases, const std::vector<Vector3d>& obstacles, Sweep sweep)
    : obstacles_(&obstacles), sweep_(sweep) {
  c1_.reserve(bases.size());
  for (const Base& b : bases) c1_.push_back(b.c1);
  std::vector<ContactIndex::Item> all;
  std::size_t count = obstacles.size();
  for (const Base& b : bases) count += 1 + b.heavy.size();
  all.reserve(count);
  for (int r = 0; r < static_cast<int>(bases.size()); ++r) {
    // C1' is tagged with atom -1, other base atoms with their index k; obstacles below carry
    // residue -1, which is how obstacles_near tells them apart.
    all.push_back({bases[r].c1, r, -1});
    for (int k = 0; k < static_cast<int>(bases[r].heavy.size()); ++k) all.push_back({bases[r].heavy[k], r, k});
  }
  for (int i = 0; i < static_cast<int>(obstacles.size()); ++i)
    if (counts_as_obstacle(obstacles[i])) all.push_back({obstacles[i], -1, i});
  fixed_points_.build(std::move(all));
}

const std::vector<int>& Surroundings::obstacles_near(int r) {
  if (near_found_.empty()) {
    near_of_.assign(c1_.size(), {});
    near_found_.assign(c1_.size(), false);
  }
  if (near_found_[r]) return near_of_[r];
  // Set before the search, so a C1' that fails the test below is cached with an empty list too.
  near_found_[r] = true;
  std::vector<int>& near = near_of_[r];
  const Vector3d& c = c1_[r];
  if (!counts_as_obstacle(c)) return near;
  fixed_points_.within(c, kReach, [&](const ContactIndex::Item& q) {
    if (q.residue < 0 && (q.xyz - c).squaredNorm() <= kReach * kReach) near.push_back(q.atom);
  });
  // Index order, whatever order the search visits the points in.
  std::sort(near.begin(), near.end());
  return near;
}

// Candidates hold one list per residue from `first` on, and every moving atom's residue must fall
// in that range. bonded_begin needs one entry more than there are moving atoms.
ClashPartners Surroundings::clash_partners(int first, std::vector<std::vector<Candidate>> candidates,
                                           std::span<const MovingAtom> moving, const std::vector<int>& bonded,
                                           const std::vector<int>& bonded_begin, int unbonded) {
  for (int r = first; r < first + static_cast<int>(candidates.size()); ++r) {
    const Vector3d& c1 = c1_[r];
    auto& list = candidates[r - first];
    for (int o : obstacles_near(r)) {
      const Vector3d& q = (*obstacles_)[o];
      const double d2 = (q - c1).squaredNorm();
      if (!(d2 > kReach * kReach)) list.push_back({q, d2, unbonded});
    }
  }
  ClashPartners partners;
  partners.sweep_ = sweep_;
  std::vector<Vector3d>& fixed = partners.points_;
  std::vector<int>& fixed_begin = partners.begin_;
  size_t most_fixed = 0;
  for (const auto& list : candidates) most_fixed = std::max(most_fixed, list.size());
  fixed.reserve(moving.size() * most_fixed);
  // Obstacles carry the id `unbonded`, whose flag stays 0 as long as the bonded ids are all below
  // it, so none is left out as bonded.
  std::vector<char> is_bonded(unbonded + 1, 0);
  for (size_t m = 0; m < moving.size(); ++m) {
    for (int k = bonded_begin[m]; k < bonded_begin[m + 1]; ++k) is_bonded[bonded[k]] = 1;
    // A fixed point farther from the moving atom's C1' than the atom can
    // reach plus the clash distance never counts: it is left out.
    const double reach = kSlotReach[moving[m].slot] + kClashTarget + 1e-6;
    const double reach2 = reach * reach;
    // Without branches: most candidates are kept or dropped at random.
    const std::vector<Candidate>& list = candidates[moving[m].residue - first];
    size_t end = fixed.size();
    fixed.resize(end + list.size());
    for (const Candidate& c : list) {
      fixed[end] = c.xyz;
      // Each candidate is written at `end`, which advances only if it is kept, so the next
      // overwrites a dropped one: with the middle of three dropped, `end` goes 0, 1, 1, 2. The
      // negated test keeps a candidate whose distance is NaN.
      end += !(c.d2 > reach2) & (is_bonded[c.atom] == 0);
    }
    fixed.resize(end);
    // The end of this atom's run is where the next one's starts.
    fixed_begin.push_back(static_cast<int>(fixed.size()));
    // Clears just the flags set for this atom, so the array is ready for the next without a full
    // reset.
    for (int k = bonded_begin[m]; k < bonded_begin[m + 1]; ++k) is_bonded[bonded[k]] = 0;
  }
  return partners;
}

}  // namespace strandor::model::backbone
