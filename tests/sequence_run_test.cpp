// strandor --sequence S --model OUT through the program, and the same build
// in-process: the model file alone, each strand's letters and kind as asked,
// named pairs opposite the letters they pair with; every refusal with what
// and where, status 1, nothing written; a model with a step left open
// written and ended with status 3 unless --allow-open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/model_run.hpp"
#include "driver/sequence_run.hpp"
#include "support/run_program.hpp"

namespace {

using strandor::testing::ProgramRun;
using strandor::testing::run_program;
using strandor::testing::TempDir;

void prepare(const TempDir& dir) { dir.write("DataSet.dat", strandor::testing::real_templates()); }

struct Residue {
  std::string chain;
  std::string name;
  std::vector<std::string> atoms;
  std::map<std::string, std::vector<double>> xyz;
};

// The residues of an mmCIF model file, chain by chain in file order.
std::vector<Residue> residues(const std::string& cif) {
  std::vector<Residue> out;
  std::istringstream in(cif);
  std::string key;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM ", 0) != 0 && line.rfind("HETATM ", 0) != 0) continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) {
      if (w.size() > 1 && w.front() == '"' && w.back() == '"') w = w.substr(1, w.size() - 2);
      f.push_back(w);
    }
    const std::string here = f[6] + ":" + f[8];
    if (out.empty() || here != key) out.push_back({f[6], f[5], {}, {}});
    key = here;
    out.back().atoms.push_back(f[3]);
    out.back().xyz[f[3]] = {std::stod(f[10]), std::stod(f[11]), std::stod(f[12])};
  }
  return out;
}

// The chain's residue names joined with spaces.
std::string chain_names(const std::vector<Residue>& model, const std::string& chain) {
  std::string out;
  for (const Residue& r : model)
    if (r.chain == chain) out += (out.empty() ? "" : " ") + r.name;
  return out;
}

double distance(const std::vector<double>& a, const std::vector<double>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Ten unique steps of a gently curved B-like helix, in the standard frame.
const std::string kCurvedTable =
    "# step shift slide rise tilt roll twist\n"
    "AA 0.00 -0.10 3.30 0.0 4.0 35.5\nAC 0.10 -0.40 3.35 0.5 1.0 33.0\nAG 0.05 -0.20 3.30 -0.3 3.5 30.5\n"
    "AT 0.00 -0.60 3.30 0.0 1.0 32.0\nCA 0.10 0.30 3.35 0.2 5.5 36.0\nCC 0.00 -0.10 3.35 -0.1 4.5 34.0\n"
    "CG 0.00 0.40 3.35 0.0 6.0 36.5\nGA -0.10 -0.10 3.40 0.4 2.5 37.0\nGC 0.00 -0.10 3.40 0.0 0.5 38.0\n"
    "TA 0.00 0.00 3.35 0.0 3.0 37.0\n";

// The six ways in: each writes its model and nothing else, quietly, with
// each strand's letters and kind as asked and every step closed.
TEST(SequenceRun, BuildsEachWayInAndWritesTheModelAlone) {
  struct Case {
    std::vector<std::string> words;
    const char* model;      // the file written; "-": standard output
    const char* strand1;    // chain A's residue names
    const char* strand2;    // chain B's
  };
  const Case cases[] = {
      {{"--sequence", "GATTACAG", "--model", "g.cif"}, "g.cif", "DG DA DT DT DA DC DA DG",
       "DC DT DG DT DA DA DT DC"},
      {{"--sequence", "gauuacag", "--form", "a-rna", "--model", "r.cif"}, "r.cif", "G A U U A C A G",
       "C U G U A A U C"},
      {{"--sequence", "GATTACAG", "--partner", "CUGUAAUC", "--model", "h.cif"}, "h.cif", "DG DA DT DT DA DC DA DG",
       "C U G U A A U C"},
      // A G.U wobble at pair 4 and a sheared G.A at pair 6: strand II's
      // letters 7 and 5 follow from the names.
      {{"--sequence", "GCGGAGUCGC", "--pair", "4=wobble", "--pair", "6=sheared", "--model", "nc.cif"}, "nc.cif",
       "G C G G A G U C G C", "G C G A A U U C G C"},
      {{"--sequence", "GATTACAG", "--step-table", "curved.txt", "--model", "c.cif"}, "c.cif",
       "DG DA DT DT DA DC DA DG", "DC DT DG DT DA DA DT DC"},
      {{"--model", "-", "--sequence", "GAUC"}, "-", "G A U C", "G A U C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1] + " " + c.model);
    TempDir dir;
    prepare(dir);
    dir.write("curved.txt", kCurvedTable);
    const ProgramRun run = run_program(dir.path(), c.words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string text;
    if (std::string(c.model) == "-") {
      EXPECT_EQ(dir.files(), (std::vector<std::string>{"DataSet.dat", "curved.txt"}));
      EXPECT_EQ(run.out.rfind("data_model\n", 0), 0u);
      text = run.out;
    } else {
      EXPECT_EQ(run.out, "");
      std::vector<std::string> files{"DataSet.dat", "curved.txt", c.model};
      std::sort(files.begin(), files.end());
      EXPECT_EQ(dir.files(), files);
      text = dir.read(c.model);
    }
    const std::vector<Residue> model = residues(text);
    EXPECT_EQ(chain_names(model, "A"), c.strand1);
    EXPECT_EQ(chain_names(model, "B"), c.strand2);
    for (const Residue& r : model) EXPECT_EQ(r.xyz.count("O2'") == 1, r.name.size() == 1) << r.name;
  }
}

// The form decides the helix: its rise per pair from end to end, and the
// step table given instead of it is the one built (its twist summed).
TEST(SequenceRun, FormsAndTheStepTableGiveTheirOwnHelix) {
  struct Case {
    std::vector<std::string> words;
    double low, high;  // the C1' of strand I's pair 1 to pair 12, angstrom
  };
  const Case cases[] = {
      {{"--sequence", "GCGATATCGCGC"}, 33.0, 39.0},                      // b-dna: 11 x 3.3 to 3.4
      {{"--sequence", "GCGATATCGCGC", "--form", "a-dna"}, 20.0, 32.0},   // a rise near 2.6 and a wider radius
      {{"--sequence", "GCGAUAUCGCGC"}, 20.0, 32.0},                      // RNA: a-rna by default
      {{"--sequence", "GCGATATCGCGC", "--partner", "GCGCGAUAUCGC"}, 20.0, 32.0},  // a hybrid too
      {{"--sequence", "GCGATATCGCGC", "--partner", "GCGCGAUAUCGC", "--form", "b-dna"}, 33.0, 39.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    TempDir dir;
    prepare(dir);
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--model", "m.cif"});
    const ProgramRun run = run_program(dir.path(), words);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Residue> model = residues(dir.read("m.cif"));
    ASSERT_EQ(model.size(), 24u);
    const double d = distance(model[0].xyz.at("C1'"), model[11].xyz.at("C1'"));
    EXPECT_GT(d, c.low);
    EXPECT_LT(d, c.high);
  }
}

// Every refusal: one line that says where and what, status 1, nothing
// written.
TEST(SequenceRun, RefusesWithWhatAndWhereAndWritesNothing) {
  struct Case {
    std::vector<std::string> words;
    const char* says;
    bool as_given = false;  // else "--model m.cif" is added where no --model is given
  };
  const Case cases[] = {
      {{"--sequence", "GATXACA"}, "strandor: --sequence, position 4: 'X' is not a base (A C G T U, either case)\n"},
      {{"--sequence", "GATTACA", "--partner", "TTT"},
       "strandor: --partner: 3 letters; --sequence has 7, and the two strands pair letter for letter\n"},
      {{"--sequence", "GATTUCA"},
       "strandor: --sequence, positions 3 and 5: a T and a U in one strand: its kind is not told by its letters (T "
       "DNA, U RNA); --kind names it\n"},
      {{"--sequence", "GATTACA", "--kind", "rna"}, "strandor: --sequence, position 3: a T in a strand of RNA"},
      {{"--sequence", "GATTACA", "extra"}, "\"extra\" cannot stand beside it\n"},
      {{"--sequence", "GATTACA", "--steps", "s.par"}, "are two ways to give the model: give one of them\n"},
      {{"--sequence", "GATTACA", "--form", "z-dna"}, "strandor: --form takes b-dna, a-dna or a-rna, not \"z-dna\"\n"},
      {{"--sequence", "GATTACA", "--partner", "GATTACA"},
       "strandor: pair 1 (--sequence position 1, strand II position 7): G.A is no Watson-Crick pair; name it with "
       "--pair 1=NAME: the names that fit G.A: "},
      {{"--sequence", "GCGGAGUCGC", "--pair", "2=wobble"}, "strandor: --pair 2=wobble: "},
      {{"--sequence", "GCGG", "--pair", "9=wobble"}, "there is no pair 9; the sequence has 4 pairs\n"},
      {{"--sequence", "GCGG", "--pair", "two=wobble"}, "strandor: --pair two=wobble: "},
      {{"--sequence", "GCGG", "--pair", "2=kink"}, "strandor: --pair 2=kink: "},
      {{"--sequence", "GATTACA", "--step-table", "short.txt"},
       "strandor: --step-table short.txt: no step GA (nor TC, the same step read from strand II), which pairs 1 and "
       "2 need\n"},
      {{"--sequence", "GATTACA", "--step-table", "none.txt"}, "strandor: cannot open the step table none.txt\n"},
      {{"--sequence", "GATTACA", "--step-table", "bad.txt"}, "strandor: bad.txt, line 2, field 7 (twist): 'thirty' is not a number\n"},
      {{"--partner", "GATTACA"}, "--partner"},
      {{"--sequence", "GATTACA", "--model", "DataSet.dat"}, "DataSet.dat"},
      {{"--sequence", "GATTACA", "--model", "m.cif", "--parameters", "m.cif"}, "m.cif"},
      {{"--sequence", "GATC", "--sequence", "GATC"}, "strandor: --sequence is given twice\n"},
      {{"--sequence"}, "strandor: --sequence needs the bases of strand I\n", true},
      {{"--sequence", "GATC"}, "strandor: --sequence goes with --model FILE\n", true},
      {{"--sequence", "GATC", "--model", "m.txt"}, "strandor: model file m.txt: the name must end in .cif"},
      {{"--allow-open"}, "strandor: --allow-open goes with --sequence S or --steps FILE\n"},
      {{"--form", "a-rna"}, "strandor: --form goes with --sequence S\n"},
      {{"--steps", "s.par", "--parameters", "p.par"}, "strandor: --parameters goes with --sequence S\n"},
      {{"--model", "-"}, "strandor: --model - (standard output) goes with --sequence S or --steps FILE: a run of the "
                         "legacy words writes its console there\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    if (!c.as_given && std::find(words.begin(), words.end(), "--model") == words.end())
      words.insert(words.end(), {"--model", "m.cif"});
    std::string line;
    for (const std::string& w : words) line += w + " ";
    SCOPED_TRACE(line);
    TempDir dir;
    prepare(dir);
    dir.write("short.txt", "AA 0 -0.2 3.3 0 1 36\n");
    dir.write("bad.txt", "AA 0 -0.2 3.3 0 1 36\nAC 0 -0.2 3.3 0 1 thirty\n");
    const std::vector<std::string> before = dir.files();
    const ProgramRun run = run_program(dir.path(), words);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("strandor: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(dir.files(), before);
  }
}

// A step table that pulls the pairs apart: the model is written with its
// open steps reported, and the run ends with 3 unless --allow-open; --steps
// of the parameter file written (--parameters) builds the same model and
// ends the same way.
TEST(SequenceRun, AnOpenStepEndsTheRunWithThreeUnlessAllowed) {
  std::string far;
  for (const char* step : {"AA", "AC", "AG", "AT", "CA", "CC", "CG", "GA", "GC", "TA"})
    far += std::string(step) + " 0 0 6.5 0 0 36\n";
  struct Case {
    std::vector<std::string> words;
    int status;
  };
  const Case cases[] = {
      {{"--sequence", "GATC", "--step-table", "far.txt", "--model", "m.cif", "--parameters", "p.par"}, 3},
      {{"--sequence", "GATC", "--step-table", "far.txt", "--model", "m.cif", "--allow-open"}, 0},
      {{"--steps", "given.par", "--model", "m.cif"}, 3},
      {{"--steps", "given.par", "--model", "m.cif", "--allow-open"}, 0},
  };
  std::string parameters;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + std::to_string(c.status));
    TempDir dir;
    prepare(dir);
    dir.write("far.txt", far);
    if (!parameters.empty()) dir.write("given.par", parameters);
    const ProgramRun run = run_program(dir.path(), c.words);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find("open step: chain "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("exit status 3") != std::string::npos, c.status == 3) << run.err;
    EXPECT_TRUE(dir.exists("m.cif"));
    if (dir.exists("p.par")) parameters = dir.read("p.par");
  }
  EXPECT_FALSE(parameters.empty());
}

// The parameter file written with --parameters builds the same bases with
// --steps (to the file's four decimals), every step closed. (The backbone
// round a sheared pair may close on another branch from the rounded
// numbers, so only the bases and C1' are compared.)
TEST(SequenceRun, ItsParameterFileBuildsTheSameModelWithSteps) {
  TempDir dir;
  prepare(dir);
  const ProgramRun first = run_program(
      dir.path(), {"--sequence", "GCGGAGUCGC", "--pair", "4=wobble", "--pair", "6=sheared", "--model", "a.cif",
                   "--parameters", "p.par"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const ProgramRun again = run_program(dir.path(), {"--steps", "p.par", "--model", "b.cif"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  const std::vector<Residue> a = residues(dir.read("a.cif"));
  const std::vector<Residue> b = residues(dir.read("b.cif"));
  ASSERT_EQ(a.size(), b.size());
  double worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].atoms, b[i].atoms);
    for (const auto& [atom, xyz] : a[i].xyz)
      if (atom == "C1'" || (atom.find('\'') == std::string::npos && atom[0] != 'P' && atom.rfind("OP", 0) != 0))
        worst = std::max(worst, distance(xyz, b[i].xyz.at(atom)));
  }
  EXPECT_LT(worst, 0.01);
}

// The build in-process, as a library caller makes it: the duplex designed
// with its named pairs, the model with every step closed, and a refusal
// thrown with what and where.
TEST(SequenceRun, BuildsInProcessAndThrowsItsRefusals) {
  TempDir dir;
  prepare(dir);
  strandor::SequenceRequest request;
  request.words.sequence = "GCGGAGUCGC";
  request.words.pairs = {"4=wobble", "6=sheared"};
  request.options.directory = dir.path();
  request.options.template_path = "DataSet.dat";
  const strandor::SequenceBuild build = strandor::build_sequence(request);
  EXPECT_EQ(build.duplex.strand2, "GCGAAUUCGC");
  ASSERT_EQ(build.duplex.named.size(), 10u);
  EXPECT_TRUE(build.duplex.named[3].has_value());
  EXPECT_TRUE(build.duplex.named[5].has_value());
  EXPECT_FALSE(build.duplex.named[4].has_value());
  ASSERT_FALSE(build.built.failed.has_value());
  EXPECT_EQ(build.built.model.chains.size(), 2u);
  EXPECT_TRUE(build.built.model.open_steps.empty());
  EXPECT_EQ(dir.files(), std::vector<std::string>{"DataSet.dat"});

  request.words.partner = "GCGAAUUCGC";
  request.words.pairs = {"4=imino"};
  try {
    strandor::build_sequence(request);
    ADD_FAILURE() << "imino on G.U was built";
  } catch (const strandor::RunRefusal& refusal) {
    EXPECT_EQ(refusal.status, 1);
    EXPECT_NE(refusal.what.find("--pair 4=imino"), std::string::npos) << refusal.what;
  }
}

}  // namespace

namespace {

// The atom `name` of a residue of the model.
const Eigen::Vector3d& atom(const strandor::model::ModelResidue& residue, std::string_view name) {
  for (const strandor::model::ModelAtom& a : residue.atoms)
    if (a.name == name) return a.xyz;
  ADD_FAILURE() << "no atom " << name;
  static const Eigen::Vector3d none = Eigen::Vector3d::Zero();
  return none;
}

// Each named pair that closes in both strand orders, as pair 6 of a
// 12-pair duplex of each form it closes in: every step closed, and its
// hydrogen bonds' donor-acceptor distances in the full model within 0.2 A
// of the exemplars' medians. (docs/forms.md lists the pairs and forms that
// leave a step open.)
TEST(SequenceRun, NamedPairsCloseInBothStrandOrdersWithTheExemplarsBonds) {
  struct Case {
    const char* name;  // in the order base1.base2
    const char* swapped_name;
    char base1, base2;
    std::vector<const char*> forms;
  };
  const Case cases[] = {
      {"wobble", "wobble", 'G', 'U', {"a-rna", "b-dna", "a-dna"}},
      {"sheared", "sheared", 'G', 'A', {"a-rna", "b-dna", "a-dna"}},
      {"imino", "imino", 'G', 'A', {"a-rna", "b-dna"}},
      {"tHH", "tHH", 'A', 'A', {"a-rna", "b-dna", "a-dna"}},
      {"tWH", "tHW", 'A', 'A', {"a-rna", "b-dna"}},
      {"cWW", "cWW", 'U', 'U', {"a-rna", "b-dna", "a-dna"}},
      {"cWW", "cWW", 'C', 'A', {"a-rna", "b-dna", "a-dna"}},
      {"reverse-hoogsteen", "reverse-hoogsteen", 'A', 'U', {"a-rna", "b-dna"}},
      {"cWS", "cSW", 'A', 'C', {"b-dna", "a-dna"}},
      {"cHH", "cHH", 'A', 'G', {"b-dna"}},
      {"tWH", "tHW", 'G', 'G', {"b-dna"}},
      // '+' pairs, closed in one of their two ways of lying (one nucleotide
      // syn either way)
      {"hoogsteen", "hoogsteen", 'A', 'U', {"a-rna", "b-dna", "a-dna"}},
      {"cWH", "cHW", 'G', 'G', {"a-rna", "b-dna", "a-dna"}},
      {"reverse-wc", "reverse-wc", 'A', 'U', {"a-rna", "b-dna"}},
  };
  TempDir dir;
  prepare(dir);
  int bonds = 0;
  for (const Case& c : cases)
    for (const char* form : c.forms)
      for (const bool swapped : {false, true}) {
        const bool dna = std::string(form) != "a-rna";
        auto letter = [&](char b) { return dna && b == 'U' ? 'T' : b; };
        const char one_letter = letter(swapped ? c.base2 : c.base1);
        const char two_letter = letter(swapped ? c.base1 : c.base2);
        const std::string name = swapped ? c.swapped_name : c.name;
        strandor::SequenceRequest request;
        request.words.sequence = std::string("GCGCG") + one_letter + "CGCGCG";
        request.words.partner = std::string("CGCGCG") + two_letter + "CGCGC";
        request.words.form = form;
        request.words.pairs = {"6=" + name};
        request.options.directory = dir.path();
        request.options.template_path = "DataSet.dat";
        SCOPED_TRACE(std::string(form) + " " + one_letter + "." + two_letter + " " + name);
        const strandor::SequenceBuild build = strandor::build_sequence(request);
        ASSERT_FALSE(build.built.failed.has_value());
        EXPECT_TRUE(build.built.model.open_steps.empty()) << build.built.model.open_steps.size() << " open";
        ASSERT_TRUE(build.duplex.named[5].has_value());
        const auto& one = build.built.model.chains[0].residues[5];
        const auto& two = build.built.model.chains[1].residues[6];
        for (const strandor::forms::HydrogenBond& b : build.duplex.named[5]->bonds()) {
          const double d = (atom(one, b.atom1) - atom(two, b.atom2)).norm();
          EXPECT_NEAR(d, b.distance, 0.2) << b.atom1 << "-" << b.atom2;
          ++bonds;
        }
      }
  EXPECT_GT(bonds, 50);
}

}  // namespace
