// The model file of --model: the "--" command-line words beside every legacy
// form, their refusals, what the model holds (chains, numbering, residue
// names by kind), the models beyond the legacy limits, and the legacy files
// byte for byte the same with and without the "--" words. Models are read
// back with gemmi.
#include <gtest/gtest.h>

#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/select.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/polyheur.hpp>

#include <Eigen/Core>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "model/model_file.hpp"
#include "support/run_program.hpp"
#include "version.hpp"

namespace fs = std::filesystem;
using namespace strandor::testing;

namespace {

// A direct-mode record: the label, then 8-column fields from column 11.
std::string record(const std::string& label, const std::vector<std::string>& fields) {
  // Resizing to 10 characters pads a short label and cuts a long one, so the first field starts at
  // column 11 whatever the label's length.
  std::string r = label;
  r.resize(10, ' ');
  // Right-aligns each field: "3.38" gets 4 spaces in front and ends at column 18 if it is the
  // first. The min keeps the unsigned subtraction from wrapping below zero; a field longer than 8
  // characters is added whole and pushes the ones after it to the right.
  for (const std::string& f : fields) r += std::string(8 - std::min<std::size_t>(8, f.size()), ' ') + f;
  return r + "\n";
}

// A Watson-Crick pair with B-DNA steps.
std::string wc_pair(const std::string& label, const std::string& rise = "3.38") {
  // The rise is the sixth of twelve fields and the one value a caller can change. The long helices
  // pass a smaller rise, so that thousands of pairs span less length.
  return record(label, {"0.01", "0.43", "36.00", "0.00", "-1.14", rise, "0.00", "0.00", "-10.00", "0.00", "0.00", "2.90"});
}

// Direct mode: the pairs' labels in order, each a Watson-Crick B-DNA pair.
std::string direct(const std::vector<std::string>& labels, const std::string& rise = "3.38") {
  // The header is the pair count, then 0 for direct mode, where the sequence-mode tests write 1,
  // then 1. The count comes from the labels, so it cannot disagree with the records below it.
  std::string text = std::to_string(labels.size()) + " 0 1\n";
  for (const std::string& l : labels) text += wc_pair(l, rise);
  return text;
}

std::string bdna_parameters() { return read_file(examples_dir() / "bdna/parameter.loc"); }
std::string bdna_sequence() { return read_file(examples_dir() / "bdna/sequence.ply"); }

// The comparison is case-sensitive, and a name that ends neither in .pdb nor in .ent goes to the
// CIF reader. That is how m.CIF and m.mmcif are read back.
gemmi::Structure read_model(const fs::path& file) {
  if (file.extension() == ".pdb" || file.extension() == ".ent") return gemmi::read_pdb_file(file.string());
  return gemmi::make_structure(gemmi::cif::read_file(file.string()));
}

// Names keep the chain's residue order and repeats stay, so a test can compare the result with a
// strand written out from its 5' end.
std::vector<std::string> residue_names(const gemmi::Chain& chain) {
  std::vector<std::string> names;
  for (const gemmi::Residue& r : chain.residues) names.push_back(r.name);
  return names;
}

// Everything a run leaves: console, standard error, status, every file.
struct Outcome {
  ProgramRun run;
  // (name, content) pairs in the order dir.files() lists them. The tests compare these vectors
  // whole, and one of them takes an entry by its index, so the order matters as well as the
  // contents.
  std::vector<std::pair<std::string, std::string>> files;
};

// Runs the program in a directory of its own that holds just the inputs. The files are read after
// the run, so the result includes the inputs too, and an input changed by the run shows up as a
// difference. The file named leave_out is dropped from the result.
Outcome run_in(const std::vector<std::pair<std::string, std::string>>& inputs, const std::vector<std::string>& words,
               const std::string& leave_out = "") {
  TempDir dir;
  for (const auto& [name, content] : inputs) dir.write(name, content);
  Outcome o;
  o.run = run_program(dir.path(), words);
  for (const std::string& name : dir.files())
    if (name != leave_out) o.files.push_back({name, dir.read(name)});
  return o;
}

// Each legacy line runs once without "--" words, and that outcome is the yardstick for its
// variants. Output, errors, status and files must be equal, but the status need not be 0, so a
// legacy form that ends badly is held to the same rule.
TEST(ModelWords, BesideEveryLegacyFormTheLegacyRunIsUnchanged) {
  // The same parameters stand under three names, so a legacy form finds the same helix whichever
  // of these files it opens.
  const std::string params = bdna_parameters();
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"DataSet.dat", real_templates()}, {"parameter.loc", params}, {"p.loc", params}, {"fort.2", params},
      {"sequence.ply", bdna_sequence()}};
  struct Case {
    std::vector<std::string> legacy;
    std::vector<std::vector<std::string>> with;  // the same line with "--" words, wherever they stand
  };
  // The variants put the "--" words before, between and after the legacy words, even between -inp
  // and its file name. The program must take them out before it reads the legacy words by
  // position.
  const std::vector<Case> cases = {
      {{}, {{"--model", "m.cif"}, {"--model", "m.pdb", "--kind", "dna"}, {"--bases-only", "--model", "m.cif"}}},
      {{"p.loc"}, {{"p.loc", "--model", "m.cif"}, {"--model", "m.cif", "p.loc"}}},
      {{"-inp", "p.loc"}, {{"-inp", "--model", "m.mmcif", "p.loc"}, {"-inp", "p.loc", "--kind", "auto", "--model", "m.ent"}}},
      {{"-out", "o.pdb"}, {{"-out", "o.pdb", "--model", "m.cif"}}},
      {{"-par", "p.loc", "-pdb", "o.pdb"}, {{"-par", "p.loc", "--model", "m.cif", "-pdb", "o.pdb"}}},
      {{"-out", "o.pdb", "-inp", "p.loc"}, {{"--model", "m.CIF", "-out", "o.pdb", "-inp", "p.loc"}}},
      {{"a", "b", "c"}, {{"a", "--model", "m.cif", "b", "c"}}},
  };
  for (const Case& c : cases) {
    const Outcome before = run_in(inputs, c.legacy);
    for (const std::vector<std::string>& words : c.with) {
      std::string line;
      for (const std::string& w : words) line += w + " ";
      SCOPED_TRACE(line);
      std::string model;
      // The model's name is the word after --model. Testing i + 1 against the size keeps words[i +
      // 1] in range and stays correct for an empty list, where size() - 1 would wrap.
      for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "--model") model = words[i + 1];
      // The run is made here and not through run_in because the model has to be read back from the
      // directory, which must still exist at that point.
      TempDir dir;
      for (const auto& [name, content] : inputs) dir.write(name, content);
      const ProgramRun run = run_program(dir.path(), words);
      EXPECT_EQ(run.out, before.run.out);
      EXPECT_EQ(run.err, before.run.err);
      EXPECT_EQ(run.status, before.run.status);
      std::vector<std::pair<std::string, std::string>> files;
      // The model is the one file the legacy run lacks. With it left out, the two lists must match
      // in names, order and contents, inputs included.
      for (const std::string& name : dir.files())
        if (name != model) files.push_back({name, dir.read(name)});
      EXPECT_EQ(files, before.files);
      // An ASSERT, so that a missing model ends the test here and the reader is not given a file
      // that does not exist.
      ASSERT_TRUE(dir.exists(model));
      const gemmi::Structure st = read_model(dir / model);
      ASSERT_EQ(st.models.size(), 1u);
      EXPECT_EQ(st.models[0].chains.size(), 2u);
    }
  }
}

// A refusal comes before any work: exact message, empty standard output, status 1, and a directory
// whose files have the same names and contents as before the run.
TEST(ModelWords, RefusalsWriteNothing) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // Some lines break two rules, and the expected text fixes which one is reported. In "--model
  // a.cif --model" the repeat wins over the missing name, and "-h --kind dna" is refused, not
  // answered with the help. A word that starts with "--" is not taken as a file name. Clashes are
  // found on the resolved path, but the message shows the name as it was typed.
  const std::vector<Case> cases = {
      {{"--model"}, "strandor: --model needs a file name\n"},
      {{"--model", "--kind", "dna"}, "strandor: --model needs a file name\n"},
      {{"--model", ""}, "strandor: --model needs a file name\n"},
      {{"--model", "m.txt"},
       "strandor: model file m.txt: the name must end in .cif or .mmcif (PDBx/mmCIF), .pdb or .ent (PDB)\n"},
      {{"--model", "cif"},
       "strandor: model file cif: the name must end in .cif or .mmcif (PDBx/mmCIF), .pdb or .ent (PDB)\n"},
      {{"--model", "a.cif", "--model", "b.cif"}, "strandor: --model is given twice\n"},
      {{"--model", "a.cif", "--model"}, "strandor: --model is given twice\n"},
      {{"--kind", "dna", "--model", "m.cif", "--kind", "rna"}, "strandor: --kind is given twice\n"},
      {{"--kind", "", "--model", "m.cif"}, "strandor: --kind takes auto, dna or rna, not \"\"\n"},
      {{"-h", "--kind", "dna"}, "strandor: --kind goes with --model FILE\n"},
      {{"--modle", "m.cif"}, "strandor: unknown option --modle (strandor --help lists the options)\n"},
      {{"--HELP"}, "strandor: unknown option --HELP (strandor --help lists the options)\n"},
      {{"-inp", "--inp"}, "strandor: unknown option --inp (strandor --help lists the options)\n"},
      {{"--kind", "xna", "--model", "m.cif"}, "strandor: --kind takes auto, dna or rna, not \"xna\"\n"},
      {{"--kind", "DNA", "--model", "m.cif"}, "strandor: --kind takes auto, dna or rna, not \"DNA\"\n"},
      {{"--kind"}, "strandor: --kind needs auto, dna or rna\n"},
      {{"--kind", "dna"}, "strandor: --kind goes with --model FILE\n"},
      {{"--bases-only"}, "strandor: --bases-only goes with --model FILE\n"},
      {{"--model", "allatoms.pdb"}, "strandor: model file allatoms.pdb is the coordinate file allatoms.pdb of this run\n"},
      {{"--model", "./sub/../allatoms.pdb"},
       "strandor: model file ./sub/../allatoms.pdb is the coordinate file allatoms.pdb of this run\n"},
      {{"-out", "m.pdb", "--model", "m.pdb"}, "strandor: model file m.pdb is the coordinate file m.pdb of this run\n"},
      {{"-pdb", "o.pdb", "-inp", "p.cif", "--model", "p.cif"},
       "strandor: model file p.cif is the parameter file p.cif of this run\n"},
      {{"p.cif", "--model", "p.cif"}, "strandor: model file p.cif is the parameter file p.cif of this run\n"},
      {{"--model", "link.cif", "p.cif"},
       "strandor: model file link.cif is the parameter file p.cif of this run (the same file through a link)\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    TempDir dir;
    // Old files stand under names the refused lines could write to, such as allatoms.pdb, m.pdb,
    // m.cif and a.cif. A run that opened one of them for writing before refusing would change its
    // content and fail the last check.
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"DataSet.dat", real_templates()}, {"parameter.loc", direct({"G C W WC"})}, {"p.cif", direct({"G C W WC"})},
        {"allatoms.pdb", "old model\n"}, {"m.pdb", "old\n"}, {"m.cif", "old\n"}, {"a.cif", "old\n"}};
    for (const auto& [name, content] : inputs) dir.write(name, content);
    // The folder has to exist for ./sub/../allatoms.pdb to lead to a file on disk.
    fs::create_directory(dir / "sub");
    // The link's target is relative, so it resolves against the directory that holds the link and
    // reaches this case's own p.cif.
    fs::create_symlink("p.cif", dir / "link.cif");
    const ProgramRun run = run_program(dir.path(), c.words);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
    // The list is in the order dir.files() gives, with the capital D first. double.hlx is not in
    // it: a refused run does not even open the report.
    std::vector<std::string> expected = {"DataSet.dat", "a.cif",  "allatoms.pdb", "link.cif",
                                         "m.cif",       "m.pdb",  "p.cif",        "parameter.loc", "sub"};
    EXPECT_EQ(dir.files(), expected);
    for (const auto& [name, content] : inputs) EXPECT_EQ(dir.read(name), content) << name;
  }
}

TEST(ModelWords, HelpAndVersionNameTheModelOptionsAndOpenNothing) {
  // The directory is empty, without DataSet.dat or parameters, so a status of 0 shows that the
  // help is answered before any input is looked for. It also wins over a --model or --kind given
  // before or after it, provided the line is valid.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{
           {"--help"}, {"--model", "m.cif", "--help"}, {"-h", "--model", "m.cif"}, {"--kind", "dna", "--help"}}) {
    TempDir dir;
    const ProgramRun run = run_program(dir.path(), words);
    EXPECT_EQ(run.status, 0);
    for (const char* mention : {"--model", "--kind auto|dna|rna", "--bases-only", ".cif", ".pdb"})
      EXPECT_NE(run.out.find(mention), std::string::npos) << mention;
    EXPECT_TRUE(dir.files().empty());
  }
  TempDir dir;
  const ProgramRun run = run_program(dir.path(), {"--version", "--model", "m.cif"});
  EXPECT_EQ(run.out, std::string("Strandor version ") + strandor::kVersion + "\n");
  EXPECT_TRUE(dir.files().empty());
}

// The program's version, as --version gives it, is the one the model files
// record (the mmCIF _software category, the PDB REMARK 999 line) and the
// built manual pages' title lines carry.
TEST(ModelWords, EveryFileThatNamesTheVersionNamesTheProgramsVersion) {
  const std::string version = strandor::kVersion;
  TempDir dir;
  dir.write("DataSet.dat", real_templates());
  dir.write("parameter.loc", direct({"G C W WC", "A T W WC"}));
  EXPECT_EQ(run_program(dir.path(), {"--version"}).out, "Strandor version " + version + "\n");
  ASSERT_EQ(run_program(dir.path(), {"--model", "m.cif", "--bases-only"}).status, 0);
  // The newlines at both ends tie the match to whole lines, so a longer version that merely starts
  // with this one does not pass, and the two items must follow each other directly.
  EXPECT_NE(dir.read("m.cif").find("\n_software.name Strandor\n_software.version " + version + "\n"), std::string::npos);
  ASSERT_EQ(run_program(dir.path(), {"--model", "m.pdb", "--bases-only"}).status, 0);
  // A PDB record is 80 columns wide, so the expected text is padded with spaces to 80. With its
  // newline that makes the 81 characters compared, and the remark must be the very first line of
  // the file.
  std::string remark = "REMARK 999 MODEL BUILT BY Strandor VERSION " + version;
  remark.resize(80, ' ');
  EXPECT_EQ(dir.read("m.pdb").substr(0, 81), remark + "\n");
  // The pages are read from the build's output folder, which the build passes in as a macro. If a
  // page has no .TH line the title stays empty and the check fails, showing the empty title.
  for (const char* page : {"strandor.1", "strandor-fit.1"}) {
    std::istringstream lines(read_file(fs::path(STRANDOR_BUILT_MANUAL_PAGES) / page));
    std::string title;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(".TH ", 0) == 0) title = line;
    EXPECT_NE(title.find("\"Strandor " + version + "\""), std::string::npos) << page << ": " << title;
  }
}

// Each extension of the format table chooses its format, in either case, and
// the format's writer writes a file gemmi reads as that format; other names
// choose none.
TEST(ModelFormats, EachExtensionChoosesItsFormatWhoseWriterWritesIt) {
  using namespace strandor::model;
  // The smallest model that still shows structure after a round trip: one chain of two residues,
  // each with a single C1' atom, 5 A apart. It is built by hand, so the writers are tested without
  // running the program.
  Model model;
  ModelChain chain{"A", Kind::kDna, {}};
  for (int r = 0; r < 2; ++r)
    chain.residues.push_back({'C', "DC", {{"C1'", "C", Eigen::Vector3d(r * 5.0, 1.0, -2.0)}}});
  model.chains.push_back(chain);
  for (const ModelFormatName& f : kModelFormats)
    for (std::string_view ext : f.extensions) {
      // An empty entry in a format's list of extensions names no extension, so there is nothing to
      // test for it.
      if (ext.empty()) continue;
      SCOPED_TRACE(std::string(ext));
      std::string upper(ext);
      // The cast to unsigned char is needed because std::toupper is undefined for negative values
      // other than EOF, which a plain char can hold.
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(format_of("M" + upper), f.format);
      const std::string name = "m" + std::string(ext);
      // The folder name has a dot of its own, so the format must come from the end of the file
      // name and not from the first dot in the path.
      ASSERT_EQ(format_of("dir.x/" + name), f.format);
      TempDir dir;
      write_model_file(model, dir / name, f.format, {"Strandor", "test"});
      const gemmi::Structure st = read_model(dir / name);
      ASSERT_EQ(st.models.size(), 1u);
      ASSERT_EQ(st.models[0].chains.size(), 1u);
      EXPECT_EQ(st.models[0].chains[0].residues.size(), 2u);
    }
  // The near misses: no extension, a bare "cif", a name that is nothing but the extension, and
  // names where .cif or .pdb is followed by something more.
  for (const char* name : {"m.txt", "m", "cif", ".cif", "m.cif.gz", "m.pdb1"}) EXPECT_FALSE(format_of(name)) << name;
}

// What the model holds for a run of the given parameter file and words.
struct ModelCase {
  // Shown in the trace with the file name, so a failure tells which case and which format it came
  // from.
  const char* what;
  std::string parameters;
  std::vector<std::string> words;
  std::vector<std::string> chain_a, chain_b;  // residue names from each 5' end
  gemmi::PolymerType type_a, type_b;
};

TEST(ModelContents, ChainsNumberedFromTheir5EndsAndNamedByKind) {
  using PT = gemmi::PolymerType;
  // Chain B is read from its own 5' end, so its names are the second letters in reverse. For "A
  // T", "G C", "T A" chain A is A, G, T, and the second letters T, C, A turn round to A, C, T.
  // Without --kind a strand with a T is DNA, one with a U and no T is RNA, and one with neither is
  // DNA.
  const std::vector<ModelCase> cases = {
      {"DNA by its T", direct({"A T W WC", "G C W WC", "T A W WC"}), {},
       {"DA", "DG", "DT"}, {"DA", "DC", "DT"}, PT::Dna, PT::Dna},
      {"RNA by its U", direct({"A U W WC", "G C W WC", "U A W WC"}), {},
       {"A", "G", "U"}, {"A", "C", "U"}, PT::Rna, PT::Rna},
      {"neither T nor U: DNA", direct({"G C W WC", "C G W WC"}), {},
       {"DG", "DC"}, {"DG", "DC"}, PT::Dna, PT::Dna},
      {"a hybrid: each strand decides for itself", direct({"T A W WC", "G C W WC", "A U W WC"}), {},
       {"DT", "DG", "DA"}, {"U", "C", "A"}, PT::Dna, PT::Rna},
      {"T and U in one strand: DNA, with deoxyuridine", direct({"U A W WC", "T A W WC"}), {},
       {"DU", "DT"}, {"DA", "DA"}, PT::Dna, PT::Dna},
      {"--kind dna: U is deoxyuridine", direct({"A U W WC", "G C W WC"}), {"--kind", "dna"},
       {"DA", "DG"}, {"DC", "DU"}, PT::Dna, PT::Dna},
      {"--kind rna without T", direct({"A C W WC", "G C W WC"}), {"--kind", "rna"},
       {"A", "G"}, {"C", "C"}, PT::Rna, PT::Rna},
  };
  for (const ModelCase& c : cases) {
    // Both formats must give the same chains, names and numbers, so each case is written and read
    // back twice.
    for (const char* file : {"m.cif", "m.pdb"}) {
      SCOPED_TRACE(std::string(c.what) + " " + file);
      TempDir dir;
      dir.write("DataSet.dat", real_templates());
      dir.write("parameter.loc", c.parameters);
      std::vector<std::string> words = c.words;
      words.push_back("--model");
      words.push_back(file);
      words.push_back("--bases-only");  // names and numbers, not the backbone, are tested here
      const ProgramRun run = run_program(dir.path(), words);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      gemmi::Structure st = read_model(dir / file);
      // Assigns the entity types and subchains on the structure itself, which is why st is not
      // const. Models read from either format then reach the polymer check in the same state.
      gemmi::setup_entities(st);
      ASSERT_EQ(st.models.at(0).chains.size(), 2u);
      const gemmi::Chain& a = st.models[0].chains[0];
      const gemmi::Chain& b = st.models[0].chains[1];
      EXPECT_EQ(a.name, "A");
      EXPECT_EQ(b.name, "B");
      EXPECT_EQ(residue_names(a), c.chain_a);
      EXPECT_EQ(residue_names(b), c.chain_b);
      // Numbers start at 1 in each chain and have no gaps. Chain B starts again at 1, unlike the
      // legacy file, which numbers the second strand on from the first.
      for (const gemmi::Chain* chain : {&a, &b})
        for (std::size_t k = 0; k < chain->residues.size(); ++k) EXPECT_EQ(chain->residues[k].seqid.num.value, int(k) + 1);
      EXPECT_EQ(gemmi::check_polymer_type(a.whole()), c.type_a);
      EXPECT_EQ(gemmi::check_polymer_type(b.whole()), c.type_b);
    }
  }
}

TEST(ModelContents, ResidueJOfChainBPairsWithResidueNPlusOneMinusJOfChainA) {
  // Sequence mode, the bdna example: the Watson-Crick N3 (C, T) or N1 (G, A)
  // atoms of paired residues lie 2.8-3.0 A apart.
  TempDir dir;
  dir.write("DataSet.dat", real_templates());
  dir.write("parameter.loc", bdna_parameters());
  dir.write("sequence.ply", bdna_sequence());
  ASSERT_EQ(run_program(dir.path(), {"--model", "m.cif"}).status, 0);
  const gemmi::Structure st = read_model(dir / "m.cif");
  const gemmi::Chain& a = st.models[0].chains[0];
  const gemmi::Chain& b = st.models[0].chains[1];
  ASSERT_EQ(a.residues.size(), 12u);
  ASSERT_EQ(b.residues.size(), 12u);
  // Purines pair through N1 and pyrimidines through N3. The test looks for the DNA names DA and
  // DG, which fits because this example's strands are DNA. The '*' accepts an atom with any
  // alternate location.
  auto pairing_atom = [](const gemmi::Residue& r) {
    const bool purine = r.name == "DA" || r.name == "DG";
    return r.find_atom(purine ? "N1" : "N3", '*')->pos;
  };
  // The title's rule counts from 1; with indices from 0 the partner of b[j] is a[11 - j], so b[0]
  // lies opposite a[11]. The sequence CGCGAATTCGCG is its own reverse complement, so the names of
  // the two chains are alike and the distances are what proves the pairing.
  for (std::size_t j = 0; j < 12; ++j) {
    const double d = pairing_atom(b.residues[j]).dist(pairing_atom(a.residues[11 - j]));
    EXPECT_GT(d, 2.7) << j;
    EXPECT_LT(d, 3.0) << j;
  }
  // The mmCIF file names its program and holds no date.
  const std::string text = dir.read("m.cif");
  EXPECT_NE(text.find("_software.name Strandor"), std::string::npos);
  EXPECT_NE(text.find("_entity_poly.pdbx_seq_one_letter_code CGCGAATTCGCG"), std::string::npos);
  // The data block comes first in the file and carries the file's name without its extension, m
  // for m.cif.
  EXPECT_EQ(text.rfind("data_m\n", 0), 0u);
  // The second run has a directory of its own, so equal bytes also show that the path of the
  // working directory does not get into the model.
  TempDir again;
  again.write("DataSet.dat", real_templates());
  again.write("parameter.loc", bdna_parameters());
  again.write("sequence.ply", bdna_sequence());
  ASSERT_EQ(run_program(again.path(), {"--model", "m.cif"}).status, 0);
  EXPECT_EQ(again.read("m.cif"), text) << "two runs of one input write the same model";
}

// A parameter file of no pairs: the run ends well with empty legacy files,
// and the model file holds no strand (no empty chain, entity or atom loop,
// which gemmi's writers and strict readers do not take).
TEST(ModelContents, AHelixOfNoPairsGivesAModelWithoutStrands) {
  for (const char* name : {"m.cif", "m.pdb"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    dir.write("DataSet.dat", real_templates());
    dir.write("parameter.loc", "0 0 1\n");
    const ProgramRun run = run_program(dir.path(), {"--model", name});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(dir.exists(name));
    const gemmi::Structure st = read_model(dir.path() / name);
    // Sums over whatever models the reader returns, since a file without atoms may give none and
    // models[0] would then not exist.
    size_t atoms = 0;
    for (const gemmi::Model& m : st.models) atoms += gemmi::count_atom_sites(m);
    EXPECT_EQ(atoms, 0u);
    const std::string text = dir.read(name);
    // All three texts are looked for in both formats. "_entity_poly" also catches categories whose
    // names begin with it, such as _entity_poly_seq, and SEQRES is the PDB counterpart.
    EXPECT_EQ(text.find("_atom_site."), std::string::npos);
    EXPECT_EQ(text.find("_entity_poly"), std::string::npos);
    EXPECT_EQ(text.find("SEQRES"), std::string::npos);
  }
}

// The pairs "A T" and "G C" put the T in the second strand, which the message calls strand II and
// the model calls chain B. The legacy files are already written when the model is refused, so they
// stay, and m.cif is missing from the list.
TEST(ModelContents, AThymineInAChainForcedToRnaIsRefusedAfterTheLegacyFiles) {
  TempDir dir;
  dir.write("DataSet.dat", real_templates());
  dir.write("parameter.loc", direct({"A T W WC", "G C W WC"}));
  const ProgramRun run = run_program(dir.path(), {"--kind", "rna", "--model", "m.cif"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "model file m.cif not written: strand II holds a T, which an RNA chain cannot hold: use --kind dna or "
            "--kind auto\n");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"DataSet.dat", "allatoms.pdb", "double.hlx", "parameter.loc"}));
}

TEST(ModelLimits, LostCoordinatesKeepTheLegacyEndAndTheMmcifModel) {
  // 300 B-DNA pairs rise past the coordinate columns of the legacy file.
  std::vector<std::string> labels(300, "G C W WC");
  // At 3.38 A a pair, the 299 steps climb about 1011 A.
  const std::string params = direct(labels);
  const Outcome legacy = run_in({{"DataSet.dat", real_templates()}, {"parameter.loc", params}}, {});
  // The precondition of the whole test: if the legacy run ended well, no coordinate would have
  // been lost and the comparisons below would say nothing about that case.
  ASSERT_EQ(legacy.run.status, 1);
  {
    TempDir dir;
    dir.write("DataSet.dat", real_templates());
    dir.write("parameter.loc", params);
    const ProgramRun run = run_program(dir.path(), {"--model", "m.cif", "--bases-only"});
    EXPECT_EQ(run.status, 1);
    // The mmCIF model is complete and adds no message of its own, so status, errors and output
    // stay those of the legacy run although a model was written.
    EXPECT_EQ(run.err, legacy.run.err);
    EXPECT_EQ(run.out, legacy.run.out);
    const gemmi::Structure st = read_model(dir / "m.cif");
    EXPECT_EQ(st.models[0].chains[0].residues.size(), 300u);
    // Index 1 is allatoms.pdb because DataSet.dat sorts before it; the next line checks that.
    const std::string& coordinates = legacy.files.at(1).second;
    ASSERT_EQ(legacy.files.at(1).first, "allatoms.pdb");
    // Each line of the legacy file but one stands for an atom, so the atom count is the number of
    // newlines less 1. The model thus holds as many atoms as the legacy file has atom lines, even
    // where their coordinates were lost.
    EXPECT_EQ(gemmi::count_atom_sites(st.models[0]),
              static_cast<std::size_t>(std::count(coordinates.begin(), coordinates.end(), '\n')) - 1);
  }
  TempDir dir;
  dir.write("DataSet.dat", real_templates());
  dir.write("parameter.loc", params);
  const ProgramRun run = run_program(dir.path(), {"--model", "m.pdb"});
  EXPECT_EQ(run.status, 1);
  // rfind from position 0 tests for a prefix: the legacy message comes first, unchanged, and the
  // model's refusal follows it.
  ASSERT_EQ(run.err.rfind(legacy.run.err, 0), 0u);
  EXPECT_NE(run.err.find("model file m.pdb not written: a coordinate of"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("does not fit the PDB format's columns; write it as .cif\n"), std::string::npos) << run.err;
  EXPECT_FALSE(dir.exists("m.pdb"));
}

// Past a legacy limit the run still succeeds if the model can hold the helix. The status is 0, a
// note on standard error names the limit, and no legacy coordinate file appears.
TEST(ModelLimits, BeyondTheLegacyLimitsOnlyTheModelFileIsWritten) {
  struct Case {
    const char* what;
    std::string parameters, sequence;
    std::size_t pairs;
    std::string note;
  };
  // 5001 letters for 5000 pairs, one more than the pair count, cut into lines of 80 because the
  // reader looks at no more than 80 columns.
  std::string long_sequence;
  for (int i = 0; i < 5001; ++i) long_sequence += "ACGT"[i % 4];
  std::string sequence_file;
  for (std::size_t i = 0; i < long_sequence.size(); i += 80) sequence_file += long_sequence.substr(i, 80) + "\n";
  std::string seq_params = bdna_parameters();
  // Replaces the first line up to its newline and leaves the parameter table below as it was. The
  // middle 1 keeps the file in sequence mode.
  seq_params.replace(0, seq_params.find('\n'), "5000 1 1");
  // Each case passes one limit: 2501 is one pair over the direct-mode limit, 5000 is three over
  // the sequence-mode one, and 400 pairs are well inside the pair limit. Those 400 pass 10000
  // atoms because a pair brings more than 25 atoms on average.
  const std::vector<Case> cases = {
      {"direct mode past 2500 pairs", direct(std::vector<std::string>(2501, "A U W WC"), "1.00"), "", 2501,
       "model beyond the legacy files (the pair count 2501 exceeds 2500, the legacy limit in direct mode): only "
       "the model file m.cif was written\n"},
      {"sequence mode past 4997 pairs", seq_params, sequence_file, 5000,
       "model beyond the legacy files (the pair count 5000 exceeds 4997, the legacy limit in sequence mode): only "
       "the model file m.cif was written\n"},
      {"past the atom table", direct(std::vector<std::string>(400, "G C W WC"), "1.00"), "", 400,
       "model beyond the legacy files (the model exceeds 10000 atoms, the legacy atom table's limit): only the "
       "model file m.cif was written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("DataSet.dat", real_templates());
    dir.write("parameter.loc", c.parameters);
    if (!c.sequence.empty()) dir.write("sequence.ply", c.sequence);
    const ProgramRun run = run_program(dir.path(), {"--model", "m.cif", "--bases-only"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.note);
    EXPECT_FALSE(dir.exists("allatoms.pdb"));
    EXPECT_EQ(dir.read("double.hlx"), "") << "the report is opened, never written";
    const gemmi::Structure st = read_model(dir / "m.cif");
    EXPECT_EQ(st.models[0].chains[0].residues.size(), c.pairs);
    EXPECT_EQ(st.models[0].chains[1].residues.size(), c.pairs);
  }
}

// 10000 pairs give chain A one residue more than the four columns of a PDB residue number can
// count. The pair count is past the legacy limit too, but standard error holds the refusal alone,
// and no partial file remains.
TEST(ModelLimits, APdbModelPastItsColumnsIsRefusedWholeAndSuggestsMmcif) {
  TempDir dir;
  dir.write("DataSet.dat", real_templates());
  dir.write("parameter.loc", direct(std::vector<std::string>(10000, "A U W WC"), "0.50"));
  const ProgramRun run = run_program(dir.path(), {"--model", "m.pdb", "--bases-only"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "model file m.pdb not written: chain A has 10000 residues, more than the 9999 a PDB file numbers; write "
            "it as .cif\n");
  EXPECT_FALSE(dir.exists("m.pdb"));
}

// Status 2 marks a file that could not be written, while refusals end with 1. The missing folders
// are not created, and the legacy coordinate file stays.
TEST(ModelLimits, AModelFileThatCannotBeWrittenEndsWithTheOutputStatus) {
  TempDir dir;
  dir.write("DataSet.dat", real_templates());
  dir.write("parameter.loc", direct({"G C W WC"}));
  const ProgramRun run = run_program(dir.path(), {"--model", "no/such/folder/m.cif"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "cannot write model file no/such/folder/m.cif: No such file or directory\n");
  EXPECT_TRUE(dir.exists("allatoms.pdb"));
}

// Model files written on many threads at once (a script's thread pool): a
// new file has mode 0666 less the umask, a replaced one keeps its bits, and
// the umask is as it was; no write sees the umask changed by another.
TEST(ModelLimits, ModelFilesWrittenOnManyThreadsAtOnceKeepTheUmask) {
  using namespace strandor::model;
  Model model;
  model.chains.push_back({"A", Kind::kDna, {{'G', "DG", {{"C1'", "C", Eigen::Vector3d(1, 2, 3)}}}}});
  TempDir dir;
  // The umask belongs to the whole process, so it is set before any thread starts. The old value
  // is kept to be put back at the end.
  const mode_t mask = ::umask(022);
  for (int t = 0; t < 8; ++t) {
    dir.write("kept" + std::to_string(t) + ".cif", "");
    // Mode 0600 differs from the 0644 a new file gets under this umask, so a replacement that lost
    // the old bits would show.
    fs::permissions(dir / ("kept" + std::to_string(t) + ".cif"), fs::perms(0600));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Odd rounds replace the thread's own kept file, 200 times; even rounds create a new file
      // each, 200 in all. The names contain the thread's number, so no two threads write the same
      // file and the umask is what they share.
      for (int k = 0; k < 400; ++k) {
        const std::string name = k % 2 ? "kept" + std::to_string(t) : "new" + std::to_string(t) + "-" + std::to_string(k);
        write_model_file(model, dir / (name + ".cif"), ModelFormat::kMmcif, {"Strandor", "test"});
      }
    });
  // The threads must have finished before the umask is read and the modes are checked.
  for (std::thread& t : threads) t.join();
  // umask can only be read by setting it, so one call restores the caller's value and returns the
  // one the writers left.
  const mode_t after = ::umask(mask);
  EXPECT_EQ(after, 022u);
  for (const std::string& name : dir.files()) {
    struct stat info;
    ASSERT_EQ(::stat((dir / name).c_str(), &info), 0);
    // The mask 07777 drops the file type from st_mode. New files have 0666 less 022, which is
    // 0644.
    EXPECT_EQ(info.st_mode & 07777, name.rfind("kept", 0) == 0 ? 0600u : 0644u) << name;
  }
  // 8 kept files and 8 times 200 new ones make 1608; a temporary file left by a writer would raise
  // the count.
  EXPECT_EQ(dir.files().size(), 8u + 8u * 200u) << "no file beside them is left behind";
}

// Coordinates by (chain residue, atom) of a PDB-layout file, the legacy file's
// residues N + j renamed B j.
std::map<std::string, Eigen::Vector3d> coordinates_of(const std::string& text, int npair, bool legacy) {
  // Keys look like "B3 C1'": chain, residue number, a space, the atom name. Both layouts end in
  // the same keys, so the two files can be compared atom by atom whatever the order of their
  // lines.
  std::map<std::string, Eigen::Vector3d> atoms;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM", 0) != 0) continue;
    // Offsets count from 0, so this is columns 23 to 26 of the PDB layout. The chain is column 22,
    // and the coordinates start at column 31, 8 columns each.
    int number = std::stoi(line.substr(22, 4));
    char chain = legacy ? 'A' : line[21];
    // The legacy file numbers both strands in one run. With 290 pairs, residue 290 stays A290 and
    // residue 291 becomes B1.
    if (legacy && number > npair) {
      chain = 'B';
      number -= npair;
    }
    std::string name = line.substr(12, 4);
    // Atom names are padded inside their four columns; with the blanks off both ends the key does
    // not depend on how a writer aligns them.
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    atoms[std::string(1, chain) + std::to_string(number) + " " + name] =
        Eigen::Vector3d(std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8)));
  }
  return atoms;
}

TEST(ModelAgreement, TheModelFileAndTheLegacyFileAgreeUpToTheLegacyDrift) {
  // Long helices near the legacy file's columns, where its single-precision
  // moves of the whole model at every pair drift most: the bdna step table
  // over 290 pairs, and direct-mode helices of every pairing family between
  // Watson-Crick pairs, with steps spread as in real structures.
  struct Case {
    std::string what, parameters, sequence;
    int npair;
    double bound;
  };
  std::vector<Case> cases;
  // A uniform helix rounds the same way at every step, so the legacy
  // table's single-precision error (its coordinates reach 1000 A, where a
  // float resolves 6e-5 A) adds up along the helix, and the bound grows
  // with its length. The model path is exact there (helix_model_test).
  for (const auto& [npair, bound] : {std::pair{100, 0.005}, std::pair{200, 0.012}, std::pair{290, 0.02}}) {
    // Changes just the header of the bdna example, so its step table serves for each of the three
    // lengths.
    std::string params = bdna_parameters();
    params.replace(0, params.find('\n'), std::to_string(npair) + " 1 1");
    std::string seq;
    // 7 and 12 share no factor, so twelve letters in a row use each position of the pattern once,
    // in a mixed order that starts A, A, G, G, T.
    for (int i = 0; i <= npair; ++i) seq += "ACGTTGCAAGCT"[(i * 7) % 12];
    std::string lines;  // the reader looks at 80 columns of a line
    for (std::size_t i = 0; i < seq.size(); i += 80) lines += seq.substr(i, 80) + "\n";
    cases.push_back({"bdna steps, " + std::to_string(npair) + " pairs", params, lines, npair, bound});
  }
  const char* families[] = {"G C W WC", "A U W WC", "A G H ST", "U A W HT", "G U W WC", "A A H HC", "G G W HT",
                            "C A S WC", "A C W ST", "G A S ST", "U U W WT", "A G H HT", "C G S HC", "G C W ST"};
  // The fixed seed makes each run of the test build the same helices, so a difference near the
  // bound does not come and go.
  std::mt19937 random(20261220);
  std::normal_distribution<double> normal;
  // Draws around the mean and rounds to two decimals as text, as a parameter file holds it: a mean
  // of 35 and a spread of 3 with a draw of 0.5 gives "36.50".
  auto value = [&](double mean, double spread) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", mean + spread * normal(random));
    return std::string(text);
  };
  for (int helix = 0; helix < 3; ++helix) {
    const int npair = 280;
    std::string params = std::to_string(npair) + " 0 1\n";
    for (int i = 0; i < npair; ++i) {
      // Each third pair, from index 1, takes the next family and has Watson-Crick pairs beside it.
      // The 93 such places in 280 pairs use each of the 14 families at least six times, and the
      // helix number shifts which family falls where.
      const std::string label = i % 3 == 1 ? families[(i / 3 + helix) % 14] : (i % 2 ? "G C W WC" : "A U W WC");
      // The third helix has other means in its second, third and fifth fields, so the agreement is
      // tried on a second shape. A braced list is evaluated from left to right, so the order of
      // the fields decides which random draw each one gets; a new field would change the values
      // after it.
      params += record(label, {value(0, 3), value(helix == 2 ? 8 : 1, 4), value(helix == 2 ? 32 : 35, 3),
                               value(0, 0.4), value(helix == 2 ? -1.5 : -0.5, 0.6), value(3.35, 0.12),
                               value(0, 5), value(0, 4), value(-10, 6), value(0, 0.2), value(0, 0.3), "2.90"});
    }
    cases.push_back({"direct mode, every family, helix " + std::to_string(helix + 1), params, "", npair, 0.005});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("DataSet.dat", real_templates());
    dir.write("parameter.loc", c.parameters);
    if (!c.sequence.empty()) dir.write("sequence.ply", c.sequence);
    const ProgramRun run = run_program(dir.path(), {"--model", "m.pdb", "--bases-only"});
    // The comparison needs a run that ends well in both files, so these helices must stay inside
    // the legacy limits and columns.
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto legacy = coordinates_of(dir.read("allatoms.pdb"), c.npair, true);
    const auto model = coordinates_of(dir.read("m.pdb"), c.npair, false);
    // Equal sizes here and the lookup of each legacy key below together prove that the two files
    // hold the same atoms, with none extra on either side.
    ASSERT_EQ(legacy.size(), model.size());
    double far = 0;
    for (const auto& [key, xyz] : legacy) {
      ASSERT_TRUE(model.count(key)) << key;
      // Takes the largest difference along a single axis, not the distance between the two
      // positions.
      far = std::max(far, (model.at(key) - xyz).cwiseAbs().maxCoeff());
    }
    std::printf("%s: largest difference %.3f A\n", c.what.c_str(), far);
    // Both files round to three decimals, so the figure holds that rounding too.
    EXPECT_LE(far, c.bound);
  }
}

}  // namespace
