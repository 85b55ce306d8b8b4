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

// Each of a methylene's two hydrogens carries the name its side gives it
// (PDB names): H5'' is the pro-R hydrogen of C5', H5' the pro-S; in
// deoxyribose H2'' stands where ribose has O2' (C2' then R, its hydrogens
// ranked O2'-site > C1' > C3'), H2' on the other side. The signed volume of
// the three higher-ranked neighbours seen from the carbon is negative for
// an R centre. The fixed fibre file holds the rule too, so the rule and the
// file check each other.
double signed_volume(const Vector3d& centre, const Vector3d& a, const Vector3d& b, const Vector3d& c) {
  return (a - centre).dot((b - centre).cross(c - centre));
}

void expect_methylene_names(const Model& model, const std::string& what) {
  int checked = 0;
  for (const ModelChain& chain : model.chains)
    for (size_t r = 0; r < chain.residues.size(); ++r) {
      const ModelResidue& res = chain.residues[r];
      auto at = [&](const char* name) -> const Vector3d* {
        const ModelAtom* a = find_atom(res, name);
        return a ? &a->xyz : nullptr;
      };
      const std::string where = what + " chain " + chain.id + " residue " + std::to_string(r + 1);
      const Vector3d *c5 = at("C5'"), *c4 = at("C4'"), *o5 = at("O5'"), *h5 = at("H5'"), *h5pp = at("H5''");
      ASSERT_TRUE(c5 && c4 && o5 && h5 && h5pp) << where;
      EXPECT_LT(signed_volume(*c5, *o5, *c4, *h5pp), 0.0) << where << ": H5'' is not pro-R";
      EXPECT_GT(signed_volume(*c5, *o5, *c4, *h5), 0.0) << where << ": H5' is not pro-S";
      ++checked;
      if (chain.kind == Kind::kRna) continue;
      const Vector3d *c2 = at("C2'"), *c1 = at("C1'"), *c3 = at("C3'"), *h2 = at("H2'"), *h2pp = at("H2''");
      ASSERT_TRUE(c2 && c1 && c3 && h2 && h2pp) << where;
      EXPECT_LT(signed_volume(*c2, *h2pp, *c1, *c3), 0.0) << where << ": H2'' is not on the O2' side";
      EXPECT_GT(signed_volume(*c2, *h2, *c1, *c3), 0.0) << where << ": H2' is on the O2' side";
    }
  EXPECT_GT(checked, 0) << what;
}

TEST(HydrogenNames, EachMethyleneHydrogenIsNamedByItsSide) {
  struct Case {
    const char* what;
    Kind kind;
    bool rebuilt;  // the fibre's bases rebuilt as a full model, or the fixed fibre file itself
  };
  for (const Case& c : {Case{"fiber-bdna-12.pdb", Kind::kDna, false}, Case{"fiber-bdna-12.pdb", Kind::kDna, true},
                        Case{"fiber-arna-12.pdb", Kind::kRna, false}, Case{"fiber-arna-12.pdb", Kind::kRna, true}}) {
    const Model reference = read_model(kReference + c.what, c.kind, 0);
    if (!c.rebuilt) {
      expect_methylene_names(reference, std::string(c.what) + " as filed");
      continue;
    }
    Model built = bases_only(reference);
    add_backbone(built);
    expect_methylene_names(built, std::string(c.what) + " rebuilt");
  }
  // A-form DNA: the A-RNA fibre's bases given a deoxyribose backbone.
  Model a_dna = bases_only(read_model(kReference + "fiber-arna-12.pdb", Kind::kRna, 0));
  for (ModelChain& chain : a_dna.chains) chain.kind = Kind::kDna;
  add_backbone(a_dna);
  expect_methylene_names(a_dna, "A-form DNA on the A-RNA fibre's bases");
}

// The phosphate oxygens named as the PDB names them: seen from the O3'
// before, OP1, OP2 and O5' turn anticlockwise about P (the triple product of
// P->OP1, P->OP2, P->O5' is negative). 430D, a remediated entry, and the
// B-DNA fibre keep the rule at every phosphate, the A-RNA fibre file breaks
// it at every one (the comparisons with it swap the two); the models keep it
// in every form.
std::pair<int, int> phosphates_by_rule(const Model& model) {
  int kept = 0, broken = 0;
  for (const ModelChain& chain : model.chains)
    for (const ModelResidue& res : chain.residues) {
      const ModelAtom *p = find_atom(res, "P"), *op1 = find_atom(res, "OP1"), *op2 = find_atom(res, "OP2"),
                      *o5 = find_atom(res, "O5'");
      if (!p || !op1 || !op2 || !o5) continue;
      (signed_volume(p->xyz, op1->xyz, op2->xyz, o5->xyz) < 0.0 ? kept : broken) += 1;
    }
  return {kept, broken};
}

TEST(PhosphateOxygenNames, FollowThePdbRule) {
  struct Case {
    const char* what;
    std::string file;
    Kind kind;
    bool rebuilt;     // the file's bases and C1' rebuilt as a full model
    bool dna_on_rna;  // its bases given a deoxyribose backbone
    bool by_rule;     // every phosphate keeps the rule (else every one breaks it)
  };
  const std::string fit_data = STRANDOR_TEST_DATA "/fit/";
  const Case cases[] = {
      {"430D as filed", fit_data + "srl-430d.pdb", Kind::kRna, false, false, true},
      {"B-DNA fibre as filed", kReference + "fiber-bdna-12.pdb", Kind::kDna, false, false, true},
      {"A-RNA fibre as filed", kReference + "fiber-arna-12.pdb", Kind::kRna, false, false, false},
      {"B-DNA fibre rebuilt", kReference + "fiber-bdna-12.pdb", Kind::kDna, true, false, true},
      {"A-DNA fibre rebuilt", kReference + "fiber-adna-12.pdb", Kind::kDna, true, false, true},
      {"A-RNA fibre rebuilt", kReference + "fiber-arna-12.pdb", Kind::kRna, true, false, true},
      {"A-form DNA on the A-RNA fibre's bases", kReference + "fiber-arna-12.pdb", Kind::kRna, true, true, true},
  };
  for (const Case& c : cases) {
    Model model = read_model(c.file, c.kind, 0);
    if (c.rebuilt) {
      model = bases_only(model);
      if (c.dna_on_rna)
        for (ModelChain& chain : model.chains) chain.kind = Kind::kDna;
      add_backbone(model);
    }
    const auto [kept, broken] = phosphates_by_rule(model);
    EXPECT_GE(kept + broken, 20) << c.what;
    EXPECT_EQ(c.by_rule ? broken : kept, 0) << c.what << ": " << kept << " keep the rule, " << broken << " break it";
  }
}

// A-form DNA (the A-DNA fibre's bases and C1', rest rebuilt), where a
// south sugar or a crankshaft of alpha and gamma closes the steps as well
// as the canonical conformation: every sugar stays north and alpha and
// gamma stay within 60 degrees of the fibre's at all but a few residues
// (the floor is what the solver keeps, so that keeping fewer fails; a
// crankshaft at residue 8 of each strand and gamma of 10 and 11 are left).
// Every step closes.
double torsion_deg(const Vector3d& a, const Vector3d& b, const Vector3d& c, const Vector3d& d) {
  const Vector3d b1 = b - a, b2 = c - b, b3 = d - c;
  const Vector3d n1 = b1.cross(b2), n2 = b2.cross(b3);
  return std::atan2(b2.norm() * b1.dot(n2), n1.dot(n2)) * 180.0 / M_PI;
}

double torsion_of(const ModelChain& chain, int r, const char* const (&names)[4], const int (&offsets)[4]) {
  Vector3d p[4];
  for (int k = 0; k < 4; ++k) {
    const ModelAtom* a = find_atom(chain.residues[r + offsets[k]], names[k]);
    if (!a) return std::nan("");
    p[k] = a->xyz;
  }
  return torsion_deg(p[0], p[1], p[2], p[3]);
}

TEST(BackboneForm, ADnaKeepsItsClassesAndCloses) {
  const Model reference = read_model(kReference + "fiber-adna-12.pdb", Kind::kDna, 0);
  Model built = bases_only(reference);
  const std::vector<OpenStep> open = add_backbone(built);
  EXPECT_TRUE(open.empty()) << open.size() << " open";
  expect_complete(built, "A-DNA fibre", open);
  const char* const alpha[4] = {"O3'", "P", "O5'", "C5'"};
  const char* const gamma[4] = {"O5'", "C5'", "C4'", "C3'"};
  const char* const nu2[4] = {"C1'", "C2'", "C3'", "C4'"};
  const int previous[4] = {-1, 0, 0, 0}, own[4] = {0, 0, 0, 0};
  int torsions = 0, kept = 0;
  for (size_t c = 0; c < built.chains.size(); ++c)
    for (int r = 0; r < static_cast<int>(built.chains[c].residues.size()); ++r) {
      const std::string where = "chain " + built.chains[c].id + " residue " + std::to_string(r + 1);
      auto off = [](double x, double y) { return std::abs(std::remainder(x - y, 360.0)); };
      if (r > 0) {
        ++torsions;
        kept += off(torsion_of(built.chains[c], r, alpha, previous), torsion_of(reference.chains[c], r, alpha, previous)) < 60.0;
      }
      ++torsions;
      kept += off(torsion_of(built.chains[c], r, gamma, own), torsion_of(reference.chains[c], r, gamma, own)) < 60.0;
      // nu2 is positive for a north (C3'-endo) sugar, negative for a south one.
      EXPECT_GT(torsion_of(built.chains[c], r, nu2, own), 0.0) << where << ": a south sugar";
    }
  std::printf("A-DNA fibre rebuilt: alpha and gamma within 60 degrees of the fibre's at %d of %d\n", kept, torsions);
  EXPECT_EQ(torsions, 46);
  EXPECT_GE(kept, 38);
}

// Each 2'-hydroxyl hydrogen turned clear: none within 1.8 A of another
// hydrogen or 2.2 A of a heavy atom that is no hydrogen-bond acceptor (its
// own nucleotide's atoms up to three bonds away aside), on RNA models where
// the anti hydroxyl meets the next nucleotide's H5'.
void expect_hydroxyls_clear(const Model& model, const std::string& what) {
  int checked = 0;
  for (const ModelChain& chain : model.chains)
    for (size_t r = 0; r < chain.residues.size(); ++r) {
      const ModelAtom* h = find_atom(chain.residues[r], "HO2'");
      if (!h) continue;
      ++checked;
      for (const ModelChain& other : model.chains)
        for (size_t s = 0; s < other.residues.size(); ++s)
          for (const ModelAtom& a : other.residues[s].atoms) {
            const bool own = &other == &chain && s == r;
            if (own && (a.name == "HO2'" || a.name == "O2'" || a.name == "C2'" || a.name == "C1'" || a.name == "C3'" ||
                        a.name == "H2'"))
              continue;
            if (a.element == "N" || a.element == "O") continue;
            const double d = (a.xyz - h->xyz).norm();
            EXPECT_GE(d, a.element == "H" ? 1.8 : 2.2)
                << what << " chain " << chain.id << " residue " << r + 1 << ": HO2' " << d << " A from " << other.id
                << " " << s + 1 << " " << a.name;
          }
    }
  EXPECT_GT(checked, 0) << what;
}

TEST(BackboneHydroxyls, EachTwoPrimeHydrogenIsTurnedClear) {
  Model fibre = bases_only(read_model(kReference + "fiber-arna-12.pdb", Kind::kRna, 0));
  add_backbone(fibre);
  expect_hydroxyls_clear(fibre, "A-RNA fibre rebuilt");
  for (const char* name : {"arna", "noncanonical"}) {
    Model model = build_example(name, Kind::kRna);
    add_backbone(model);
    expect_hydroxyls_clear(model, name);
  }
}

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

// The builder finds the points near an atom by cube: over a grid where the
// points fill their box closely (a helix), by a hash of the cubes where they
// spread thinly. One obstacle a kilometre off spreads them thinly: strand I
// of the bdna example, built against strand II's atoms and one obstacle that
// crowds a sugar, must come out the same with it, to the last bit.
TEST(BackboneOpenStep, AFarObstacleChangesNothing) {
  const Model example = build_example("bdna", Kind::kDna);
  std::vector<Eigen::Vector3d> near;
  for (const ModelResidue& r : example.chains[1].residues)
    for (const ModelAtom& atom : r.atoms) near.push_back(atom.xyz);
  const ModelAtom* c1 = find_atom(example.chains[0].residues[6], "C1'");
  ASSERT_NE(c1, nullptr);
  near.push_back(c1->xyz + Eigen::Vector3d(0.6, 0.0, 0.8));
  std::vector<Eigen::Vector3d> with_far = near;
  with_far.push_back(c1->xyz + Eigen::Vector3d(1e7, -1e7, 1e7));
  ModelChain a = example.chains[0], b = example.chains[0];
  const std::vector<OpenStep> open_a = add_backbone(a, near), open_b = add_backbone(b, with_far);
  EXPECT_FALSE(open_a.empty()) << "the crowded sugar leaves a step open";
  ASSERT_EQ(open_a.size(), open_b.size());
  for (size_t k = 0; k < open_a.size(); ++k) {
    EXPECT_EQ(open_a[k].step, open_b[k].step);
    EXPECT_EQ(open_a[k].distance, open_b[k].distance);
    EXPECT_EQ(open_a[k].contact, open_b[k].contact);
  }
  for (size_t r = 0; r < a.residues.size(); ++r) {
    ASSERT_EQ(a.residues[r].atoms.size(), b.residues[r].atoms.size());
    for (size_t k = 0; k < a.residues[r].atoms.size(); ++k)
      EXPECT_EQ(a.residues[r].atoms[k].xyz, b.residues[r].atoms[k].xyz) << r + 1 << " " << a.residues[r].atoms[k].name;
  }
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

// A sampled duplex given by its parameter file, and its model built with
// every open step a failure.
struct RetryCase { const char* name; Kind kind; const char* parameters; };
Model built_closed(const RetryCase& c) {
  Model model = build_direct(c.parameters, c.kind);
  EXPECT_EQ(model.chains.size(), 2u) << c.name;
  for (const OpenStep& s : add_backbone(model))
    ADD_FAILURE() << c.name << ": open step " << s.chain << " " << s.step << ", O3'-P " << s.distance << " A, contact "
                  << s.contact;
  return model;
}

// Sampled duplexes (steps and pairs with real-world spread) with a step the
// sweep leaves open, closed only by the tries after the sweep: in each the
// four-nucleotide try fails and a three-nucleotide one closes the step. Those
// tries move the O3' of the window's last nucleotide, so they must hold the
// link out of the window as well: a try that lets it go can close the open
// step by opening the one after it.
TEST(BackboneRetry, StepClosedAfterTheSweepKeepsTheLinkAfterItClosed) {
  const RetryCase cases[] = {
      {"B-like", Kind::kDna,
       "10 0 1\n"
       "G C W WC      3.93    9.27   29.44    0.15   -1.27    3.61    7.71    4.27   -7.69   -0.07   -0.41    2.86\n"
       "T A W WC     -2.00   -0.25   37.71    0.32   -1.05    3.24   -8.81   -0.89  -12.98   -0.28    0.42    2.88\n"
       "G C W WC     -3.47    8.78   30.83   -0.04   -1.29    3.32    0.62   -4.30  -12.72    0.12   -0.30    2.92\n"
       "G C W WC      1.32   -1.54   41.84   -0.11   -1.02    3.53   -5.26    2.15  -18.39    0.14    0.08    2.85\n"
       "C G W WC     -0.10    3.93   45.07    0.27   -0.72    3.28    6.37   -1.37   -6.78   -0.07   -0.12    2.92\n"
       "T A W WC      0.78   -3.48   30.38    0.06   -0.59    3.46   -4.99   -5.06   -8.71   -0.03    0.27    2.95\n"
       "A T W WC     -2.38    4.03   44.72   -0.01   -0.80    3.31   -5.34   -1.88  -16.59    0.04   -0.11    3.02\n"
       "C G W WC     -1.91   -3.08   41.47   -0.28   -0.91    3.64    4.15    7.95  -10.36    0.22   -0.04    2.98\n"
       "A T W WC     -1.36    7.02   35.42    0.37   -1.26    3.32   -2.24    1.07   -0.50   -0.03    0.26    2.72\n"
       "C G W WC     -1.01    4.75   33.88   -0.50   -1.55    3.07   -0.65   -3.72   -5.50   -0.26   -0.08    2.99\n"},
      {"A-like", Kind::kRna,
       "10 0 1\n"
       "G C W WC      3.22    5.92   37.74    0.40   -2.50    3.85  -10.75    1.58   -1.23   -0.04    0.01    3.04\n"
       "G C W WC      0.64   11.08   26.33    0.49   -2.94    3.64    4.91   -1.58   -3.59   -0.18   -0.40    2.92\n"
       "A U W WC     -2.27    8.12   34.75    0.14   -3.02    3.77    4.15    2.18   -8.14   -0.05    0.20    2.98\n"
       "A U W WC      0.20    9.34   29.28   -0.38   -3.03    3.72   -3.73    2.23  -12.83    0.04    0.10    2.66\n"
       "C G W WC     -0.56   11.65   27.49    0.61   -2.70    3.71   -5.68   -4.87   -9.47   -0.02   -0.07    2.80\n"
       "A U W WC     -1.02   12.11   27.68    0.64   -2.55    3.37    8.11   -2.56   -4.36   -0.18   -0.08    2.89\n"
       "A U W WC      7.25    8.70   27.73    0.25   -2.49    3.42    7.98   -1.54   -7.56    0.06    0.06    3.07\n"
       "C G W WC      0.97    9.44   22.96    0.27   -2.44    3.95  -17.98   -6.09  -12.42   -0.19    0.18    2.77\n"
       "C G W WC      0.37   10.99   32.00   -0.47   -2.97    3.59   -3.04   -0.02   -8.91    0.01    0.35    2.88\n"
       "U A W WC     -0.91    9.64   32.80    0.84   -2.52    3.75   -3.90   -4.73   -6.47   -0.22    0.51    2.76\n"},
      {"A-like, second", Kind::kRna,
       "10 0 1\n"
       "U A W WC      1.68    6.00   35.68    0.37   -2.62    3.84   -2.16   -0.89  -11.30    0.49   -0.04    2.90\n"
       "A U W WC     -4.29   15.71   28.20    1.03   -2.80    3.79   -0.78    1.85   -2.74    0.14    0.58    2.90\n"
       "A U W WC      2.72    8.64   24.99    0.32   -2.02    3.54   -0.15    2.78   -7.87    0.01    0.20    3.05\n"
       "C G W WC      3.10    8.62   30.03   -1.03   -2.71    3.70   -4.20    1.10  -11.12   -0.20   -0.02    2.66\n"
       "U A W WC     -1.07    6.29   33.91    0.68   -2.90    3.44    0.39   -3.29  -10.02    0.21    0.02    3.01\n"
       "U A W WC     -3.07   16.00   37.65    0.54   -2.81    3.87    0.37    0.11  -10.43    0.15    0.33    2.91\n"
       "A U W WC      5.91   11.14   34.34   -0.16   -2.20    3.55   -2.35   -1.17    2.61    0.23    0.17    2.68\n"
       "C G W WC      1.17    9.16   30.67   -0.74   -2.98    3.95    0.68   -0.62  -10.19    0.04   -0.07    2.79\n"
       "G C W WC     -1.53    3.26   37.09   -0.77   -2.76    3.70    5.56   -2.49  -12.07    0.30   -0.15    2.90\n"
       "U A W WC     -1.66   16.03   29.43   -0.08   -2.53    3.46   -8.60    1.44  -11.68   -0.15   -0.20    2.91\n"},
  };
  for (const RetryCase& c : cases) {
    const Model model = built_closed(c);
    for (const ModelChain& chain : model.chains)
      for (int step = 0; step + 1 < static_cast<int>(chain.residues.size()); ++step)
        EXPECT_TRUE(measure_link(chain, step).closed()) << c.name << " " << chain.id << " " << step + 1;
  }
}

// Sampled duplexes where a window closes its links but leaves an atom of
// its last nucleotide within 2.6 A of another (an O3' of strand II at 2.58 A
// from the next O4'; an O2' at 2.53 A from the next O5'): the windows about
// that nucleotide, tried again after the sweep, clear it, and the models
// close everywhere with no backbone atom that near another.
TEST(BackboneRetry, NucleotideLeftWithAContactIsSolvedAgainAboutIt) {
  const RetryCase cases[] = {
      {"B-like", Kind::kDna,
       "10 0 1\n"
       "A T W WC      1.77  -10.09   37.97    0.50   -1.30    3.30   -2.17    0.67  -17.69    0.25    0.27    2.93\n"
       "G C W WC     -4.47   -0.34   45.58    0.58   -1.40    3.38    3.62    0.11  -11.46   -0.03   -0.19    2.98\n"
       "A T W WC      6.69    1.32   40.14   -0.69   -0.54    3.65  -10.26   -2.40   -9.93    0.04    0.18    2.95\n"
       "A T W WC     -1.41    0.03   28.10   -0.23   -0.88    3.26    5.86    8.31   -7.27    0.08    0.32    2.95\n"
       "C G W WC     -3.48    4.82   42.54    0.71   -1.39    3.71    0.79    2.76   -6.50   -0.07   -0.12    2.87\n"
       "C G W WC     -4.81    0.29   33.89    0.64   -1.89    3.43   -2.83   -1.12   -5.82   -0.12    0.05    2.82\n"
       "G C W WC      6.59    6.45   30.65    0.50   -0.75    3.55    7.04    2.61   -9.16   -0.38   -0.06    2.89\n"
       "T A W WC     -0.93    1.71   27.30   -0.83   -1.26    2.93    4.00    0.08  -16.95    0.06   -0.12    2.94\n"
       "A T W WC      3.78   -0.68   38.81   -0.43   -1.51    3.12   -1.93    1.14  -10.86    0.07    0.04    2.89\n"
       "A T W WC      0.31   -4.83   34.36    0.76   -1.45    3.39    7.79   -3.05  -12.50    0.20    0.03    3.00\n"},
      {"A-like", Kind::kRna,
       "10 0 1\n"
       "C G W WC     -2.41    3.16   25.86   -0.09   -2.42    3.40   -9.09    4.10  -16.36    0.17    0.06    2.86\n"
       "C G W WC      0.28    7.72   33.95    0.06   -3.17    4.05    2.53    0.29   -8.55   -0.33    0.14    2.63\n"
       "G C W WC      0.21    5.86   34.49   -0.52   -2.39    3.48   -4.33    2.36  -11.21   -0.18   -0.22    2.95\n"
       "A U W WC     -4.32    9.06   32.60   -0.18   -3.26    3.76   -3.67   -0.02  -11.77    0.28   -0.10    2.73\n"
       "A U W WC     -2.90   12.96   34.44   -0.20   -2.96    4.14    5.80    3.71  -14.56   -0.23   -0.32    2.78\n"
       "G C W WC     -0.49   14.09   37.15   -0.37   -2.85    3.57   -1.81    4.81  -11.95   -0.03    0.19    3.02\n"
       "G C W WC      1.85    5.90   32.21   -0.21   -2.28    3.63   -4.97    0.24  -12.45    0.08    0.07    2.77\n"
       "C G W WC     -4.78   17.05   27.78    0.30   -3.76    3.84    1.93   -1.25  -11.12    0.03    0.03    2.98\n"
       "A U W WC      4.90    2.75   32.32   -0.29   -2.67    3.79   -4.90   -1.21   -2.51    0.22    0.39    2.96\n"
       "C G W WC     -0.50    9.89   39.19    0.47   -2.88    3.75   -4.51    0.66   -6.03    0.24   -0.16    2.93\n"},
  };
  for (const RetryCase& c : cases) {
    const Contact closest = closest_nonbonded(built_closed(c), true);
    EXPECT_GE(closest.distance, 2.6) << c.name << ": " << closest.first << " " << closest.second;
  }
}

// Strand II built beside strand I (against strand I's bases) is kept only
// where strand I's backbone cannot have changed it, and built again after
// strand I otherwise: either way the model is the one built strand after
// strand. The examples, a sampled duplex and a family duplex whose
// sugar-edge pair crowds the strands take both ways; the flag says that both
// the kept and the rebuilt strand are among them.
TEST(BackboneStrands, SideBySideBuildsWhatOneAfterTheOtherBuilds) {
  struct Case { std::string name; Model model; };
  std::vector<Case> cases;
  cases.push_back({"bdna", build_example("bdna", Kind::kDna)});
  cases.push_back({"arna", build_example("arna", Kind::kRna)});
  cases.push_back({"noncanonical", build_example("noncanonical", Kind::kRna)});
  std::mt19937 rng(7);
  cases.push_back({"sampled B-like", build_direct(direct_parameters(sampled_duplex(Form::kB, 10, rng)), Kind::kDna)});
  for (const FamilyCase& f : family_cases())
    if (std::string(f.name) == "tSS")
      cases.push_back({f.name, build_direct(direct_parameters(family_duplex(f.record)), Kind::kRna)});
  int kept = 0, rebuilt = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(c.model.chains.size(), 2u) << c.name;
    Model after = c.model, beside = c.model;
    const std::vector<OpenStep> open_after = add_backbone(after, Strands::kOneAfterOther);
    bool again = false;
    // Called, if strand II is built on its own thread, with chain A complete
    // and chain B as handed over; the build reads chain A no more, so its
    // atoms may be turned round there (and are turned back below).
    int calls = 0;
    const std::vector<OpenStep> open_beside = add_backbone(beside, Strands::kSideBySide, &again, [&](Model& m) {
      ++calls;
      for (size_t ch = 0; ch < 2; ++ch)
        for (size_t r = 0; r < m.chains[ch].residues.size(); ++r) {
          const auto& want = (ch == 0 ? after : c.model).chains[ch].residues[r].atoms;
          const auto& got = m.chains[ch].residues[r].atoms;
          ASSERT_EQ(got.size(), want.size()) << c.name << " " << ch << " " << r;
          for (size_t a = 0; a < want.size(); ++a) EXPECT_EQ(got[a].xyz, want[a].xyz) << c.name << " " << ch;
        }
      for (ModelResidue& residue : m.chains[0].residues) std::reverse(residue.atoms.begin(), residue.atoms.end());
    });
    EXPECT_LE(calls, 1) << c.name;
    if (calls == 1)
      for (ModelResidue& residue : beside.chains[0].residues) std::reverse(residue.atoms.begin(), residue.atoms.end());
    (again ? rebuilt : kept) += 1;
    ASSERT_EQ(open_beside.size(), open_after.size()) << c.name;
    for (size_t i = 0; i < open_after.size(); ++i) {
      EXPECT_EQ(open_beside[i].chain, open_after[i].chain) << c.name;
      EXPECT_EQ(open_beside[i].step, open_after[i].step) << c.name;
      EXPECT_EQ(open_beside[i].distance, open_after[i].distance) << c.name;
      EXPECT_EQ(open_beside[i].contact, open_after[i].contact) << c.name;
    }
    for (size_t ch = 0; ch < 2; ++ch)
      for (size_t r = 0; r < after.chains[ch].residues.size(); ++r) {
        const auto& want = after.chains[ch].residues[r].atoms;
        const auto& got = beside.chains[ch].residues[r].atoms;
        ASSERT_EQ(got.size(), want.size()) << c.name << " " << ch << " " << r;
        for (size_t a = 0; a < want.size(); ++a) {
          EXPECT_EQ(got[a].name, want[a].name) << c.name;
          EXPECT_EQ(got[a].xyz, want[a].xyz) << c.name << " chain " << ch << " residue " << r + 1 << " " << want[a].name;
        }
      }
    std::printf("%s: strand II %s\n", c.name.c_str(), again ? "built again" : "kept");
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(rebuilt, 0);
}

// What the call made when chain A is complete throws comes out of the build,
// once strand II's thread has ended (the sanitizer build sees it if the
// thread outlives what it reads).
TEST(BackboneStrands, WhatTheCallOnChainAThrowsComesOutOfTheBuild) {
  struct Thrown {};
  Model model = build_example("bdna", Kind::kDna);
  bool called = false;
  try {
    add_backbone(model, Strands::kSideBySide, nullptr, [&](Model&) {
      called = true;
      throw Thrown{};
    });
    EXPECT_FALSE(called);
  } catch (const Thrown&) {
    EXPECT_TRUE(called);
  }
}

}  // namespace
}  // namespace strandor::model
