// strandor --steps FILE --model OUT through the program: the model file
// alone and a quiet console; every refusal with what and where, status 1,
// nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace {

using strandor::testing::ProgramRun;
using strandor::testing::run_program;
using strandor::testing::TempDir;

// Three pairs of fibre B-DNA, from the field's analysis of it.
const std::string kThreePairs =
    "   3 base-pairs\n"
    "   0  ***local base-pair & step parameters***\n"
    "      Shear  Stretch  Stagger Buckle Prop-Tw Opening   Shift  Slide    Rise    Tilt    Roll   Twist\n"
    "C-G     0.14   -0.18    0.10   -0.26  -15.15   -1.31    0.00    0.00    0.00    0.00    0.00    0.00\n"
    "G-C    -0.14   -0.18    0.10    0.26  -15.15   -1.31   -0.00    0.41    3.34   -0.00    1.70   33.92\n"
    "A-T     0.03   -0.10    0.09   -0.04  -15.13   -1.89   -0.00    0.54    3.38   -0.00    1.72   38.00\n";

// The file with line `line` (from 1) replaced.
std::string with_line(int line, const std::string& text) {
  std::string out;
  int n = 0;
  for (std::size_t at = 0; at < kThreePairs.size();) {
    const std::size_t end = kThreePairs.find('\n', at);
    out += ++n == line ? text : kThreePairs.substr(at, end - at);
    out += '\n';
    at = end + 1;
  }
  return out;
}

void prepare(const TempDir& dir) { dir.write("DataSet.dat", strandor::testing::real_templates()); }

int atom_records(const std::string& text) {
  int n = 0;
  for (std::size_t at = text.find("\nATOM"); at != std::string::npos; at = text.find("\nATOM", at + 1)) ++n;
  return n;
}

// The model file and nothing else: no coordinate file, report or banner;
// nothing on standard output, nothing on standard error when every step
// closes. Full nucleotides and bases only, mmCIF and PDB.
TEST(StepsRun, WritesTheModelFileAloneAndKeepsTheConsoleQuiet) {
  struct Case {
    std::vector<std::string> words;
    const char* model;
    int atoms;  // ATOM records
  };
  // Bases, their hydrogens and C1': C 13, G 16, A 15, T 15 atoms; full
  // nucleotides add the backbone (a 5' end without a phosphate).
  const Case cases[] = {
      {{"--steps", "s.par", "--model", "m.cif", "--bases-only"}, "m.cif", 88},
      {{"--model", "m.pdb", "--steps", "s.par"}, "m.pdb", -1},
      {{"--kind", "dna", "--bases-only", "--steps", "s.par", "--model", "m.pdb"}, "m.pdb", 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    TempDir dir;
    prepare(dir);
    dir.write("s.par", kThreePairs);
    const ProgramRun run = run_program(dir.path(), c.words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"DataSet.dat", c.model, "s.par"}));
    const std::string model = dir.read(c.model);
    if (c.atoms >= 0) EXPECT_EQ(atom_records(model), c.atoms);
    else EXPECT_GT(atom_records(model), 88);  // full nucleotides
    EXPECT_EQ(model.find("HETATM"), std::string::npos);
  }
}

// Each refusal names what and where (the file, line and field of the
// parameter file), ends with status 1 and leaves every file as it was: a
// model file already there keeps its bytes.
TEST(StepsRun, RefusesWithFileLineAndFieldAndWritesNothing) {
  struct Case {
    const char* what;
    std::string parameters;           // s.par; empty: none
    std::vector<std::string> words;   // empty: --steps s.par --model m.cif
    std::string error;                // the whole of standard error
    bool templates = true;            // DataSet.dat in the directory
    const char* steps_file = "s.par";  // where the parameters are written
  };
  const std::vector<std::string> plain = {"--steps", "s.par", "--model", "m.cif"};
  const Case cases[] = {
      {"a letter without a template", with_line(5, "G-I    -0.14   -0.18    0.10    0.26  -15.15   -1.31   -0.00    0.41    3.34   -0.00    1.70   33.92"),
       {}, "strandor: s.par, line 5, pair name: 'G-I': I has no template (the template file holds the bases A, C, G, T and U only)\n"},
      {"a letter of no base at all", with_line(6, "A-X 0 0 0 0 0 0 0 0 3.4 0 0 36"), {},
       "strandor: s.par, line 6, pair name: 'A-X': 'X' is no standard base (A C G T U I P; lower case for a modified base)\n"},
      {"fewer than twelve numbers", with_line(5, "G-C -0.14 -0.18 0.10 0.26 -15.15 -1.31 -0.00 0.41 3.34 -0.00 1.70"), {},
       "strandor: s.par, line 5, row: 11 numbers after the pair name, 12 expected (six pair, six step parameters)\n"},
      {"a field that is no number", with_line(6, "A-T 0 0 0 0 0 0 0 0 3.4 0 0 3x6  # a typo"), {},
       "strandor: s.par, line 6, twist: '3x6' is not a number\n"},
      {"a pair count above the rows", with_line(1, "   4 base-pairs"), {},
       "strandor: s.par, line 1, pair count: 4 pairs, but the file has 3 rows\n"},
      {"a pair count below the rows", with_line(1, "2"), {},
       "strandor: s.par, line 6, pair count: a row beyond the 2 pairs of line 1\n"},
      {"a singular step", with_line(6, "A-T 0 0 0 0 0 0 0 0 3.4 108 144 36"), {},
       "strandor: s.par, line 6, tilt and roll: they bend the step by 180.0000 degrees; at 180 the two pairs' normals "
       "are antiparallel and the twist has no meaning (at most 180 is read)\n"},
      {"no such parameter file", "", {}, "strandor: cannot open the standard parameter file s.par\n"},
      {"no template file", kThreePairs, {}, "strandor: cannot open the template file DataSet.dat\n", false},
      {"a T forced into RNA", kThreePairs, {"--steps", "s.par", "--model", "m.cif", "--kind", "rna"},
       "strandor: model file m.cif not written: strand II holds a T, which an RNA chain cannot hold: use --kind dna or --kind "
       "auto\n"},
      {"a legacy parameter file beside it", kThreePairs, {"p.loc", "--steps", "s.par", "--model", "m.cif"},
       "strandor: --steps FILE stands instead of the legacy words (a parameter file, -inp, -out): \"p.loc\" cannot "
       "stand beside it\n"},
      {"a legacy output option beside it", kThreePairs, {"--steps", "s.par", "-out", "o.pdb", "--model", "m.cif"},
       "strandor: --steps FILE stands instead of the legacy words (a parameter file, -inp, -out): \"-out\" cannot "
       "stand beside it\n"},
      {"without a model file", kThreePairs, {"--steps", "s.par"}, "strandor: --steps goes with --model FILE\n"},
      {"without its file", kThreePairs, {"--model", "m.cif", "--steps"}, "strandor: --steps needs a file name\n"},
      {"given twice", kThreePairs, {"--steps", "s.par", "--model", "m.cif", "--steps", "s.par"},
       "strandor: --steps is given twice\n"},
      {"the model file is the parameter file", kThreePairs, {"--steps", "s.cif", "--model", "./s.cif"},
       "strandor: model file ./s.cif is the standard parameter file s.cif of this run\n", true, "s.cif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.templates) prepare(dir);
    if (!c.parameters.empty()) dir.write(c.steps_file, c.parameters);
    dir.write("m.cif", "an earlier model\n");
    const std::vector<std::string> before = dir.files();
    const ProgramRun run = run_program(dir.path(), c.words.empty() ? plain : c.words);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(dir.files(), before);
    EXPECT_EQ(dir.read("m.cif"), "an earlier model\n");
  }
}

// The model file may not be the template file, by any name (a link here).
TEST(StepsRun, RefusesAModelFileThatIsTheTemplateFile) {
  TempDir dir;
  prepare(dir);
  dir.write("s.par", kThreePairs);
  std::filesystem::create_symlink("DataSet.dat", dir / "m.cif");
  const std::string templates = dir.read("DataSet.dat");
  const ProgramRun run = run_program(dir.path(), {"--steps", "s.par", "--model", "m.cif"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("strandor: model file m.cif is the template file DataSet.dat of this run", 0), 0u)
      << run.err;
  EXPECT_EQ(dir.read("DataSet.dat"), templates);
}

// A template file that stops the legacy run stops this one with the same
// status, in one line that names it.
TEST(StepsRun, ATemplateFileThatStopsTheLegacyRunStopsThisOne) {
  struct Case {
    const char* what;
    std::string from, to;  // the template file's text, changed
    std::string error;
    int status;
  };
  const Case cases[] = {
      {"a bad number", "COMPND  ADE W      15", "COMPND  ADE W      1x",
       "strandor: template file DataSet.dat: input conversion error, unit 1, file DataSet.dat\n", 64},
      {"a block over 40 atoms", "COMPND  ADE W      15", "COMPND  ADE W      41",
       "strandor: template file DataSet.dat: Template block at record 22 declares 41 atoms; the most is 40\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string templates = strandor::testing::real_templates();
    const std::size_t at = templates.find(c.from);
    ASSERT_NE(at, std::string::npos);
    templates.replace(at, c.from.size(), c.to);
    dir.write("DataSet.dat", templates);
    dir.write("s.par", kThreePairs);
    const ProgramRun run = run_program(dir.path(), {"--steps", "s.par", "--model", "m.cif"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(dir.exists("m.cif"));
  }
}

}  // namespace
