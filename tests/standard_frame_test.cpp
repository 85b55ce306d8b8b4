// The standard reference frame's arithmetic: the base fit, the parameters of
// one frame relative to another and their inverse (round trips, the
// singular cases, the seam of the inverse), the Z-form reading, and the
// residue names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "standard/analysis.hpp"
#include "standard/errors.hpp"
#include "standard/rebuild.hpp"

namespace {

using namespace strandor::standard;
using strandor::kRadPerDegD;

double largest_difference(const Six& a, const Six& b) {
  double worst = 0;
  for (int k = 0; k < 6; ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
  return worst;
}

// The angle (degrees) of the rotation from one orientation to another.
double rotation_angle(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  return Eigen::AngleAxisd(a.transpose() * b).angle() * kDegPerRadD;
}

Frame random_frame(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  Frame f;
  f.r = rotation(Eigen::Vector3d(u(rng), u(rng), u(rng)), 180 * u(rng));
  f.o = Eigen::Vector3d(u(rng), u(rng), u(rng)) * 20;
  return f;
}

// Steps of every size of bend: none, below the hinge's resolution, small,
// large, near the antiparallel limit.
Six random_step(std::mt19937& rng, double bend) {
  std::uniform_real_distribution<double> u(-1, 1);
  const double direction = 180 * u(rng);
  return {3 * u(rng), 3 * u(rng), 2 + 2 * u(rng), bend * std::sin(direction * kRadPerDegD),
          bend * std::cos(direction * kRadPerDegD), 179 * u(rng)};
}

// ---------------------------------------------------------------------------
// The inverse and the analysis against each other.

TEST(StandardParameters, StepsComeBackFromTheFramesTheyBuild) {
  std::mt19937 rng(11);
  const double bends[] = {0, 1e-4, 0.01, 1, 10, 45, 90, 135, 170, 179.9};
  double worst = 0, worst_middle = 0;
  for (double bend : bends)
    for (int k = 0; k < 30; ++k) {
      const Six p = random_step(rng, bend);
      const Frame first = random_frame(rng);
      const Placement placed = place(p);
      const Relation back = relate(first, compose(first, placed.second));
      worst = std::max(worst, largest_difference(back.p, p));
      const Frame middle = compose(first, placed.middle);
      worst_middle = std::max({worst_middle, (back.middle.r - middle.r).norm(), (back.middle.o - middle.o).norm()});
      // The other way round: all six negated, the same middle frame.
      const Relation reverse = relate(compose(first, placed.second), first);
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(reverse.p[i], -p[i], 1e-9) << "bend " << bend;
      EXPECT_LT((reverse.middle.r - middle.r).norm(), 1e-9);
    }
  EXPECT_LT(worst, 1e-9);
  EXPECT_LT(worst_middle, 1e-9);
  std::printf("steps: parameters back to %.1e, middle frames to %.1e\n", worst, worst_middle);
}

// A step's other writing, twist 360 degrees on or back with shift, slide,
// tilt and roll negated, places the same second frame; it is taken until the
// twist lies within 180 of the one asked for.
TEST(StandardParameters, AStepWrittenWithItsTwistNearAnotherPlacesTheSameFrame) {
  std::mt19937 rng(12);
  for (double bend : {0.0, 1.0, 30.0, 170.0})
    for (double near : {-540.0, -200.0, 0.0, 31.0, 179.0, 400.0})
      for (int k = 0; k < 10; ++k) {
        const Six p = random_step(rng, bend);
        const Six q = with_twist_near(p, near);
        EXPECT_GT(q[5], near - 180.0);
        EXPECT_LE(q[5], near + 180.0);
        EXPECT_NEAR(std::remainder(q[5] - p[5], 360.0), 0.0, 1e-9);
        EXPECT_EQ(q[2], p[2]);
        const int sign = std::lround((q[5] - p[5]) / 360.0) % 2 == 0 ? 1 : -1;
        for (int i : {0, 1, 3, 4}) EXPECT_EQ(q[i], sign * p[i]);
        const Frame a = place(p).second, b = place(q).second;
        EXPECT_LT((a.r - b.r).norm(), 1e-12) << "bend " << bend << ", near " << near;
        EXPECT_LT((a.o - b.o).norm(), 1e-12) << "bend " << bend << ", near " << near;
      }
  const Six step{0.5, -1.4, 3.3, 2.0, 8.0, -175.0};
  EXPECT_EQ(with_twist_near(step, 31.0), (Six{-0.5, 1.4, 3.3, -2.0, -8.0, 185.0}));
  EXPECT_EQ(with_twist_near(step, -100.0), step);
}

TEST(StandardParameters, PairsComeBackWithTheirSignFromTheBasesTheyPlace) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(-1, 1);
  double worst = 0;
  for (double bend : {0.0, 1e-3, 20.0, 60.0, 89.0})
    for (int k = 0; k < 40; ++k) {
      Six p = random_step(rng, bend);
      p[5] = 180 * u(rng);  // opening up to +-180 (reverse Watson-Crick, tHH)
      const bool same_way = k % 2 == 1;
      const Frame pair = random_frame(rng);
      const PairBases bases = place_pair(p, same_way);
      const PairRelation back = relate_pair(compose(pair, bases.base1), compose(pair, bases.base2));
      EXPECT_EQ(back.same_way, same_way);
      worst = std::max({worst, largest_difference(back.p, p), (back.frame.r - pair.r).norm(), (back.frame.o - pair.o).norm()});
    }
  EXPECT_LT(worst, 1e-9);
  std::printf("pairs: parameters and pair frames back to %.1e\n", worst);
}

TEST(StandardParameters, HelicalParametersComeBackFromTheFramesTheyBuild) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> u(-1, 1);
  double worst = 0;
  for (int k = 0; k < 200; ++k) {
    // A helical twist of at least 1 degree: below 0.05 the axis point is
    // taken halfway and the displacements are no longer those built.
    const double twist = (1 + 178 * std::abs(u(rng))) * (k % 2 ? 1 : -1);
    const Six h = {5 * u(rng), 5 * u(rng), 3 + 2 * u(rng), 60 * u(rng), 60 * u(rng), twist};
    const Frame first = random_frame(rng);
    const Placement placed = place_helical(h);
    const Relation back = relate_helical(first, compose(first, placed.second));
    worst = std::max(worst, largest_difference(back.p, h));
  }
  EXPECT_LT(worst, 1e-9);
  std::printf("helical: parameters back to %.1e\n", worst);
}

// Frames that do not turn have no helix axis: it is taken along the global
// z, and with no helical twist the axis point halfway along the in-plane
// displacement.
TEST(StandardParameters, HelicalParametersOfFramesThatDoNotTurn) {
  Frame second;
  second.o = Eigen::Vector3d(1, 2, 3.4);
  const Relation h = relate_helical(Frame{}, second);
  EXPECT_LT(largest_difference(h.p, {-0.5, -1, 3.4, 0, 0, 0}), 1e-12);
  EXPECT_LT((h.middle.o - Eigen::Vector3d(0.5, 1, 1.7)).norm(), 1e-12);
  // A twist below 0.05 degrees takes the same halfway point.
  second.r = rotation_z(0.04);
  const Relation small = relate_helical(Frame{}, second);
  EXPECT_NEAR(small.p[helical_index::kTwist], 0.04, 1e-9);
  EXPECT_NEAR(small.p[helical_index::kXDisplacement], -0.5, 1e-3);
  EXPECT_NEAR(small.p[helical_index::kYDisplacement], -1, 1e-3);
}

// Whole files both ways through atoms: random rows ('+' among them, a
// non-zero first step) rebuilt, the standard bases placed and fitted again,
// analysed: the same rows.
TEST(StandardParameters, ParameterFilesComeBackThroughRefittedAtoms) {
  std::mt19937 rng(14);
  std::uniform_real_distribution<double> u(-1, 1);
  const char letters[] = "ACGTUIPacg";
  for (ParameterKind kind : {ParameterKind::kStep, ParameterKind::kHelical}) {
    double worst = 0;
    for (int set = 0; set < 20; ++set) {
      ParameterTable table;
      table.kind = kind;
      for (int i = 0; i < 6; ++i) {
        ParameterRow row;
        row.base1 = letters[rng() % 10];
        row.base2 = letters[rng() % 10];
        row.same_way = rng() % 3 == 0;
        row.pair = {2 * u(rng), 2 * u(rng), u(rng), 40 * u(rng), 40 * u(rng), 170 * u(rng)};
        row.step = kind == ParameterKind::kStep ? random_step(rng, 40 * std::abs(u(rng)))
                                                : Six{3 * u(rng), 3 * u(rng), 3 + u(rng), 30 * u(rng), 30 * u(rng), 30 + 10 * u(rng)};
        if (kind == ParameterKind::kStep) row.step[5] = 20 + 30 * std::abs(u(rng));
        table.rows.push_back(row);
      }
      const Rebuilt rebuilt = rebuild(table);
      ASSERT_FALSE(rebuilt.z_form);
      std::vector<std::pair<BaseFit, BaseFit>> fitted;
      for (std::size_t i = 0; i < table.rows.size(); ++i) {
        BaseFit fits[2];
        for (int b = 0; b < 2; ++b) {
          const char letter = b == 0 ? table.rows[i].base1 : table.rows[i].base2;
          Residue residue{"X", "", {}};
          for (const PlacedAtom& a : place_standard_base(letter, b == 0 ? rebuilt.pairs[i].base1 : rebuilt.pairs[i].base2))
            residue.atoms.push_back({std::string(a.name), ' ', a.xyz});
          fits[b] = fit_base(residue, letter);
        }
        fitted.emplace_back(fits[0], fits[1]);
      }
      const ParameterTable back = analyse(fitted, {}).table(kind);
      for (std::size_t i = 0; i < table.rows.size(); ++i) {
        EXPECT_EQ(back.rows[i].name(), table.rows[i].name());
        worst = std::max(worst, largest_difference(back.rows[i].pair, table.rows[i].pair));
        if (i > 0) worst = std::max(worst, largest_difference(back.rows[i].step, table.rows[i].step));
      }
    }
    EXPECT_LT(worst, 1e-9) << (kind == ParameterKind::kStep ? "steps" : "helical");
    std::printf("%s files through refitted atoms: back to %.1e\n", kind == ParameterKind::kStep ? "step" : "helical", worst);
  }
}

// The bases are placed for Z-form by the steps' twists, rows 2 on; row 1's
// step only sets pair 1 down, whatever its twist.
TEST(StandardParameters, ZFormGuessCountsTheStepsNotPairOnesPlacement) {
  ParameterTable table;
  for (int i = 0; i < 3; ++i) {
    ParameterRow row;
    row.step = {0, 0, 3.4, 0, 0, i == 0 ? -120.0 : 36.0};
    table.rows.push_back(row);
  }
  EXPECT_FALSE(rebuild(table).z_form);
  table.rows[0].step[step_index::kTwist] = 120.0;
  table.rows[2].step[step_index::kTwist] = -37.0;
  EXPECT_TRUE(rebuild(table).z_form);
}

// A left-handed duplex (negative twist): rebuilt with every base turned as
// a Z-form structure's is read, it is recognised as Z-form and gives back
// its parameters; not recognised, or built the other way, it does not.
TEST(StandardParameters, ZFormDuplexIsRecognisedAndReadBack) {
  ParameterTable table;
  const char* sequence = "CGCGCGCG";
  for (int i = 0; i < 8; ++i) {
    const char b = sequence[i];
    ParameterRow row;
    row.base1 = b;
    row.base2 = b == 'C' ? 'G' : 'C';
    row.pair = {0.1, -0.1, 0.2, 3.0 * (i % 2 ? 1 : -1), -5.0, 2.0};
    if (i > 0) row.step = {0.2 * (i % 2 ? 1 : -1), i % 2 ? -5.0 : 1.0, 3.7, 1.0, -2.0, i % 2 ? -10.0 : -50.0};
    table.rows.push_back(row);
  }
  auto analysed = [&](ZFormBases z, bool test, bool z_adjust = true) {
    const Rebuilt rebuilt = rebuild(table, z);
    std::vector<std::pair<BaseFit, BaseFit>> fitted;
    for (const RebuiltPair& p : rebuilt.pairs) {
      BaseFit a, b;
      a.frame = p.base1;
      b.frame = p.base2;
      a.letter = b.letter = 'G';
      fitted.emplace_back(a, b);
    }
    AnalysisOptions options;
    options.z_form_test = test;
    options.z_adjust = z_adjust;
    return analyse(fitted, {}, options);
  };
  const Analysis z = analysed(ZFormBases::kByTwist, true);
  EXPECT_TRUE(z.z_form);
  double worst = 0;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    worst = std::max(worst, largest_difference(z.pairs[i].p, table.rows[i].pair));
    if (i > 0) worst = std::max(worst, largest_difference(z.steps[i - 1].step.p, table.rows[i].step));
  }
  EXPECT_LT(worst, 1e-9);
  // Without the test the turned bases give other pairs (shear, stagger and
  // buckle change sign); the Z-step rule still reads the steps as built.
  const Analysis untested = analysed(ZFormBases::kByTwist, false);
  EXPECT_FALSE(untested.z_form);
  EXPECT_NEAR(untested.pairs[0].p[pair_index::kStagger], -table.rows[0].pair[pair_index::kStagger], 1e-9);
  EXPECT_NEAR(untested.pairs[0].p[pair_index::kBuckle], -table.rows[0].pair[pair_index::kBuckle], 1e-9);
  EXPECT_LT(largest_difference(untested.steps[2].step.p, table.rows[3].step), 1e-9);
  // Without the step rule either, the steps are read from frames turned
  // about their y axes: shift, rise, tilt and twist change sign, slide and
  // roll stay.
  const Analysis neither = analysed(ZFormBases::kByTwist, false, false);
  EXPECT_NEAR(neither.steps[2].step.p[step_index::kShift], -table.rows[3].step[step_index::kShift], 1e-9);
  EXPECT_NEAR(neither.steps[2].step.p[step_index::kRise], -table.rows[3].step[step_index::kRise], 1e-9);
  EXPECT_NEAR(neither.steps[2].step.p[step_index::kTilt], -table.rows[3].step[step_index::kTilt], 1e-9);
  EXPECT_NEAR(neither.steps[2].step.p[step_index::kTwist], -table.rows[3].step[step_index::kTwist], 1e-9);
  EXPECT_NEAR(neither.steps[2].step.p[step_index::kRoll], table.rows[3].step[step_index::kRoll], 1e-9);
  // Bases not turned: no Z-form, the parameters as built.
  const Analysis plain = analysed(ZFormBases::kNever, true);
  EXPECT_FALSE(plain.z_form);
  EXPECT_LT(largest_difference(plain.steps[3].step.p, table.rows[4].step), 1e-9);
  // A helix break on one pair leaves it out: the count still matches.
  std::vector<bool> breaks(8, false);
  breaks[3] = true;
  const Rebuilt rebuilt = rebuild(table);
  std::vector<std::pair<BaseFit, BaseFit>> fitted;
  for (const RebuiltPair& p : rebuilt.pairs) {
    BaseFit a, b;
    a.frame = p.base1;
    b.frame = p.base2;
    fitted.emplace_back(a, b);
  }
  EXPECT_TRUE(analyse(fitted, breaks).z_form);
  // One pair not Watson-Crick-like ('+'): not Z-form.
  fitted[5].second.frame = turned_over(fitted[5].second.frame);
  EXPECT_FALSE(analyse(fitted, {}).z_form);
}

// ---------------------------------------------------------------------------
// Singular and near-singular cases.

TEST(StandardParameters, AntiparallelNormalsGiveTheTrueBendAndNoTwist) {
  // Gamma = 180 exactly: the frames fix the hinge, not the twist.
  const Six p = {0.3, -0.4, 3.3, 90, std::sqrt(180.0 * 180.0 - 90.0 * 90.0), 36};
  const Relation back = relate(Frame{}, place(p).second);
  const Six expected = {0.815, 0.491, 3.199, 90, 155.885, 0};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(back.p[k], expected[k], 5e-4) << k;
  // A pure roll of 180 (the hinge along y): the in-plane axes still give it.
  // The frames are Ry(180) whatever the twist, and the displacement is
  // read in the middle frame Ry(90): (0.3, -0.4, 3.3) turned by -18 about x.
  const Relation roll = relate(Frame{}, place({0.3, -0.4, 3.3, 0, 180, 36}).second);
  const double c = std::cos(18 * kRadPerDegD), s = std::sin(18 * kRadPerDegD);
  EXPECT_LT(largest_difference(roll.p, {0.3, -0.4 * c + 3.3 * s, 0.4 * s + 3.3 * c, 0, 180, 0}), 1e-9);
  // Any twist builds the same frames.
  Six other = p;
  other[5] = -100;
  EXPECT_LT((place(other).second.r - place(p).second.r).norm(), 1e-12);
  // Near 180 (the hinge still longer than 1e-7) the parameters come back.
  for (double bend : {179.999, 179.9999, 179.99999}) {
    const Six q = {0.3, -0.4, 3.3, bend * 0.6, bend * 0.8, 36};
    EXPECT_LT(largest_difference(relate(Frame{}, place(q).second).p, q), 1e-12) << bend;
  }
}

TEST(StandardParameters, ParallelNormalsGiveNoBendAndTheTwist) {
  const Six flat = {0.3, -0.4, 3.3, 0, 0, 36};
  const Relation back = relate(Frame{}, place(flat).second);
  EXPECT_EQ(back.p[3], 0.0);
  EXPECT_EQ(back.p[4], 0.0);
  EXPECT_LT(largest_difference(back.p, flat), 1e-12);
  // Below the hinge's resolution (|z1 x z2| < 1e-7) the bend is all roll.
  const Six tiny = {0.3, -0.4, 3.3, 1e-6, 2e-6, 36};
  const Relation t = relate(Frame{}, place(tiny).second);
  EXPECT_EQ(t.p[3], 0.0);
  EXPECT_NEAR(t.p[4], std::hypot(1e-6, 2e-6), 2e-6);
  EXPECT_NEAR(t.p[5], 36, 1e-9);
}

TEST(StandardParameters, PairsBentPast90AreReadWithTheOtherSign) {
  for (bool same_way : {false, true}) {
    const PairBases bases = place_pair({0, 0, 0, 0, 100, 0}, same_way);
    const PairRelation back = relate_pair(bases.base1, bases.base2);
    EXPECT_EQ(back.same_way, !same_way);
    EXPECT_LT(largest_difference(back.p, {0, 0, 0, 80, 0, 180}), 1e-9);
  }
}

// Across propeller 0 (buckle and opening not zero) the inverse has no seam:
// each base turns by half the change of propeller, and re-analysis returns
// every point of the grid.
TEST(StandardParameters, InverseIsContinuousAcrossPropellerZero) {
  const double grid[] = {-30, -10, 0, 10, 30};
  const double propellers[] = {-1, -0.1, 0, 0.1, 1};
  double lowest = 1, highest = 0, worst_back = 0;
  for (double buckle : grid)
    for (double opening : grid) {
      for (int k = 0; k + 1 < 5; ++k) {
        const Six a = {0.5, -0.3, 0.2, buckle, propellers[k], opening};
        const Six b = {0.5, -0.3, 0.2, buckle, propellers[k + 1], opening};
        const PairBases pa = place_pair(a, false), pb = place_pair(b, false);
        const double change = propellers[k + 1] - propellers[k];
        for (const auto& [fa, fb] : {std::pair{pa.base1, pb.base1}, std::pair{pa.base2, pb.base2}}) {
          const double ratio = rotation_angle(fa.r, fb.r) / change;
          lowest = std::min(lowest, ratio);
          highest = std::max(highest, ratio);
        }
      }
      for (double propeller : propellers) {
        const Six p = {0.5, -0.3, 0.2, buckle, propeller, opening};
        const PairBases bases = place_pair(p, false);
        worst_back = std::max(worst_back, largest_difference(relate_pair(bases.base1, bases.base2).p, p));
      }
    }
  EXPECT_GT(lowest, 0.44);
  EXPECT_LT(highest, 0.5 + 1e-9);
  EXPECT_LT(worst_back, 1e-9);
  std::printf("seam: each base turns by %.4f to %.4f of the change of propeller; the grid back to %.1e\n", lowest,
              highest, worst_back);
}

// ---------------------------------------------------------------------------
// The base fit.

Residue placed_residue(const std::string& name, char letter, const Frame& frame) {
  Residue r{name, "A:7", {}};
  for (const PlacedAtom& a : place_standard_base(letter, frame)) r.atoms.push_back({std::string(a.name), ' ', a.xyz});
  return r;
}

Atom* atom_named(Residue& r, const std::string& name) {
  for (Atom& a : r.atoms)
    if (a.name == name) return &a;
  return nullptr;
}

TEST(StandardBaseFit, FindsTheFrameFromTheRingAtomsAlone) {
  std::mt19937 rng(21);
  const ResidueNames names;
  for (const char* name : {"DA", "G", "C", "U", "DT", "I", "PSU"}) {
    const Frame frame = random_frame(rng);
    const char letter = *names.letter(name);
    Residue r = placed_residue(name, letter, frame);
    // Exocyclic atoms and C1' are not fitted: moving them changes nothing.
    for (Atom& a : r.atoms)
      if (a.name == "C1'" || a.name[0] == 'O' || a.name == "N6" || a.name == "N4" || a.name == "N2" || a.name == "C7")
        a.xyz += Eigen::Vector3d(0.5, -0.7, 0.3);
    const BaseFit fit = fit_base(r, names);
    EXPECT_EQ(fit.letter, letter);
    EXPECT_EQ(fit.purine, letter == 'A' || letter == 'G' || letter == 'I') << name;
    EXPECT_EQ(fit.atoms, fit.purine ? 9 : 6) << name;
    EXPECT_LT(fit.rms, 1e-12);
    EXPECT_LT((fit.frame.r - frame.r).norm(), 1e-12) << name;
    EXPECT_LT((fit.frame.o - frame.o).norm(), 1e-12) << name;
  }
}

// Three atoms in a plane (the least a frame is fitted to): a proper
// rotation, never the mirror image the plane allows.
TEST(StandardBaseFit, FitsThreeAtomsWithAProperRotation) {
  std::mt19937 rng(25);
  for (int k = 0; k < 50; ++k) {
    const Frame frame = random_frame(rng);
    Residue r = placed_residue("C", 'C', frame);
    std::erase_if(r.atoms, [](const Atom& a) { return a.name != "N1" && a.name != "C2" && a.name != "C6"; });
    const BaseFit fit = fit_base(r, 'C');
    EXPECT_EQ(fit.atoms, 3);
    EXPECT_NEAR(fit.frame.r.determinant(), 1.0, 1e-12);
    EXPECT_LT((fit.frame.r - frame.r).norm(), 1e-9);
  }
}

// Pseudouridine's table puts its frame where a uracil in the same place has
// its own: the uracil's sites under pseudouridine's names fit to the
// uracil's frame.
TEST(StandardBaseFit, PseudouridineTakesTheFrameOfTheUracilInItsPlace) {
  std::mt19937 rng(22);
  const Frame frame = random_frame(rng);
  const std::map<std::string, std::string> psu_name = {{"N1", "C5"}, {"C2", "C4"}, {"O2", "O4"}, {"N3", "N3"}, {"C4", "C2"},
                                                       {"O4", "O2"}, {"C5", "N1"}, {"C6", "C6"}, {"C1'", "C1'"}};
  Residue r = placed_residue("PSU", 'U', frame);
  for (Atom& a : r.atoms) a.name = psu_name.at(a.name);
  const BaseFit fit = fit_base(r, ResidueNames());
  EXPECT_EQ(fit.letter, 'P');
  EXPECT_LT((fit.frame.r - frame.r).norm(), 1e-12);
  EXPECT_LT((fit.frame.o - frame.o).norm(), 1e-12);
}

TEST(StandardBaseFit, ReadsAtomsAsAStructureFileHoldsThem) {
  std::mt19937 rng(23);
  const Frame frame = random_frame(rng);
  const Residue clean = placed_residue("DG", 'G', frame);
  // Old star names, blanks around names, a second location B first, a
  // second N1 after the first.
  Residue r = clean;
  for (Atom& a : r.atoms) {
    for (char& c : a.name)
      if (c == '\'') c = '*';
    a.name = " " + a.name + " ";
  }
  Atom wrong = *atom_named(r, " C8 ");
  wrong.altloc = 'B';
  wrong.xyz += Eigen::Vector3d(1, 1, 1);
  r.atoms.insert(r.atoms.begin(), wrong);
  Atom second = *atom_named(r, " N1 ");
  second.xyz += Eigen::Vector3d(-1, 0, 2);
  r.atoms.push_back(second);
  const BaseFit fit = fit_base(r, 'G');
  EXPECT_EQ(fit.atoms, 9);
  EXPECT_LT((fit.frame.r - frame.r).norm(), 1e-12);
  EXPECT_EQ(normalised_atom_name(" C1* "), "C1'");
}

TEST(StandardBaseFit, TellsPurineFromPyrimidineByGeometry) {
  std::mt19937 rng(24);
  const Frame frame = random_frame(rng);
  // A guanine without N9 is fitted on its six-membered ring.
  Residue r = placed_residue("G", 'G', frame);
  std::erase_if(r.atoms, [](const Atom& a) { return a.name == "N9"; });
  BaseFit fit = fit_base(r, 'G');
  EXPECT_FALSE(fit.purine);
  EXPECT_EQ(fit.atoms, 6);
  EXPECT_LT((fit.frame.r - frame.r).norm(), 1e-12);
  // An N9 too far from N1 is not a purine's.
  r = placed_residue("G", 'G', frame);
  atom_named(r, "N9")->xyz = frame.apply(Eigen::Vector3d(-2.5, 6.0, 0));
  fit = fit_base(r, 'G');
  EXPECT_FALSE(fit.purine);
  EXPECT_EQ(fit.atoms, 6);
}

TEST(StandardBaseFit, RefusesWhatIsNotABase) {
  const Frame frame;
  struct Case {
    const char* what;
    Residue residue;
    const char* message;
  };
  Residue few = placed_residue("C", 'C', frame);
  std::erase_if(few.atoms, [](const Atom& a) { return a.name != "N1" && a.name != "C2" && a.name != "C4"; });
  Residue stretched = placed_residue("C", 'C', frame);
  atom_named(stretched, "C6")->xyz += Eigen::Vector3d(3, 0, 0);
  const Case cases[] = {
      {"unknown residue", placed_residue("HOH", 'C', frame), "A:7 HOH: the residue name is not one of a base"},
      {"two ring atoms", few, "A:7 C: no base ring"},
      {"ring bond too long", stretched, "A:7 C: no base ring"},
  };
  for (const Case& c : cases) {
    try {
      fit_base(c.residue, ResidueNames());
      ADD_FAILURE() << c.what;
    } catch (const AnalysisError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(StandardResidueNames, ReadStandardModifiedAndAddedNames) {
  ResidueNames names;
  names.add_modified("XYG", 'G');
  names.add_modified("1MP", 'P');
  const std::pair<const char*, char> cases[] = {
      {"A", 'A'},   {"DA", 'A'},  {"ADE", 'A'}, {"RA5", 'A'}, {"DT3", 'T'}, {"THY", 'T'}, {"URI", 'U'},
      {"DI", 'I'},  {"PSU", 'P'}, {"CBV", 'c'}, {"5MU", 'u'}, {"OMG", 'g'}, {"1MA", 'a'}, {"XYG", 'g'},
      {"1MP", 'p'},
  };
  for (const auto& [residue, letter] : cases) EXPECT_EQ(names.letter(residue), letter) << residue;
  EXPECT_FALSE(names.letter("HOH"));
  EXPECT_FALSE(names.letter("da"));
  EXPECT_THROW(names.add_modified("ZZZ", 'X'), AnalysisError);
  // A lower-case letter fits with its parent's table.
  EXPECT_EQ(standard_base('c'), standard_base('C'));
  EXPECT_EQ(standard_base('X'), nullptr);
}

}  // namespace
