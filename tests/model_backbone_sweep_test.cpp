// The sweep: strand II, built beside strand I against strand I's bases, is
// kept only if strand I's finished backbone could not have changed it,
// which holds only if every look at the obstacles from a moving atom is
// recorded. The two ways to look at them (the contact test's search and a
// clash term's partners) record the atom's position; a new atom of strand I
// within reach of a recorded position abandons strand II.
#include "model/backbone/surroundings.hpp"
#include "model/backbone/sweep.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace strandor::model::backbone {
namespace {

using Eigen::Vector3d;

bool holds(const Box& box, const Vector3d& p) { return !box.empty() && box.squared_distance(p) == 0.0; }

std::vector<Base> two_bases(const Vector3d& second_c1) {
  std::vector<Base> bases(2);
  bases[0].c1 = Vector3d::Zero();
  bases[0].heavy = {Vector3d(-1.4, 0.0, 0.0)};
  bases[1].c1 = second_c1;
  return bases;
}

TEST(BackboneSweep, TheObstaclesAreSeenOnlyWithTheAtomRecorded) {
  const std::vector<Vector3d> obstacles{Vector3d(3.0, 0.0, 0.0), Vector3d(100.0, 0.0, 0.0),
                                        Vector3d(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0)};
  // Residue 1's C1' stands too far out to count obstacles.
  const std::vector<Base> bases = two_bases(Vector3d(1e10, 0.0, 0.0));
  SweptBoxes boxes(2);
  Surroundings surroundings(bases, obstacles, Sweep(&boxes, nullptr));

  // The contact test's search from C2' of residue 0.
  const Vector3d p(1.5, 0.5, 0.0);
  std::vector<int> seen;
  surroundings.near({0, kC2}, p, [&](const ContactIndex::Item& q) {
    if (q.residue < 0) seen.push_back(q.atom);
  });
  EXPECT_EQ(seen, std::vector<int>{0}) << "the near obstacle, not the far one or the one that does not count";
  EXPECT_TRUE(holds(boxes[0][kC2], p));
  EXPECT_TRUE(boxes[0][kC3].empty());

  // A residue whose C1' does not count sees no obstacle and records nothing.
  seen.clear();
  surroundings.near({1, kC2}, Vector3d(1e10 + 1.0, 0.0, 0.0), [&](const ContactIndex::Item& q) {
    if (q.residue < 0) seen.push_back(q.atom);
  });
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(boxes[1][kC2].empty());

  // A clash term's partners of C2' of residue 0 (no fixed chain atoms offered):
  // the obstacle within its reach, handed out with the position recorded.
  const std::vector<MovingAtom> moving{{0, kC2}};
  const ClashPartners partners = surroundings.clash_partners(0, std::vector<std::vector<Surroundings::Candidate>>(1), moving, {}, {0, 0}, 0);
  const Vector3d q(2.0, -0.5, 0.25);
  const auto points = partners.seen_from(0, moving[0], q);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], obstacles[0]);
  EXPECT_TRUE(holds(boxes[0][kC2], q));
  EXPECT_TRUE(holds(boxes[0][kC2], p));
}

// Strand II swept C2' of residue 0 over (0, 0, 0) .. (1, 0, 0) before strand
// I was finished (built against one atom at (10, 0, 0)), and then stands at
// each of `then` in turn.
TEST(BackboneSweep, StrandIIIsAbandonedWhereANewAtomComesWithinReach) {
  struct Case {
    std::string name;
    std::vector<Vector3d> after;  // strand I's atoms, finished
    std::vector<Vector3d> then;
    bool abandoned;
  };
  const Vector3d old_atom(10.0, 0.0, 0.0), away(1.0, 1.0, 0.0);
  const std::vector<Case> cases{
      {"nothing new", {old_atom}, {away, away}, false},
      {"a new atom far away", {old_atom, Vector3d(50.0, 0.0, 0.0)}, {away, away}, false},
      {"a new atom by what was swept", {old_atom, Vector3d(3.9, 0.0, 0.0)}, {away}, true},
      {"a new atom by where it stands later", {old_atom, Vector3d(-7.0, 0.0, 0.0)}, {away, Vector3d(-5.0, 0.0, 0.0)},
       true},
      {"an old atom moved", {Vector3d(10.5, 0.0, 0.0)}, {away}, true},
  };
  for (const Case& c : cases) {
    SweptBoxes boxes(1);
    Watch watch;
    const Sweep sweep(&boxes, &watch);
    sweep.record(0, kC2, Vector3d::Zero());
    sweep.record(0, kC2, Vector3d(1.0, 0.0, 0.0));
    const FinishedFirst finished = finished_first({old_atom}, c.after);
    watch.finished.store(&finished);
    bool abandoned = false;
    try {
      for (const Vector3d& p : c.then) sweep.record(0, kC2, p);
    } catch (const Abandoned&) {
      abandoned = true;
    }
    EXPECT_EQ(abandoned, c.abandoned) << c.name;
    EXPECT_TRUE(watch.checked) << c.name;
  }
}

}  // namespace
}  // namespace strandor::model::backbone
