// The nucleotides whose A-DNA classes the backbone solver let go to close a
// step: recorded in both model formats and on standard error, with the
// alpha, gamma and phase the model holds; none where nothing was let go.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <gemmi/cif.hpp>

#include "model/model_file.hpp"
#include "support/model_chains.hpp"
#include "support/run_program.hpp"

namespace {

using namespace strandor::model;
using strandor::testing::ProgramRun;
using strandor::testing::run_program;
using strandor::testing::TempDir;
using strandor::model::testing_support::read_model_text;

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) out.push_back(line);
  return out;
}

// Each record as the two files write it: the 5' residue has no alpha; the
// widest record still fits the PDB's 80 columns.
TEST(ReleasedNucleotides, AreRecordedInBothFormats) {
  Model model;
  for (const char* id : {"A", "B"}) {
    ModelChain chain{id, Kind::kDna, {}};
    for (int r = 0; r < 3; ++r) chain.residues.push_back({'C', "DC", {{"C1'", "C", Eigen::Vector3d(r * 5.0, 0, 0)}}});
    model.chains.push_back(chain);
  }
  const double none = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ReleasedNucleotide n;
    const char* remark;
    const char* alpha;
    const char* gamma;
    const char* phase;
  };
  const std::vector<Case> cases{
      {{"A", 1, none, 170.24, 150.06}, "REMARK 999 RELEASED: CHAIN A, RESIDUE 1, ALPHA NONE, GAMMA 170.2, P 150.1", ".",
       "170.2", "150.1"},
      {{"B", 2, -160.0, -120.54, 17.3}, "REMARK 999 RELEASED: CHAIN B, RESIDUE 2, ALPHA -160.0, GAMMA -120.5, P 17.3",
       "-160.0", "-120.5", "17.3"},
      {{"B", 99999, -179.94, -179.94, 359.94},
       "REMARK 999 RELEASED: CHAIN B, RESIDUE 99999, ALPHA -179.9, GAMMA -179.9, P 359.9", "-179.9", "-179.9",
       "359.9"},
  };
  for (const Case& c : cases) model.released.push_back(c.n);
  TempDir dir;
  write_model_file(model, dir / "m.pdb", ModelFormat::kPdb, {"Strandor", "test"});
  write_model_file(model, dir / "m.cif", ModelFormat::kMmcif, {"Strandor", "test"});
  const std::string pdb = dir.read("m.pdb"), cif = dir.read("m.cif");
  const std::vector<std::string> remarks = lines_starting(pdb, "REMARK 999 RELEASED");
  ASSERT_EQ(remarks.size(), cases.size()) << pdb;
  gemmi::cif::Document doc = gemmi::cif::read_string(cif);
  gemmi::cif::Table rows =
      doc.blocks.at(0).find("_strandor_released_nucleotide.", {"auth_asym_id", "auth_seq_id", "alpha", "gamma", "phase"});
  ASSERT_EQ(rows.length(), cases.size()) << cif;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.remark);
    EXPECT_EQ(remarks[i], std::string(c.remark) + std::string(80 - std::string(c.remark).size(), ' '));
    EXPECT_EQ(rows[i][0], c.n.chain);
    EXPECT_EQ(rows[i][1], std::to_string(c.n.residue));
    EXPECT_EQ(rows[i][2], c.alpha);
    EXPECT_EQ(rows[i][3], c.gamma);
    EXPECT_EQ(rows[i][4], c.phase);
  }

  // Nothing let go, nothing written.
  model.released.clear();
  write_model_file(model, dir / "m.pdb", ModelFormat::kPdb, {"Strandor", "test"});
  write_model_file(model, dir / "m.cif", ModelFormat::kMmcif, {"Strandor", "test"});
  EXPECT_EQ(dir.read("m.pdb").find("RELEASED"), std::string::npos);
  EXPECT_EQ(dir.read("m.cif").find("_strandor_released"), std::string::npos);
}

double degrees(double radians) { return radians * 180.0 / M_PI; }

double torsion(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c, const Eigen::Vector3d& d) {
  const Eigen::Vector3d b1 = b - a, b2 = c - b, b3 = d - c;
  const Eigen::Vector3d n1 = b1.cross(b2), n2 = b2.cross(b3);
  return degrees(std::atan2(b2.norm() * b1.dot(n2), n1.dot(n2)));
}

// The difference of two angles in degrees, folded into [0, 180].
double apart(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

const Eigen::Vector3d& atom(const ModelResidue& r, const std::string& name) {
  for (const ModelAtom& a : r.atoms)
    if (a.name == name) return a.xyz;
  ADD_FAILURE() << "no atom " << name;
  static const Eigen::Vector3d zero = Eigen::Vector3d::Zero();
  return zero;
}

// The sugar's pseudorotation phase from its five ring torsions (Altona &
// Sundaralingam 1972), 0 to 360.
double phase_of(const ModelResidue& r) {
  const Eigen::Vector3d &c1 = atom(r, "C1'"), &c2 = atom(r, "C2'"), &c3 = atom(r, "C3'"), &c4 = atom(r, "C4'"),
                        &o4 = atom(r, "O4'");
  const double v0 = torsion(c4, o4, c1, c2), v1 = torsion(o4, c1, c2, c3), v2 = torsion(c1, c2, c3, c4),
               v3 = torsion(c2, c3, c4, o4), v4 = torsion(c3, c4, o4, c1);
  const double s = 2.0 * v2 * (std::sin(36.0 * M_PI / 180.0) + std::sin(72.0 * M_PI / 180.0));
  double p = degrees(std::atan2((v4 + v1) - (v3 + v0), s));
  return p < 0 ? p + 360.0 : p;
}

// The noncanonical example built as DNA lets go the classes of four
// nucleotides (two of each strand) round its sheared and reverse-Hoogsteen
// pairs, and says so on standard error and in the file, with the alpha,
// gamma and phase the written model measures; its steps all close and the
// run ends with 0. Built as RNA (never held), and a B-DNA duplex, no
// nucleotide is let go and nothing is said.
TEST(ReleasedNucleotides, AreSaidWithTheAnglesTheModelHolds) {
  const std::string fixture =
      strandor::testing::read_file(std::filesystem::path(STRANDOR_EXAMPLES) / "noncanonical" / "parameter.loc");
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::string file;  // the model file
    int released;
  };
  const std::vector<Case> cases{
      {"noncanonical as DNA", {"--model", "m.pdb", "--kind", "dna"}, "m.pdb", 4},
      {"noncanonical as DNA, mmCIF", {"--model", "m.cif", "--kind", "dna"}, "m.cif", 4},
      {"noncanonical as RNA", {"--model", "m.pdb", "--kind", "rna"}, "m.pdb", 0},
      {"B-DNA", {"--sequence", "GATTACAGATTACA", "--model", "m.pdb"}, "m.pdb", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("DataSet.dat", strandor::testing::real_templates());
    dir.write("parameter.loc", fixture);
    const ProgramRun run = run_program(dir.path(), c.words);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "open step").empty()) << run.err;
    const std::vector<std::string> said = lines_starting(run.err, "released nucleotide: ");
    EXPECT_EQ(lines_starting(run.err, "").size(), said.size()) << run.err;
    ASSERT_EQ(static_cast<int>(said.size()), c.released) << run.err;
    const std::string file = dir.read(c.file);
    if (c.file == "m.cif") {
      gemmi::cif::Document doc = gemmi::cif::read_string(file);
      gemmi::cif::Table rows = doc.blocks.at(0).find("_strandor_released_nucleotide.", {"auth_seq_id"});
      EXPECT_EQ(static_cast<int>(rows.length()), c.released);
      continue;
    }
    const std::vector<std::string> remarks = lines_starting(file, "REMARK 999 RELEASED: ");
    ASSERT_EQ(static_cast<int>(remarks.size()), c.released) << file;
    if (c.released == 0) {
      EXPECT_EQ(file.find("RELEASED"), std::string::npos);
      continue;
    }
    const Model model = read_model_text(file, Kind::kDna);
    ASSERT_EQ(model.chains.size(), 2u);
    bool outside = false;
    for (size_t i = 0; i < said.size(); ++i) {
      SCOPED_TRACE(said[i]);
      char chain = 0, strand[4] = "", alpha_text[16] = "";
      int residue = 0;
      double gamma = 0, phase = 0;
      ASSERT_EQ(std::sscanf(said[i].c_str(),
                            "released nucleotide: chain %c (strand %3[I]), residue %d, alpha/gamma/pucker let out of "
                            "the A-DNA classes to close its step: alpha %15[^,], gamma %lf, phase %lf",
                            &chain, strand, &residue, alpha_text, &gamma, &phase),
                6);
      char remark[120];
      std::snprintf(remark, sizeof remark, "REMARK 999 RELEASED: CHAIN %c, RESIDUE %d, ALPHA %s, GAMMA %.1f, P %.1f",
                    chain, residue, std::string(alpha_text) == "none" ? "NONE" : alpha_text, gamma, phase);
      EXPECT_EQ(remarks[i].substr(0, std::string(remark).size()), remark);
      const ModelChain& ch = model.chains[chain == 'A' ? 0 : 1];
      ASSERT_GE(residue, 2);  // the fixture's nucleotides let go all have a link before them
      ASSERT_LE(residue, static_cast<int>(ch.residues.size()));
      const ModelResidue &r = ch.residues[residue - 1], &before = ch.residues[residue - 2];
      const double alpha = std::stod(alpha_text);
      EXPECT_LE(apart(alpha, torsion(atom(before, "O3'"), atom(r, "P"), atom(r, "O5'"), atom(r, "C5'"))), 0.2);
      EXPECT_LE(apart(gamma, torsion(atom(r, "O5'"), atom(r, "C5'"), atom(r, "C4'"), atom(r, "C3'"))), 0.2);
      EXPECT_LE(apart(phase, phase_of(r)), 5.0);
      // The A classes: alpha within 60 degrees of -65, gamma of 55, the phase within 70 of 16.
      outside = outside || apart(alpha, -65) > 60 || apart(gamma, 55) > 60 || apart(phase, 16) > 70;
    }
    EXPECT_TRUE(outside) << "no nucleotide said to be let go lies outside the A classes";
  }
}

}  // namespace
