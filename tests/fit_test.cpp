// strandor-fit: the program's own models fitted and rebuilt, the reference
// structures against their floor, and the input it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "assembly/atom_table.hpp"
#include "assembly/helix.hpp"
#include "driver/parameter_file.hpp"
#include "driver/run.hpp"
#include "fit/command.hpp"
#include "fit/fitter.hpp"
#include "fit/pair_fit.hpp"
#include "fit/parameter_text.hpp"
#include "fit/structure.hpp"
#include "support/run_program.hpp"

namespace strandor::fit {
namespace {

using strandor::testing::TempDir;

const std::string kFitData = std::string(STRANDOR_TEST_DATA) + "/fit";

// A model built by the program, its strands written as chains A and B.
std::string build_model(const std::string& parameters, const std::string& sequence = "") {
  TempDir dir;
  dir.write("parameter.loc", parameters);
  if (!sequence.empty()) dir.write("sequence.ply", sequence);
  RunOptions options;
  options.template_path = STRANDOR_REAL_TEMPLATES;
  options.directory = dir.path();
  std::ostringstream out, err;
  EXPECT_EQ(run({}, options, out, err), 0) << out.str() << err.str();
  std::istringstream in(dir.read("allatoms.pdb"));
  std::vector<std::string> atoms;
  int last = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM", 0) == 0) {
      atoms.push_back(line);
      last = std::max(last, std::stoi(line.substr(22, 4)));
    }
  std::string pdb;
  for (std::string& line : atoms) {
    line[21] = std::stoi(line.substr(22, 4)) <= last / 2 ? 'A' : 'B';
    pdb += line + "\n";
  }
  return pdb + "END\n";
}

// The same model built in-process and written as mmCIF with six decimals:
// the coordinates as the program computes them, before its coordinate file
// rounds them to three.
struct Built {
  PairLetters letters;
  PairParameters pair;
  HelicalValues step;
};

std::string build_model_cif(const std::vector<Built>& pairs) {
  Units units;
  PairBuilder builder(units, STRANDOR_REAL_TEMPLATES);
  auto table = std::make_unique<AtomTable>();
  BaseAtoms first, second;
  int i = 0;
  for (const Built& b : pairs) {
    PairParameters p = b.pair;
    builder.genbp(b.letters, p, first, second, 1, ++i);
    append_pair(*table, i, b.letters.b1, first, b.letters.b2, second);
    move_by_step(*table, b.step);
  }
  const int n = static_cast<int>(pairs.size());
  std::string cif =
      "data_model\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
      "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
      "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
      "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n"
      "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n";
  int serial = 0;
  char line[200];
  // Strand I residues 1 ... N, then strand II N + 1 ... 2N (residue
  // 2N + 1 - i pairs with i).
  for (int residue = 1; residue <= 2 * n; ++residue) {
    const int pair = residue <= n ? residue : 2 * n + 1 - residue;
    const int raw = residue <= n ? 2 * pair - 1 : 2 * pair;
    for (int a = 0; a < table->natom; ++a) {
      const auto k = static_cast<std::size_t>(a);
      if (table->raw_residue[k] != raw) continue;
      const std::string name(table->atom_name[k].trimmed());
      const char letter = table->residue_name[k][3];
      std::snprintf(line, sizeof line, "ATOM %d %c \"%s\" . %c %c %d %.6f %.6f %.6f 1 0 %d %c 1\n", ++serial, name[0],
                    name.c_str(), letter, residue <= n ? 'A' : 'B', residue, static_cast<double>(table->x[k]),
                    static_cast<double>(table->y[k]), static_cast<double>(table->z[k]), residue,
                    residue <= n ? 'A' : 'B');
      cif += line;
    }
  }
  return cif;
}

StructureInput read_text(const std::string& pdb, const std::optional<std::string>& pairs = std::nullopt,
                         const ReadOptions& options = {}) {
  return read_structure_text(pdb, "model.pdb", pairs, options);
}

FitOptions fit_options() {
  FitOptions o;
  o.template_path = STRANDOR_REAL_TEMPLATES;
  return o;
}

struct Pair {
  std::string label;
  StepParameters step;
  PairParameters pair;
};

std::string direct_file(const std::vector<Pair>& pairs) {
  std::string text = std::to_string(pairs.size()) + " 0 1\n";
  for (const Pair& p : pairs) {
    text += p.label + "  ";
    for (float v : {p.step.tilt, p.step.roll, p.step.twist, p.step.shift, p.step.slide, p.step.rise, p.pair.buckle,
                    p.pair.opening, p.pair.propeller, p.pair.stagger, p.pair.shear, p.pair.stretch})
      text += field_text(v);
    text += "\n";
  }
  return text;
}

// Every family the program writes, each pair with buckle and opening away
// from 0 and propeller of both signs, in one helix.
std::vector<Pair> every_family() {
  const std::string bases[6][2] = {{"G", "C"}, {"A", "U"}, {"C", "G"}, {"U", "A"}, {"A", "G"}, {"G", "A"}};
  std::vector<Pair> pairs;
  int n = 0;
  for (char e1 : {'W', 'H', 'S'})
    for (char e2 : {'W', 'H', 'S'})
      for (char o : {'C', 'T'}) {
        const auto& b = bases[n % 6];
        const float sign = n % 2 ? 1.0f : -1.0f;
        Pair p;
        p.label = b[0] + " " + b[1] + " " + e1 + " " + e2 + o;
        p.step = {1.5f + 0.25f * static_cast<float>(n % 3), 4.5f - 0.5f * static_cast<float>(n % 4), 30.0f + static_cast<float>(n % 5),
                  0.2f, -1.5f + 0.1f * static_cast<float>(n % 3), 3.3f + 0.05f * static_cast<float>(n % 2)};
        p.pair = {sign * (4.0f + static_cast<float>(n % 3)), 3.0f + 0.5f * static_cast<float>(n % 4), sign * 12.0f, 0.25f, 0.4f * sign, 2.9f + 0.02f * static_cast<float>(n % 5)};
        pairs.push_back(p);
        ++n;
      }
  return pairs;
}

// What a round trip reaches, printed so that a run shows how close the fit
// comes and not only that it passes: the largest parameter error and the
// rebuilt model's RMSD. (A negative `largest`: not measured.)
void print_reached(const char* what, double largest, const FitResult& r) {
  if (largest >= 0) std::printf("%s: largest parameter error %.4f\n", what, largest);
  std::printf("%s: whole model rebuilt %.4f A over %d atoms\n", what, r.model_rmsd, r.model_atoms);
}

double expect_recovered(const std::vector<Pair>& pairs, const FitResult& r, double tolerance) {
  double largest = 0;
  EXPECT_EQ(r.pairs.size(), pairs.size());
  if (r.pairs.size() != pairs.size()) return largest;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE(pairs[i].label + " pair " + std::to_string(i + 1));
    EXPECT_EQ(family_label(r.pairs[i].letters), pairs[i].label);
    const PairParameters& want = pairs[i].pair;
    const PairParameters& got = r.pairs[i].written;
    const float w[6] = {want.buckle, want.opening, want.propeller, want.stagger, want.shear, want.stretch};
    const float g[6] = {got.buckle, got.opening, got.propeller, got.stagger, got.shear, got.stretch};
    for (int j = 0; j < 6; ++j) {
      EXPECT_NEAR(g[j], w[j], tolerance) << "pair parameter " << j;
      largest = std::max(largest, static_cast<double>(std::abs(g[j] - w[j])));
    }
    if (i + 1 == pairs.size()) continue;  // the last step only moves the finished model
    const StepParameters& ws = pairs[i].step;
    const StepParameters& gs = r.steps[i].written;
    const float sw[6] = {ws.tilt, ws.roll, ws.twist, ws.shift, ws.slide, ws.rise};
    const float sg[6] = {gs.tilt, gs.roll, gs.twist, gs.shift, gs.slide, gs.rise};
    for (int j = 0; j < 6; ++j) {
      EXPECT_NEAR(sg[j], sw[j], tolerance) << "step parameter " << j;
      largest = std::max(largest, static_cast<double>(std::abs(sg[j] - sw[j])));
    }
  }
  return largest;
}

std::string pair_list(const std::vector<Pair>& pairs) {
  const std::size_t n = pairs.size();
  std::string list;
  for (std::size_t i = 0; i < n; ++i)
    list += "A:" + std::to_string(i + 1) + " B:" + std::to_string(2 * n - i) + " " + pairs[i].label + "\n";
  return list;
}

std::vector<Built> as_built(const std::vector<Pair>& pairs) {
  std::vector<Built> out;
  for (const Pair& p : pairs) {
    StepParameters step = p.step;
    apply_step_defaults(step);
    const StepConversion c = step_to_helical(step, StepPrecision::kDirect);
    EXPECT_EQ(c.fault, StepFault::kNone);
    out.push_back({{p.label[0], p.label[2], p.label[4], p.label[6], p.label[7]}, p.pair, c.values});
  }
  return out;
}

// Full precision: every parameter comes back to the four decimals written.
TEST(FitRoundTrip, EveryFamilyRecoversItsParametersFromTheModelAsComputed) {
  const std::vector<Pair> pairs = every_family();
  const FitResult r = fit_structure(read_text(build_model_cif(as_built(pairs)), pair_list(pairs)), fit_options());
  print_reached("every family, as computed", expect_recovered(pairs, r, 0.0015), r);
  EXPECT_LE(r.model_rmsd, 0.002);
}

// From the program's coordinate file, whose three decimals limit how closely
// the parameters come back; the rebuilt model still lands on the file's
// coordinates to about their rounding.
TEST(FitRoundTrip, EveryFamilyFromTheCoordinateFile) {
  const std::vector<Pair> pairs = every_family();
  const FitResult r = fit_structure(read_text(build_model(direct_file(pairs)), pair_list(pairs)), fit_options());
  print_reached("every family, coordinate file", expect_recovered(pairs, r, 0.02), r);
  EXPECT_LE(r.model_rmsd, 0.002);
}

// Without the families: any family can place two rigid bases, so the
// family found may differ from the one built, but the model comes back.
TEST(FitRoundTrip, EveryFamilyWithoutTheFamiliesGivenRebuildsTheModel) {
  const FitResult r = fit_structure(read_text(build_model(direct_file(every_family()))), fit_options());
  print_reached("every family, families searched", -1.0, r);
  EXPECT_LE(r.pairs_rmsd, r.floor + 0.0005);
  EXPECT_LE(r.model_rmsd, 0.002);
}

TEST(FitRoundTrip, SequenceModeModelWithoutAPairListComesBackWatsonCrick) {
  const std::string strand = "CGCGAATTCGCG";
  StepParameters step{0.01f, 0.43f, 36.0f, 0.0f, -1.14f, 3.39f};
  apply_step_defaults(step);
  const HelicalValues h = step_to_helical(step, StepPrecision::kSequence).values;
  std::vector<Built> built;
  for (char b : strand) built.push_back({sequence_pair_letters(b), sequence_pair_parameters(), h});
  for (const std::string& model :
       {build_model_cif(built), build_model(strandor::testing::read_file(std::string(STRANDOR_EXAMPLES) + "/bdna/parameter.loc"),
                                            strandor::testing::read_file(std::string(STRANDOR_EXAMPLES) + "/bdna/sequence.ply"))}) {
    const bool exact = model.rfind("data_", 0) == 0;
    SCOPED_TRACE(exact ? "as computed" : "coordinate file");
    const FitResult r = fit_structure(read_text(model), fit_options());
    ASSERT_EQ(r.pairs.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(r.pairs[i].letters.b1, strand[i]);
      EXPECT_EQ(family_label(r.pairs[i].letters).substr(4), "W WC");
      // The sequence-mode pair: propeller -10, stretch 2.8, the rest 0.001.
      // Buckle and opening both next to 0 leave the hinge axis all but
      // undefined, so they come back only as the geometry they make.
      const PairParameters& p = r.pairs[i].written;
      const double tolerance = exact ? 0.0015 : 0.03;
      for (float v : {p.buckle, p.opening, p.stagger, p.shear}) EXPECT_NEAR(v, 0.001, 0.05);
      EXPECT_NEAR(p.propeller, -10.0, tolerance);
      EXPECT_NEAR(p.stretch, 2.8, tolerance);
    }
    EXPECT_LE(r.model_rmsd, 0.002);
    EXPECT_EQ(r.model_atoms, 252);
    print_reached(exact ? "sequence mode, as computed" : "sequence mode, coordinate file", -1.0, r);
  }
}

// The reference structures: the rebuilt model as close as the pairs allow.
TEST(FitReference, FibreDuplexesRebuildWithinTheirPairFloor) {
  for (const char* name : {"fiber-bdna-12-base.pdb", "fiber-arna-12-base.pdb"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(STRANDOR_TEST_DATA) + "/examples/reference/" + name;
    const FitResult r = fit_structure(read_structure(path, std::nullopt, {}), fit_options());
    for (const PairFit& p : r.pairs) EXPECT_EQ(family_label(p.letters).substr(4), "W WC");
    EXPECT_LE(r.pairs_rmsd, r.floor + 0.0005);
    EXPECT_LE(r.model_rmsd, r.pairs_rmsd + 0.005);
  }
}

TEST(FitReference, HairpinStemsWithTheirNonCanonicalPairs) {
  ReadOptions options;
  options.letter_of["CBV"] = 'C';
  const StructureInput input = read_structure(kFitData + "/srl-430d.pdb", kFitData + "/srl-430d.pairs", options);
  ASSERT_EQ(input.pairs.size(), 10u);
  // Every prefix of the list: the model as close as its pairs allow. The
  // last pair, G14.A17 with G on strand I as the list orders it, is one
  // that no step the program accepts reaches in its sheared family (the
  // pair frame faces the other way: a half turn the step's twist cannot
  // make); another family, equally close as a pair, is placed 0.1 A off.
  for (std::size_t n = 1; n <= input.pairs.size(); ++n) {
    SCOPED_TRACE(n);
    StructureInput prefix = input;
    prefix.pairs.resize(n);
    const FitResult r = fit_structure(prefix, fit_options());
    EXPECT_LE(r.pairs_rmsd, r.floor + 0.001);
    EXPECT_LE(r.model_rmsd, r.floor + (n < 10 ? 0.005 : 0.02));
    if (n < 10) continue;
    EXPECT_EQ(r.model_atoms, 212);
    // The reverse-Hoogsteen U11.A20 and the sheared A12.G19 come out as such.
    EXPECT_EQ(family_label(r.pairs[6].letters), "U A W HT");
    EXPECT_EQ(family_label(r.pairs[7].letters), "A G H ST");
    // Every pair as the list orders it: G14 of G14.A17 on strand I.
    for (std::size_t k = 0; k < r.pairs.size(); ++k)
      EXPECT_EQ(r.pairs[k].letters.b1, prefix.bases[static_cast<std::size_t>(prefix.pairs[k].first)].letter) << k;
    EXPECT_LE(r.steps[8].rmsd, 0.11);
    // The full model's backbone follows the chain: its strands are open
    // only where the list leaves out the loop (A:7-A:10, A:21-A:23).
    ASSERT_TRUE(r.rebuilt);
    ASSERT_EQ(r.rebuilt->open_steps.size(), 2u);
    EXPECT_EQ(r.rebuilt->open_steps[0].from + "-" + r.rebuilt->open_steps[0].to, "A:6-A:11");
    EXPECT_EQ(r.rebuilt->open_steps[1].from + "-" + r.rebuilt->open_steps[1].to, "A:20-A:24");
    // Strand II (A17 G18 G19 A20 G24 C25 CBV27 A26 ... read as letters)
    // holds no U: both strands are RNA, and so rebuilt.
    EXPECT_TRUE(r.rna[0] && r.rna[1]);
    EXPECT_EQ(r.kind, "rna");
    EXPECT_TRUE(r.rebuilt->rna[0] && r.rebuilt->rna[1]);
  }
}

// Bad input: a clear message, status 1, nothing written.
TEST(FitCommand, RefusesBadInputAndWritesNothing) {
  const std::string duplex = build_model(direct_file({every_family()[0], every_family()[1], every_family()[2]}));
  auto without = [&](const std::string& pattern) {
    std::istringstream in(duplex);
    std::string out;
    for (std::string line; std::getline(in, line);)
      if (line.find(pattern) == std::string::npos) out += line + "\n";
    return out;
  };
  auto renamed = [&](const std::string& from, const std::string& to) {
    std::string out = duplex;
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 1)) out.replace(at, from.size(), to);
    return out;
  };
  struct Case {
    const char* what;
    std::string structure;  // empty: no such file
    std::string pairs;      // empty: no pair list
    const char* message;
  };
  const Case cases[] = {
      {"no structure file", "", "", "cannot open the structure file"},
      {"not a structure", "data_x\nloop_\n_atom_site.id\n1 2 3\n", "", "cannot read the structure"},
      {"chains of different lengths", without(" A   3 "), "", "different lengths"},
      {"a base atom missing", without(" N7    G A   1"), "", "has no atom N7"},
      {"a modified residue", renamed("  G A   1", "CBV A   1"), "", "CBV, a modified residue"},
      {"a residue not there", duplex, "A:1 B:6\nA:9 B:4\n", "no residue A:9"},
      {"a family that does not fit the residues", duplex, "A:1 B:6 C G W WC\n", "the family names CG"},
      {"a pair list line of the wrong shape", duplex, "A:1\n", "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> words = {(dir / "in.pdb").string(), "-o", (dir / "out.loc").string(), "--templates",
                                      STRANDOR_REAL_TEMPLATES};
    if (!c.structure.empty()) dir.write("in.pdb", c.structure);
    if (!c.pairs.empty()) {
      dir.write("pairs", c.pairs);
      words.insert(words.end(), {"--pairs", (dir / "pairs").string()});
    }
    std::ostringstream out, err;
    EXPECT_EQ(fit_command(words, "", out, err), kFitInputError);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_FALSE(dir.exists("out.loc"));
    EXPECT_EQ(out.str(), "");
  }
}

// gemmi reads integer fields without an overflow check: a number too large
// for an int is refused with its tag, never read wrapped around. Of a PDB
// file only the coordinate records are read: a DBREF offset too large for an
// int, or a LINK record cut short where its distance starts (gemmi reads past
// its end), changes nothing.
TEST(FitInput, FieldsTheReaderMishandles) {
  const std::vector<Pair> pairs{every_family()[0], every_family()[1], every_family()[2]};
  const std::string cif = build_model_cif(as_built(pairs));
  const std::string first_atom_tail = " 1 0 1 A 1\n";
  ASSERT_NE(cif.find(first_atom_tail), std::string::npos);
  for (const char* number : {"83222222222", "-2147483649", "2147483648"}) {
    SCOPED_TRACE(number);
    std::string bad = cif;
    bad.replace(bad.find(first_atom_tail), first_atom_tail.size(), std::string(" 1 0 ") + number + " A 1\n");
    try {
      read_text(bad);
      ADD_FAILURE() << "read";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find("_atom_site.auth_seq_id: the number " + std::string(number) + " is too large"),
                std::string::npos)
          << e.what();
    }
  }
  std::string fits = cif;  // the largest int: strand I's first residue renumbered
  for (std::size_t at = fits.find(first_atom_tail); at != std::string::npos; at = fits.find(first_atom_tail, at))
    fits.replace(at, first_atom_tail.size(), " 1 0 2147483647 A 1\n");
  EXPECT_EQ(read_text(fits).bases.size(), 2 * pairs.size());

  const std::string pdb = build_model(direct_file(pairs));
  const std::string dbref =
      "DBREF1 1ABC A    1     3  UNP                  X\n"
      "DBREF2 1ABC A     UNP                        9999999999  9999999999\n"
      "LINK         O3'  DC A   1                 P    DG A   2                 na\n";
  const StructureInput plain = read_text(pdb), with_dbref = read_text(dbref + pdb);
  ASSERT_EQ(with_dbref.bases.size(), plain.bases.size());
  ASSERT_EQ(with_dbref.pairs.size(), plain.pairs.size());
  for (std::size_t k = 0; k < plain.bases.size(); ++k) EXPECT_EQ(with_dbref.bases[k].letter, plain.bases[k].letter);
}

TEST(FitCommand, WritesTheParameterFileAndTheReport) {
  TempDir dir;
  dir.write("in.pdb", build_model(direct_file({every_family()[0], every_family()[1]})));
  std::ostringstream out, err;
  ASSERT_EQ(fit_command({(dir / "in.pdb").string(), "-o", (dir / "out.loc").string(), "--report",
                         (dir / "report").string()},
                        STRANDOR_REAL_TEMPLATES, out, err),
            kFitOk)
      << err.str();
  EXPECT_EQ(err.str(), "");
  const std::string parameters = dir.read("out.loc");
  EXPECT_EQ(parameters.substr(0, 6), "2 0 1\n");
  // The report ends with the model rebuilt: its bases, the full model with
  // its backbone and its open steps, the strands' kinds and the command.
  const std::string report = dir.read("report");
  const std::size_t whole = report.find("whole model, rebuilt by the program:");
  ASSERT_NE(whole, std::string::npos) << report;
  const std::string tail = report.substr(whole);
  EXPECT_TRUE(std::regex_match(tail, std::regex("whole model, rebuilt by the program:  0\\.00[0-9]{2} A over [0-9]+ atoms\n"
                                                 "full model, with its backbone:        the structure has no "
                                                 "backbone atoms to compare\n"
                                                 "open steps of the full model: none\n"
                                                 "kinds: strand I RNA, strand II RNA\n"
                                                 "rebuild: strandor .*/out\\.loc --model MODEL-FILE --kind rna\n")))
      << tail;
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"in.pdb", "out.loc", "report"}));
}

// The --kind that builds each strand as the structure has it: dna, rna
// (where no strand holds a T, which --kind rna refuses), else auto where
// its rule (a strand with a U and no T RNA, with a T DNA, with neither its
// partner's kind) gives them, else none.
TEST(FitKinds, TheKindThatRebuildsEachStrandAsItIs) {
  struct Case {
    bool rna1, rna2;
    const char *strand1, *strand2;
    const char* kind;
  };
  const Case cases[] = {
      {false, false, "CGAT", "ATCG", "dna"}, {false, false, "CGAU", "AUCG", "dna"},
      {true, true, "CGAU", "AUCG", "rna"},   {true, true, "CCGG", "CCGG", "rna"},
      {true, true, "CGAT", "AUCG", ""},      // ribothymidine: no kind builds an RNA strand with a T
      {true, false, "CGAU", "ATCG", "auto"}, {false, true, "CGAT", "GGCA", ""},  // strand II takes strand I's
      {false, true, "CGAT", "GGUA", "auto"}, {true, false, "CGGA", "CCAT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.strand1) + " " + c.strand2);
    EXPECT_EQ(kind_for({c.rna1, c.rna2}, c.strand1, c.strand2), c.kind);
  }
}

// The old format of an archive file (tests/fit/README.md) fits as the
// current file it was made from.
TEST(FitReference, AnOldFormatFileFitsAsItsCurrentForm) {
  const std::string reference = std::string(STRANDOR_TEST_DATA) + "/examples/reference/fiber-bdna-12-base.pdb";
  FitOptions options = fit_options();
  options.rebuild = false;
  const FitResult old = fit_structure(read_structure(kFitData + "/fiber-bdna-12-old-format.pdb", std::nullopt, {}), options);
  const FitResult current = fit_structure(read_structure(reference, std::nullopt, {}), options);
  EXPECT_EQ(old.parameter_file, current.parameter_file);
  EXPECT_EQ(old.kind, "dna");  // single-letter names, no sugar: the T's say DNA
}

// A fit that means something: where the Watson-Crick description of
// complementary bases fits within kMeaningfulMargin of the best, it is the
// one taken, and no pair is described with an angle beyond +/-90 degrees
// where a description within fits as well. 1BNA's terminal G12.C13 is
// placed best (0.0392 A) by a G C H SC with buckle -80 and propeller 171;
// its Watson-Crick description reaches 0.0477 A.
TEST(FitReference, WatsonCrickWhereItFitsWithinTheMargin) {
  const FitResult r = fit_structure(read_structure(std::string(STRANDOR_TEST_DATA) + "/model/crystals/1bna.pdb", std::nullopt, {}), fit_options());
  ASSERT_EQ(r.pairs.size(), 12u);
  for (std::size_t k = 0; k < r.pairs.size(); ++k) {
    SCOPED_TRACE(k + 1);
    const PairFit& p = r.pairs[k];
    EXPECT_EQ(family_label(p.letters).substr(4), "W WC");
    for (float angle : {p.written.buckle, p.written.opening, p.written.propeller}) EXPECT_LE(std::abs(angle), 90.0f);
    EXPECT_GE(p.margin, -kMeaningfulMargin);
  }
  EXPECT_LT(r.pairs[11].margin, 0.0);  // another description fits G12.C13 better, within the margin
}

// Pairs the fit cannot describe well (families forced by the list onto
// pairs of other families) are fitted, and the report and standard error
// say so.
TEST(FitCommand, WarnsOfPairsThatFitFarAboveTheirFloor) {
  TempDir dir;
  dir.write("in.pdb", strandor::testing::read_file(std::string(STRANDOR_TEST_DATA) +
                                                   "/examples/reference/fiber-bdna-12-base.pdb"));
  dir.write("pairs", "A:1 B:24 C G S ST\nA:2 B:23 G C H HT\n");
  std::ostringstream out, err;
  ASSERT_EQ(fit_command({(dir / "in.pdb").string(), "--pairs", (dir / "pairs").string(), "-o", (dir / "p.loc").string(),
                         "--report", (dir / "report").string()},
                        STRANDOR_REAL_TEMPLATES, out, err),
            kFitOk);
  EXPECT_TRUE(std::regex_match(err.str(), std::regex("warning: the pairs fit [1-9]\\.[0-9]{4} A above their floor, "
                                                     "more than 0\\.1 A: the residues may not be paired as the fit "
                                                     "describes them\n")))
      << err.str();
  EXPECT_NE(dir.read("report").find(err.str()), std::string::npos);
}

// Beyond the legacy files' limits (295 pairs in the coordinate file's
// columns): the rebuild takes the model path, and the model comes back.
TEST(FitLong, ADuplexBeyondTheLegacyFilesIsFittedAndRebuilt) {
  // A B-form duplex of the program's sequence-mode pairs.
  std::vector<Pair> pairs;
  for (int i = 0; i < 300; ++i)
    pairs.push_back({i % 3 ? "G C W WC" : "A T W WC", {0.5f, 0.5f, 36.0f, 0.1f, 0.1f, 3.38f},
                     sequence_pair_parameters()});
  const FitResult r = fit_structure(read_text(build_model_cif(as_built(pairs)), pair_list(pairs)), fit_options());
  ASSERT_TRUE(r.rebuilt);
  EXPECT_EQ(r.pairs.size(), 300u);
  EXPECT_LE(r.model_rmsd, 0.002);
  EXPECT_TRUE(r.rebuilt->open_steps.empty());
  EXPECT_EQ(r.kind, "dna");
  print_reached("300 pairs", -1.0, r);
}


// A command line it does not understand: its one-line message, the pointer
// to --help, status 2 and nothing on standard output. A value is the next
// word whatever it is, and the first help option ends the line.
TEST(FitCommand, RefusesCommandLinesItDoesNotUnderstand) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  const Case cases[] = {
      {{}, "no structure file"},
      {{"--nyopt", "2", "x.pdb"}, "--nyopt takes 0 or 1"},
      {{"--nyopt", "01", "x.pdb"}, "--nyopt takes 0 or 1"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--help=1"}, "unknown option --help=1"},
      {{"--bogus", "-h"}, "unknown option --bogus"},
      {{"a.pdb", "b.pdb"}, "one structure file only"},
      {{"--map", "CBV=X", "a.pdb"}, "--map takes RESIDUE=LETTER with a letter A, G, C, U or T"},
      {{"--map", "=C", "a.pdb"}, "--map takes RESIDUE=LETTER with a letter A, G, C, U or T"},
      {{"--map", "CBV", "a.pdb"}, "--map takes RESIDUE=LETTER with a letter A, G, C, U or T"},
      {{"a.pdb", "--templates"}, "--templates needs a value"},
      {{"a.pdb", "-o"}, "-o needs a value"},
      {{"-o", "-h"}, "no structure file"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += " " + w;
    SCOPED_TRACE(line);
    std::ostringstream out, err;
    EXPECT_EQ(fit_command(c.words, STRANDOR_REAL_TEMPLATES, out, err), kFitUsageError);
    EXPECT_EQ(err.str(), std::string("strandor-fit: ") + c.message + "\nTry 'strandor-fit --help'.\n");
    EXPECT_EQ(out.str(), "");
  }
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--help"}, {"-h", "--bogus"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(fit_command(words, "/where/DataSet.dat", out, err), kFitOk);
    EXPECT_EQ(out.str().rfind("Usage: strandor-fit [OPTIONS] STRUCTURE-FILE\n", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("the template data file (default /where/DataSet.dat)\n"), std::string::npos);
    EXPECT_EQ(err.str(), "");
  }
}

// The option words of a text: a word that starts with one or two hyphens
// after a blank, a comma or a quote (so not a hyphen inside a value name).
std::set<std::string> option_words(const std::string& text) {
  static const std::regex word(R"((?:^|[\s,"])(--?[A-Za-z][A-Za-z0-9-]*))");
  std::set<std::string> words;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
    words.insert((*it)[1]);
  return words;
}

// The manual page's option list names exactly the options --help lists: in
// --help the label of each option line (up to its help column), in the page
// the tag line of each .TP entry under OPTIONS, its escapes undone.
TEST(FitCommand, ManualPageNamesExactlyTheOptionsHelpLists) {
  std::ostringstream out, err;
  ASSERT_EQ(fit_command({"--help"}, "DataSet.dat", out, err), kFitOk);
  std::set<std::string> help;
  std::istringstream help_lines(out.str());
  for (std::string line; std::getline(help_lines, line);)
    if (line.rfind("  -", 0) == 0) {
      const std::set<std::string> words = option_words(line.substr(0, line.find("  ", 2)));
      help.insert(words.begin(), words.end());
    }
  ASSERT_TRUE(help.count("--output") && help.count("--help")) << out.str();

  const std::string page = strandor::testing::read_file(std::string(STRANDOR_TEST_DATA) + "/../docs/strandor-fit.1");
  const std::size_t from = page.find("\n.SH OPTIONS\n");
  ASSERT_NE(from, std::string::npos);
  const std::size_t to = page.find("\n.SH ", from + 1);
  std::istringstream page_lines(page.substr(from, to - from));
  std::set<std::string> manual;
  bool tag = false;
  for (std::string line; std::getline(page_lines, line); tag = line == ".TP") {
    if (!tag) continue;
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    const std::set<std::string> words = option_words(line);
    manual.insert(words.begin(), words.end());
  }
  EXPECT_EQ(manual, help);
}

TEST(FitFields, FourDecimalsWhereTheyFitAndNoNegativeZero) {
  EXPECT_EQ(field_text(31.54), " 31.5400");
  EXPECT_EQ(field_text(-113.5931), "-113.593");
  EXPECT_EQ(field_text(-0.00001), "  0.0000");
  EXPECT_EQ(written_value(2.86), std::strtof("2.8600", nullptr));
}

}  // namespace
}  // namespace strandor::fit
