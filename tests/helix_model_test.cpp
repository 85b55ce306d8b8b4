// The model path's placement of the pairs: composing each step's screw
// motion once per pair, in double precision, gives what moving the whole
// model at every pair gives in exact arithmetic. The legacy atom table's
// single-precision moves drift from it with the helix's length.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <numbers>
#include <random>

#include "assembly/helix.hpp"
#include "model/helix_model.hpp"

namespace {

using strandor::BaseAtoms;
using strandor::model::Screw;

// A base of three atoms at the given spot of the pair frame.
BaseAtoms base_at(float x, float y, const char* first_name) {
  BaseAtoms b;
  const char* names[] = {first_name, "N1 ", "C2 "};
  for (int j = 0; j < 3; ++j) {
    b.x[static_cast<std::size_t>(j)] = x + 0.7f * static_cast<float>(j);
    b.y[static_cast<std::size_t>(j)] = y - 0.4f * static_cast<float>(j);
    b.z[static_cast<std::size_t>(j)] = 0.1f * static_cast<float>(j);
    b.names[static_cast<std::size_t>(j)] = strandor::FixedText<3>::of(names[j]);
  }
  b.count = 3;
  return b;
}

// The step's motion applied to a point, in the legacy assembly's order of
// turns and shifts, in double precision.
Eigen::Vector3d moved(const Eigen::Vector3d& p, const Screw& s) {
  const double k = std::numbers::pi / 180.0;
  auto turn = [](const Eigen::Vector3d& v, double a, const Eigen::Vector3d& axis) {
    return Eigen::AngleAxisd(a, axis) * v;
  };
  Eigen::Vector3d v = turn(p, s.roll * k, Eigen::Vector3d::UnitY());
  v = turn(v, s.tilt * k, Eigen::Vector3d::UnitX());
  v += Eigen::Vector3d(s.displacement, s.slip, 0);
  v = turn(v, -s.twist * k, Eigen::Vector3d::UnitZ());
  v -= Eigen::Vector3d(s.displacement, s.slip, s.rise);
  v = turn(v, -s.tilt * k, Eigen::Vector3d::UnitX());
  return turn(v, -s.roll * k, Eigen::Vector3d::UnitY());
}

TEST(HelixModel, ComposedStepsPlaceEveryPairAsMovingTheWholeModelDoes) {
  struct Case {
    const char* what;
    int pairs;
    bool uniform;
  };
  for (const Case& c : {Case{"one pair", 1, true}, Case{"uniform, 290 pairs", 290, true},
                        Case{"spread steps, 290 pairs", 290, false}}) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(7);
    std::normal_distribution<double> n;
    strandor::model::HelixModel helix;
    auto table = std::make_unique<strandor::AtomTable>();
    std::vector<Eigen::Vector3d> exact;  // the whole model moved at every pair, double
    for (int i = 1; i <= c.pairs; ++i) {
      const BaseAtoms first = base_at(-4.0f, 1.0f, "C1'"), second = base_at(3.0f, -1.5f, "C1'");
      Screw s{0.4, 2.0, 36.0, -0.3, 0.2, 3.38};
      if (!c.uniform) s = {3 * n(random), 4 * n(random), 34 + 3 * n(random), n(random), 0.5 * n(random), 3.3};
      // The legacy table carries the helical values in its own precisions.
      const strandor::HelicalValues h{s.tilt, s.roll, static_cast<float>(s.twist), static_cast<float>(s.displacement),
                                      static_cast<float>(s.slip), static_cast<float>(s.rise)};
      s = {h.tilt, h.roll, h.twist, h.displacement, h.slip, h.rise};
      helix.add_pair('G', first, 'C', second, s);
      strandor::append_pair(*table, i, 'G', first, 'C', second);
      strandor::move_by_step(*table, h);
      for (const BaseAtoms* b : {&first, &second})
        for (int j = 0; j < b->count; ++j)
          exact.emplace_back(b->x[static_cast<std::size_t>(j)], b->y[static_cast<std::size_t>(j)],
                             b->z[static_cast<std::size_t>(j)]);
      for (Eigen::Vector3d& p : exact) p = moved(p, s);
    }
    const strandor::model::Model model = helix.chains(strandor::model::KindChoice::kAuto);
    // Chain A holds pair i's first base at residue i, chain B pair i's second
    // at residue N + 1 - i; the table holds them in building order.
    double model_far = 0, legacy_far = 0;
    for (int i = 0; i < c.pairs; ++i) {
      const auto& a = model.chains[0].residues[static_cast<std::size_t>(i)];
      const auto& b = model.chains[1].residues[static_cast<std::size_t>(c.pairs - 1 - i)];
      for (int side = 0; side < 2; ++side) {
        const auto& r = side == 0 ? a : b;
        for (int j = 0; j < 3; ++j) {
          const std::size_t k = static_cast<std::size_t>(6 * i + 3 * side + j);
          // The residue's atoms come in dictionary order: C1', then N1, C2.
          model_far = std::max(model_far, (r.atoms[static_cast<std::size_t>(j)].xyz - exact[k]).norm());
          const Eigen::Vector3d legacy(table->x[k], table->y[k], table->z[k]);
          legacy_far = std::max(legacy_far, (legacy - exact[k]).norm());
        }
      }
    }
    EXPECT_LT(model_far, 1e-9);
    if (c.pairs == 290) {
      std::printf("%s: model path %.1e A, legacy table %.4f A from moves in double precision\n", c.what, model_far,
                  legacy_far);
      EXPECT_GT(legacy_far, 1e-4) << "the single-precision table drifts";
    }
  }
}

// Each strand's kind from its letters: with auto a strand with a U and no T
// is RNA, one with a T DNA, and one with neither (nothing to tell by) its
// partner's kind; forced kinds are as asked. Strand I is read from pair 1,
// strand II from pair N back.
TEST(HelixModel, EachStrandsKindFromItsLettersAndItsPartners) {
  using strandor::model::Kind;
  using strandor::model::KindChoice;
  struct Case {
    const char* pairs;  // first and second letter of each pair
    KindChoice choice;
    Kind first, second;
  };
  const Case cases[] = {
      {"CG AU GC", KindChoice::kAuto, Kind::kRna, Kind::kRna},
      {"CG AT GC", KindChoice::kAuto, Kind::kDna, Kind::kDna},
      {"CG CG AU", KindChoice::kAuto, Kind::kRna, Kind::kRna},  // strand I C C A: no T, no U
      {"UA CG CG", KindChoice::kAuto, Kind::kRna, Kind::kRna},  // strand II G G A: no T, no U
      {"CG GC CG", KindChoice::kAuto, Kind::kDna, Kind::kDna},  // neither says
      {"AU CG TA", KindChoice::kAuto, Kind::kDna, Kind::kRna},  // a T in strand I, a U in strand II
      {"AT CG CA", KindChoice::kAuto, Kind::kDna, Kind::kDna},
      {"CG AU", KindChoice::kDna, Kind::kDna, Kind::kDna},
      {"CG CG", KindChoice::kRna, Kind::kRna, Kind::kRna},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pairs);
    strandor::model::HelixModel helix;
    for (const char* p = c.pairs; *p; p += *(p + 2) ? 3 : 2)
      helix.add_pair(p[0], base_at(-4.0f, 1.0f, "C1'"), p[1], base_at(3.0f, -1.5f, "C1'"),
                     Screw{0, 0, 36, 0, 0, 3.38});
    const strandor::model::Model model = helix.chains(c.choice);
    EXPECT_EQ(model.chains[0].kind, c.first);
    EXPECT_EQ(model.chains[1].kind, c.second);
  }
}

}  // namespace
