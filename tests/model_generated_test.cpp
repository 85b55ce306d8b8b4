// Closure over many generated duplexes: Watson-Crick steps sampled around
// B-DNA and A-RNA with real-world spread, and each Leontis-Westhof family
// inside an A-RNA duplex. Prints the share of closed steps and the worst
// O3'-P; every step left open must be reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "model/backbone.hpp"
#include "support/model_chains.hpp"

namespace strandor::model {
namespace {

using namespace testing_support;

struct Tally {
  int steps = 0, closed = 0, clash_free = 0, models = 0;
  double worst = 0;  // largest |O3'-P - 1.60| among closed steps
  void add(const Tally& o) {
    steps += o.steps;
    closed += o.closed;
    clash_free += o.clash_free;
    models += o.models;
    worst = std::max(worst, o.worst);
  }
};

void tally(Model& model, Tally& t) {
  std::vector<OpenStep> open = add_backbone(model);
  std::set<std::pair<std::string, int>> reported, crowded;
  for (const OpenStep& s : open) {
    reported.insert({s.chain, s.step});
    if (s.contact >= 0) crowded.insert({s.chain, s.step});
  }
  for (const ModelChain& chain : model.chains) {
    for (const ModelResidue& r : chain.residues)
      for (const ModelAtom& a : r.atoms) ASSERT_TRUE(a.xyz.allFinite());
    for (int step = 0; step + 1 < static_cast<int>(chain.residues.size()); ++step) {
      LinkGeometry g = measure_link(chain, step);
      ++t.steps;
      if (g.closed() && !crowded.count({chain.id, step + 1})) {
        ++t.closed;
        t.worst = std::max(t.worst, std::abs(g.length - 1.60));
      } else {
        EXPECT_TRUE(reported.count({chain.id, step + 1})) << chain.id << " " << step + 1 << " open, not reported";
      }
    }
  }
  ++t.models;
  if (closest_nonbonded(model, true).distance >= 2.6) ++t.clash_free;
}

// STRANDOR_SAMPLE_SEED and STRANDOR_SAMPLE_MODELS (models of each form)
// draw another sample, for the closure-rate figures over more helices.
unsigned long sample_setting(const char* name, unsigned long otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoul(v, nullptr, 10) : otherwise;
}

// The closest two heavy atoms of bases (C1' included) of different pairs:
// residue i of chain A pairs with residue n - 1 - i of chain B.
double closest_across_pairs(const Model& model) {
  double closest = std::numeric_limits<double>::max();
  const int n = static_cast<int>(model.chains[0].residues.size());
  for (int ca = 0; ca < 2; ++ca)
    for (int ra = 0; ra < n; ++ra)
      for (int cb = ca; cb < 2; ++cb)
        for (int rb = 0; rb < n; ++rb) {
          if ((ca == 0 ? ra : n - 1 - ra) == (cb == 0 ? rb : n - 1 - rb)) continue;  // the same pair
          for (const ModelAtom& a : model.chains[ca].residues[ra].atoms)
            for (const ModelAtom& b : model.chains[cb].residues[rb].atoms)
              if (a.element != "H" && b.element != "H") closest = std::min(closest, (a.xyz - b.xyz).norm());
        }
  return closest;
}

TEST(BackboneGenerated, SampledWatsonCrickDuplexesClose) {
  std::mt19937 rng(static_cast<unsigned>(sample_setting("STRANDOR_SAMPLE_SEED", 20261220)));
  const int models = static_cast<int>(sample_setting("STRANDOR_SAMPLE_MODELS", 60));
  for (Form form : {Form::kB, Form::kA}) {
    Tally t, roomy;  // roomy: the duplexes whose bases of different pairs keep 2.6 A apart
    for (int n = 0; n < models; ++n) {
      Model model = build_direct(direct_parameters(sampled_duplex(form, 10, rng)), form == Form::kB ? Kind::kDna : Kind::kRna);
      ASSERT_EQ(model.chains.size(), 2u);
      const bool room = closest_across_pairs(model) >= 2.6;
      Tally one;
      tally(model, one);
      t.add(one);
      if (room) roomy.add(one);
    }
    std::printf("%s-like: %d of %d steps closed (%.1f%%), worst O3'-P off 1.60 by %.3f A; %d of %d models free of clashes with a backbone atom; "
                "in the %d models whose bases of different pairs keep 2.6 A apart, %d of %d steps closed\n",
                form == Form::kB ? "B" : "A", t.closed, t.steps, 100.0 * t.closed / t.steps, t.worst, t.clash_free,
                t.models, roomy.models, roomy.closed, roomy.steps);
    // The target is every step, clear of clashes. The floor leaves room for
    // the few steps the sampling itself shuts, where the sampled pairs bring
    // two bases' atoms closer than a sugar needs, or a step's bases stand
    // farther apart than a link reaches (docs/backbone.md has the counts and
    // why they stay open).
    EXPECT_GE(t.closed * 100, t.steps * 99);
    EXPECT_LE(t.worst, 0.02);
  }
}

// A-like duplexes built as DNA: their bases stand in A form, so every
// nucleotide is held in the A family's classes (the pucker north, alpha and
// gamma gauche). Where a step cannot close so, its nucleotides' classes are
// let go: held throughout, steps stay open that a crankshaft or a south sugar
// closes (the default sample: 1072 of 1080 held throughout, 1077 let go).
// The floor of the default sample is what the solver closes.
TEST(BackboneGenerated, ADnaDuplexesCloseWhereTheirClassesAreLetGo) {
  const unsigned long seed = sample_setting("STRANDOR_SAMPLE_SEED", 20261220);
  std::mt19937 rng(static_cast<unsigned>(seed));
  const int models = static_cast<int>(sample_setting("STRANDOR_SAMPLE_MODELS", 60));
  Tally t;
  for (int n = 0; n < models; ++n) {
    Model model = build_direct(direct_parameters(sampled_duplex(Form::kA, 10, rng)), Kind::kDna);
    ASSERT_EQ(model.chains.size(), 2u);
    Tally one;
    tally(model, one);
    t.add(one);
  }
  std::printf("A-like as DNA: %d of %d steps closed (%.1f%%), worst O3'-P off 1.60 by %.3f A\n", t.closed, t.steps,
              100.0 * t.closed / t.steps, t.worst);
  EXPECT_GE(t.closed * 100, t.steps * 99);
  if (seed == 20261220 && models == 60) EXPECT_GE(t.closed, 1076);
  EXPECT_LE(t.worst, 0.02);
}

TEST(BackboneGenerated, EachFamilyInsideAWatsonCrickDuplex) {
  struct Table {
    const char* what;
    std::vector<FamilyCase> cases;
    std::set<std::string> also_closed;  // sugar-edge families that close there
    // The steps that must close in all. A sugar-edge pair leaves no room for
    // the sugars of the steps next to it (docs/backbone.md): the floor is
    // what the solver closes of those, so that closing fewer fails.
    int least_closed;
  };
  const std::vector<Table> tables{{"at Watson-Crick pair values", family_cases(), {}, 115},
                                  {"placed by their hydrogen bonds", placed_family_cases(), {"tHS"}, 132}};
  for (const Table& table : tables) {
    Tally all;
    for (const FamilyCase& c : table.cases) {
      Model model = build_direct(direct_parameters(family_duplex(c.record)), Kind::kRna);
      ASSERT_EQ(model.chains.size(), 2u) << c.name;
      Tally t;
      tally(model, t);
      std::printf("%s %s: %d of %d steps closed%s\n", c.name, table.what, t.closed, t.steps,
                  t.clash_free ? "" : " (a backbone atom within 2.6 A of another)");
      // A pair that leaves both sugar edges free leaves every step closable.
      if (std::string(c.name).find('S') == std::string::npos || table.also_closed.count(c.name)) {
        EXPECT_EQ(t.closed, t.steps) << c.name << " " << table.what;
      }
      all.add(t);
    }
    std::printf("families %s: %d of %d steps closed\n", table.what, all.closed, all.steps);
    // The sugar-edge families hold the open steps.
    EXPECT_GE(all.closed, table.least_closed) << table.what;
  }
}

}  // namespace
}  // namespace strandor::model
