// The backbone builder: full nucleotides on bases that stay where they are,
// closed O3'-P at every step. Measured on the full-atom fibre models (bases
// and C1' kept, everything else rebuilt), on the bundled examples as the
// program places their bases, and on steps that cannot close.
#include "model/backbone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <gemmi/cif.hpp>
#include <gemmi/calculate.hpp>
#include <gemmi/mmcif.hpp>

#include "support/model_chains.hpp"
#include "support/run_program.hpp"

namespace strandor::model {
namespace {

using Eigen::Vector3d;
using namespace testing_support;

const std::string kReference = STRANDOR_TEST_DATA "/model/reference/";

// Every heavy atom of the rebuilt model against the full reference, matched
// by chain, position and name.
double full_rmsd(const Model& built, const Model& reference, bool swap_reference_op) {
  std::vector<Vector3d> p, q;
  for (size_t c = 0; c < built.chains.size(); ++c)
    for (size_t r = 0; r < built.chains[c].residues.size(); ++r) {
      std::map<std::string, Vector3d> ref;
      for (const ModelAtom& a : reference.chains[c].residues[r].atoms) {
        std::string name = a.name;
        if (swap_reference_op && name == "OP1") name = "OP2";
        else if (swap_reference_op && name == "OP2") name = "OP1";
        ref[name] = a.xyz;
      }
      for (const ModelAtom& a : built.chains[c].residues[r].atoms) {
        if (a.element == "H") continue;
        auto it = ref.find(a.name);
        if (it == ref.end()) continue;
        p.push_back(a.xyz);
        q.push_back(it->second);
      }
    }
  EXPECT_GT(p.size(), 400u);
  return superposed_rmsd(p, q);
}

// The dictionary names each residue must hold, beyond its base.
std::set<std::string> expected_backbone(Kind kind, bool five_prime, bool three_prime) {
  std::set<std::string> names{"O5'", "C5'", "C4'", "O4'", "C3'", "O3'", "C2'", "C1'",
                              "H5'", "H5''", "H4'", "H3'", "H2'", "H1'"};
  if (!five_prime) names.insert({"P", "OP1", "OP2"});
  if (five_prime) names.insert("HO5'");
  if (three_prime) names.insert("HO3'");
  if (kind == Kind::kRna) names.insert({"O2'", "HO2'"});
  else names.insert("H2''");
  return names;
}

// Every residue complete and finite; every step closed but those reported
// open; no heavy-atom clash that involves a backbone atom of a closed step's
// nucleotides.
void expect_complete(const Model& model, const std::string& what, const std::vector<OpenStep>& open = {}) {
  std::set<std::pair<std::string, int>> reported;
  for (const OpenStep& s : open) reported.insert({s.chain, s.step});
  for (const ModelChain& chain : model.chains) {
    int n = static_cast<int>(chain.residues.size());
    for (int r = 0; r < n; ++r) {
      std::set<std::string> have;
      for (const ModelAtom& a : chain.residues[r].atoms) {
        EXPECT_TRUE(a.xyz.allFinite()) << what << " " << a.name;
        EXPECT_EQ(a.element, a.name.substr(0, 1)) << what << " " << a.name;
        EXPECT_TRUE(have.insert(a.name).second) << what << " twice: " << a.name;
      }
      for (const std::string& name : expected_backbone(chain.kind, r == 0, r == n - 1))
        EXPECT_TRUE(have.count(name)) << what << " chain " << chain.id << " residue " << r + 1 << " lacks " << name;
      if (r == 0) {
        EXPECT_FALSE(have.count("P")) << what;
      }
    }
    for (int step = 0; step + 1 < n; ++step) {
      if (reported.count({chain.id, step + 1})) continue;
      LinkGeometry g = measure_link(chain, step);
      EXPECT_NEAR(g.length, 1.60, 0.02) << what << " chain " << chain.id << " step " << step + 1;
      EXPECT_NEAR(g.c3_o3_p, 120.0, 4.0) << what << " chain " << chain.id << " step " << step + 1;
      EXPECT_NEAR(g.o3_p_o5, 104.0, 4.0) << what << " chain " << chain.id << " step " << step + 1;
    }
  }
  if (open.empty()) {
    Contact c = closest_nonbonded(model);
    EXPECT_GE(c.distance, 2.6) << what << ": " << c.first << " - " << c.second;
  }
}

// Bases and C1' of the fibre models kept, the rest rebuilt: the fibre's own
// backbone comes back. The A-RNA fibre file names its two phosphate oxygens
// the other way round from PDB entries (430D, and the B-DNA fibre, put OP1 on
// the same side); the comparison swaps them.
struct FibreCase {
  const char* file;
  Kind kind;
  bool swap_op;
};

class FibreTest : public ::testing::TestWithParam<FibreCase> {};

TEST_P(FibreTest, RebuiltBackboneFitsTheFibreAndCloses) {
  const FibreCase& c = GetParam();
  Model reference = read_model(kReference + c.file, c.kind, 0);
  Model built = bases_only(reference);
  std::vector<OpenStep> open = add_backbone(built);
  EXPECT_TRUE(open.empty()) << open.size() << " open, first at " << (open.empty() ? 0 : open[0].step);
  expect_complete(built, c.file);
  double rmsd = full_rmsd(built, reference, c.swap_op);
  EXPECT_LE(rmsd, 0.5) << c.file;
  std::printf("%s: all heavy atoms RMSD %.3f A\n", c.file, rmsd);
  // The bases and C1' did not move.
  for (size_t ch = 0; ch < built.chains.size(); ++ch)
    for (size_t r = 0; r < built.chains[ch].residues.size(); ++r)
      for (const ModelAtom& a : reference.chains[ch].residues[r].atoms) {
        if (!is_base_atom(a.name)) continue;
        const ModelAtom* b = find_atom(built.chains[ch].residues[r], a.name);
        ASSERT_NE(b, nullptr) << a.name;
        EXPECT_EQ(b->xyz, a.xyz) << a.name;
      }
}

INSTANTIATE_TEST_SUITE_P(Fibres, FibreTest,
                         ::testing::Values(FibreCase{"fiber-bdna-12.pdb", Kind::kDna, false},
                                           FibreCase{"fiber-arna-12.pdb", Kind::kRna, true}));

// The bundled examples, bases as the program places them.
struct ExampleCase {
  const char* name;
  Kind kind;
  const char* fibre;  // full reference to fit, or nullptr
  bool swap_op;
};

class ExampleTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleTest, EveryStepCloses) {
  const ExampleCase& c = GetParam();
  Model model = build_example(c.name, c.kind);
  std::vector<OpenStep> open = add_backbone(model);
  for (const OpenStep& s : open) std::printf("%s: open step, chain %s step %d, O3'-P %.3f A\n", c.name, s.chain.c_str(), s.step, s.distance);
  EXPECT_TRUE(open.empty()) << c.name << ": " << open.size() << " open steps";
  expect_complete(model, c.name, open);
  if (c.fibre) {
    double rmsd = full_rmsd(model, read_model(kReference + c.fibre, c.kind, 0), c.swap_op);
    EXPECT_LE(rmsd, 0.5) << c.name;
    std::printf("%s example against %s: all heavy atoms RMSD %.3f A\n", c.name, c.fibre, rmsd);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest,
                         ::testing::Values(ExampleCase{"bdna", Kind::kDna, "fiber-bdna-12.pdb", false},
                                           ExampleCase{"arna", Kind::kRna, "fiber-arna-12.pdb", true},
                                           ExampleCase{"noncanonical", Kind::kRna, nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A regular B-DNA helix of mixed sequence (the bdna example's step table, 150
// pairs in sequence mode, the program's own model path): the same steps come
// back in many surroundings, and a conformation that closed one of them is
// reused only where it closes again. Every step closes (the program reports
// none open), every link measured from the written coordinates is inside its
// limits, and the model is built the same way every time.
TEST(BackboneRepeatedSteps, LongMixedSequenceHelixClosesEverywhere) {
  std::mt19937 rng(7);
  std::string sequence;
  for (int k = 0; k <= 150; ++k) sequence += "ACGT"[rng() % 4];
  for (size_t at = 60; at < sequence.size(); at += 61) sequence.insert(at, "\n");
  strandor::testing::TempDir dir;
  dir.write("DataSet.dat", strandor::testing::real_templates());
  std::string table = strandor::testing::read_file(strandor::testing::examples_dir() / "bdna" / "parameter.loc");
  table = "150 1 1" + table.substr(table.find('\n'));
  dir.write("parameter.loc", table);
  dir.write("sequence.ply", sequence + "\n");
  const strandor::testing::ProgramRun first = strandor::testing::run_program(dir.path(), {"--model", "first.cif"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const strandor::testing::ProgramRun second = strandor::testing::run_program(dir.path(), {"--model", "second.cif"});
  ASSERT_EQ(second.status, 0) << second.err;
  std::string a = dir.read("first.cif"), b = dir.read("second.cif");
  ASSERT_GT(a.size(), 100000u);
  // The links as a user measures them, from the three decimals written.
  const gemmi::Structure written = gemmi::make_structure(gemmi::cif::read_file((dir.path() / "first.cif").string()));
  int links = 0;
  double worst = 0;
  for (const gemmi::Chain& chain : written.models.at(0).chains)
    for (size_t r = 0; r + 1 < chain.residues.size(); ++r) {
      const gemmi::Residue &one = chain.residues[r], &next = chain.residues[r + 1];
      const gemmi::Atom *c3 = one.find_atom("C3'", '*'), *o3 = one.find_atom("O3'", '*');
      const gemmi::Atom *p = next.find_atom("P", '*'), *o5 = next.find_atom("O5'", '*');
      ASSERT_TRUE(c3 && o3 && p && o5) << chain.name << " " << r + 1;
      const double length = o3->pos.dist(p->pos);
      const double at_o3 = gemmi::deg(gemmi::calculate_angle(c3->pos, o3->pos, p->pos));
      const double at_p = gemmi::deg(gemmi::calculate_angle(o3->pos, p->pos, o5->pos));
      worst = std::max({worst, std::abs(length - 1.60) / 0.02, std::abs(at_o3 - 120) / 4, std::abs(at_p - 104) / 4});
      ++links;
    }
  EXPECT_EQ(links, 2 * 149);
  EXPECT_LE(worst, 1.0) << "the worst link is this many tolerances off";
  // The data block and entry are named after the file.
  for (std::string* text : {&a, &b}) text->erase(0, text->find("\n", text->find("\n") + 1));
  EXPECT_TRUE(a == b);
}

// A step whose bases are pulled 8 A apart along the axis cannot close: it is
// reported with the distance it keeps, the others close, nothing is NaN.
TEST(BackboneOpenStep, PulledApartStepIsReportedWithItsDistance) {
  Model model = bases_only(read_model(kReference + "fiber-bdna-12.pdb", Kind::kDna, 0));
  // Move residues 7..12 of chain A by 8 A along the helix axis (z), away from residue 6.
  ModelChain& a = model.chains[0];
  for (size_t r = 6; r < a.residues.size(); ++r)
    for (ModelAtom& atom : a.residues[r].atoms) atom.xyz.z() -= 8.0;
  std::vector<OpenStep> open = add_backbone(a);
  for (const OpenStep& s : open) std::printf("open: step %d, %.3f A\n", s.step, s.distance);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].chain, "A");
  EXPECT_EQ(open[0].step, 6);
  EXPECT_GT(open[0].distance, 1.62);
  EXPECT_TRUE(std::isfinite(open[0].distance));
  EXPECT_NEAR(open[0].distance, measure_link(a, 5).length, 1e-12);
  for (const ModelResidue& r : a.residues)
    for (const ModelAtom& atom : r.atoms) EXPECT_TRUE(atom.xyz.allFinite()) << atom.name;
  for (int step = 0; step < 11; ++step)
    if (step != 5) {
      EXPECT_TRUE(measure_link(a, step).closed()) << step + 1;
    }
}

// An obstacle 1.0 A from a C1' leaves no room for the sugar (its O4' and
// C2' stand 1.4-1.5 A from the C1'): the step that reaches the nucleotide is
// reported open, with the contact where its link closes; the steps away
// from it close and are not reported.
TEST(BackboneOpenStep, StepLeftWithAClashIsReportedWithItsContact) {
  Model model = bases_only(read_model(kReference + "fiber-bdna-12.pdb", Kind::kDna, 0));
  ModelChain& a = model.chains[0];
  const ModelAtom* c1 = find_atom(a.residues[6], "C1'");
  ASSERT_NE(c1, nullptr);
  std::vector<Eigen::Vector3d> obstacles{c1->xyz + Eigen::Vector3d(0.6, 0.0, 0.8)};
  std::vector<OpenStep> open = add_backbone(a, obstacles);
  for (const OpenStep& s : open) std::printf("open: step %d, %.3f A, contact %.3f A\n", s.step, s.distance, s.contact);
  bool reaching = false;
  for (const OpenStep& s : open) {
    EXPECT_GE(s.step, 5) << "a step far from the obstacle";
    EXPECT_LE(s.step, 8) << "a step far from the obstacle";
    reaching = reaching || s.step == 6;
    if (s.contact >= 0) {
      EXPECT_TRUE(measure_link(a, s.step - 1).closed()) << "a contact is given only where the link closes";
      EXPECT_LT(s.contact, 2.6);
    } else {
      EXPECT_FALSE(measure_link(a, s.step - 1).closed());
    }
  }
  EXPECT_TRUE(reaching) << "the step that reaches residue 7";
  // Without the obstacle the same chain closes everywhere and reports nothing.
  ModelChain clear = bases_only(read_model(kReference + "fiber-bdna-12.pdb", Kind::kDna, 0)).chains[0];
  EXPECT_TRUE(add_backbone(clear).empty());
}

// Inputs no chain can be built on: coincident atoms, a residue without its
// glycosidic N, bases a kilometre apart. Everything comes out finite and
// every step that is not closed is reported.
TEST(BackboneOpenStep, DegenerateInputsStayFiniteAndAreReported) {
  Model source = bases_only(read_model(kReference + "fiber-bdna-12.pdb", Kind::kDna, 0));
  ModelChain coincident = source.chains[0];
  for (ModelAtom& atom : coincident.residues[3].atoms) atom.xyz = coincident.residues[3].atoms[0].xyz;
  ModelChain missing = source.chains[0];
  auto& atoms = missing.residues[4].atoms;
  atoms.erase(std::remove_if(atoms.begin(), atoms.end(), [](const ModelAtom& x) { return x.name == "N9" || x.name == "N1"; }),
              atoms.end());
  ModelChain far = source.chains[0];
  for (size_t r = 8; r < far.residues.size(); ++r)
    for (ModelAtom& atom : far.residues[r].atoms) atom.xyz.x() += 1e7;
  for (ModelChain* chain : {&coincident, &missing, &far}) {
    std::vector<OpenStep> open = add_backbone(*chain);
    std::set<int> reported;
    for (const OpenStep& s : open) {
      EXPECT_TRUE(std::isfinite(s.distance));
      reported.insert(s.step);
    }
    for (const ModelResidue& r : chain->residues)
      for (const ModelAtom& atom : r.atoms) EXPECT_TRUE(atom.xyz.allFinite()) << atom.name;
    for (int step = 0; step + 1 < static_cast<int>(chain->residues.size()); ++step)
      if (!measure_link(*chain, step).closed()) {
        EXPECT_TRUE(reported.count(step + 1)) << step + 1;
      }
    EXPECT_FALSE(open.empty());
  }
}

// Sampled duplexes (steps and pairs with real-world spread) where strand II
// has a step the sweep leaves open, closed only by the tries after the
// sweep. Those move the O3' of the window's last nucleotide, so they must
// hold the link out of the window as well: letting it go closed the open
// step by opening the one after it, or left a step 3.2 A long.
TEST(BackboneRetry, StepClosedAfterTheSweepKeepsTheLinkAfterItClosed) {
  struct Case { const char* name; Kind kind; const char* parameters; };
  const Case cases[] = {
      {"B-like", Kind::kDna,
       "10 0 1\n"
       "C G W WC      3.19    2.79   40.31    0.27   -0.47    3.23    3.51    2.02   -6.73    0.29    0.19    2.67\n"
       "C G W WC      1.73    2.89   30.11    0.37   -1.70    3.01   -4.10   -3.48   -8.10   -0.09   -0.30    2.93\n"
       "G C W WC      0.02    1.38   39.33    0.58   -1.25    3.09    7.39    1.94   -4.96    0.07   -0.20    2.78\n"
       "C G W WC     -3.99  -11.86   41.76   -0.26   -1.25    3.43    5.35   -0.34  -13.93    0.11    0.04    2.72\n"
       "T A W WC      7.00    2.06   31.48    0.11   -0.94    3.60   -7.21   -5.85  -10.34   -0.16    0.35    3.03\n"
       "T A W WC      1.19    6.36   29.91    0.09   -1.03    3.48   -5.30   -1.91  -10.32    0.13   -0.24    2.81\n"
       "C G W WC      4.32   -2.33   37.74    0.27   -2.01    3.30   -8.75    4.02  -16.33   -0.07   -0.06    2.89\n"
       "C G W WC      2.98    3.84   39.81   -0.69   -1.32    3.34   -1.23    1.49  -14.50   -0.09    0.26    2.82\n"
       "C G W WC     -1.36   -2.78   46.94   -0.04   -0.55    3.53    4.15   -0.49  -15.91   -0.15    0.13    2.80\n"
       "G C W WC      4.34    6.08   41.82    0.07   -1.52    3.55   -5.61    3.88   -7.75    0.02    0.17    2.74\n"},
      {"A-like", Kind::kRna,
       "10 0 1\n"
       "C G W WC     -0.69    1.59   31.67    0.21   -3.34    3.79    4.89    4.43  -16.58    0.12    0.01    2.99\n"
       "C G W WC     -1.24    6.71   34.88    0.69   -2.83    3.58   -2.39    3.19   -8.69   -0.04    0.02    2.95\n"
       "C G W WC      3.38   12.29   34.07   -0.45   -3.19    3.38   -0.98   -1.33  -17.37    0.43   -0.11    2.88\n"
       "A U W WC      0.57   12.38   31.15    0.59   -2.78    3.70    4.13   -2.05  -11.88    0.29   -0.07    2.80\n"
       "C G W WC     -0.31    6.01   39.86    0.02   -2.55    3.80   -8.79   -0.60   -9.66   -0.06    0.04    2.88\n"
       "U A W WC     -0.42   14.57   32.59    0.76   -2.48    3.86    1.51    2.49  -15.36   -0.18    0.14    3.01\n"
       "A U W WC      1.26    4.87   38.63   -0.21   -2.67    3.72   -4.70   -2.50   -5.48   -0.08    0.18    2.81\n"
       "C G W WC     -4.11    9.42   31.33   -0.37   -2.91    3.43    7.56   -0.10  -11.81    0.16    0.02    2.86\n"
       "C G W WC     -4.10    3.71   23.62    0.22   -3.23    3.40   -3.40   -4.68   -3.42   -0.03   -0.13    2.71\n"
       "G C W WC      3.63    8.58   33.22   -0.02   -2.81    4.14    4.27    0.41  -10.83    0.28   -0.13    2.82\n"},
      // Here the four-nucleotide try fails, and three nucleotides close it.
      {"A-like, three", Kind::kRna,
       "10 0 1\n"
       "G C W WC      1.58    8.55   33.09   -0.51   -2.28    3.77   -3.18   -0.38  -15.05   -0.01   -0.23    2.73\n"
       "G C W WC     -1.88    7.65   28.00   -0.47   -2.42    3.66    9.49    3.82  -15.68    0.20    0.14    2.78\n"
       "U A W WC      5.31   12.16   27.47   -0.34   -2.19    3.67    3.47   -1.55  -14.92    0.03   -0.16    2.73\n"
       "A U W WC     -1.18    7.22   31.09    0.24   -3.46    3.66    6.55   -1.72  -14.49   -0.02    0.06    2.86\n"
       "A U W WC      0.99    2.45   29.86    0.01   -2.66    3.90   -1.49   -1.20  -13.26   -0.06   -0.03    2.58\n"
       "G C W WC      1.53    6.22   34.19    0.57   -3.02    3.56   -6.07    4.45  -10.34    0.05   -0.22    3.02\n"
       "U A W WC     -0.11    8.18   37.00   -0.11   -2.77    3.83    0.26    8.01   -9.11   -0.19    0.33    3.10\n"
       "C G W WC      1.68    9.41   35.10   -0.05   -3.05    3.59   -4.04   -2.50  -15.25   -0.16   -0.08    2.73\n"
       "A U W WC     -2.29    6.43   33.27   -0.40   -3.21    3.87   -8.33    2.28  -16.26    0.08    0.00    2.88\n"
       "G C W WC     -1.81    9.76   32.00   -0.16   -2.63    3.90   -1.59   -3.05  -13.91   -0.15    0.06    2.97\n"},
  };
  for (const Case& c : cases) {
    Model model = build_direct(c.parameters, c.kind);
    ASSERT_EQ(model.chains.size(), 2u) << c.name;
    std::vector<OpenStep> open = add_backbone(model);
    for (const OpenStep& s : open)
      ADD_FAILURE() << c.name << ": open step " << s.chain << " " << s.step << ", O3'-P " << s.distance << " A, contact "
                    << s.contact;
    for (const ModelChain& chain : model.chains)
      for (int step = 0; step + 1 < static_cast<int>(chain.residues.size()); ++step)
        EXPECT_TRUE(measure_link(chain, step).closed()) << c.name << " " << chain.id << " " << step + 1;
  }
}

}  // namespace
}  // namespace strandor::model
