// Every way a run can end, one row each, as docs/stops.md lists them: the
// built program run in a directory of its own, checked by its console, its
// standard error, its exit status and every file in the directory afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.hpp"
#include "textio/units.hpp"
#include "version.hpp"

namespace fs = std::filesystem;
using strandor::testing::banner_text;
using strandor::testing::examples_dir;
using strandor::testing::ProgramRun;
using strandor::testing::read_file;
using strandor::testing::real_templates;
using strandor::testing::run_program;
using strandor::testing::simple_templates;
using strandor::testing::TemplateAtom;
using strandor::testing::template_block;
using strandor::testing::TempDir;

namespace {

// What a file holds after the run.
enum class Holds {
  kAsBefore,    // what the test put there
  kEmpty,       // nothing (created, or opened and never written)
  kModel,       // a whole coordinate file: ATOM records, no lost coordinate, END
  kLostModel,   // a whole coordinate file with coordinates written as asterisks
  kReport,      // the report
  kDiagnostic,  // the 1667-line selection list of fort.40
  kDirectory,   // a directory the test made
  kLink,        // a symbolic link the test made
};

// One thing put in the run's directory before the program starts. The content doubles as a type
// tag, so a regular file cannot be set up whose text is exactly "/" or begins with "->":
// check_stops would make a directory or a link of it.
struct File {
  std::string name;
  std::string content;  // "/" alone: make a directory; "->" and a path: a symbolic link
};

// One row of the table: what to set up, the command words, and the complete outcome. The rows fill
// it by position, so a new field belongs at the end with a default, as console_to_full has, or the
// existing rows would shift.
struct StopCase {
  const char* what;
  std::vector<std::string> words;
  std::vector<File> before;
  // Compared for equality, so a row with false fails when the announcement does appear, just as a
  // row with true fails when it is missing.
  bool announced;           // the console announcement was made
  // An empty string matches every console, so such a row checks the end of the console for
  // nothing.
  std::string console_end;  // the console ends with this
  // The whole of standard error in the first pass; in the pass with --model it is the required
  // beginning, since lines about open steps may follow it.
  std::string err;
  int status;
  // The complete listing: a file the run leaves behind that is not named here fails the row, and
  // so does a named file that is absent.
  std::vector<std::pair<std::string, Holds>> after;  // every file afterwards
  // On /dev/full each write fails for lack of space. Nothing of the console can be read back then,
  // so check_stops skips the checks of announced and console_end for such a row.
  bool console_to_full = false;  // the console is /dev/full
};

// The content that stands for a directory in File. It is a plain string and separate from the
// scoped enumerator Holds::kDirectory, which says what is expected afterwards.
constexpr const char* kDirectory = "/";

// A direct-mode or step record: the label, then 8-column fields from column 11.
std::string record(const std::string& label, const std::vector<std::string>& fields) {
  std::string r = label;
  // Brings the label to exactly ten characters, padding a short one and cutting a long one, so
  // that the first field starts in column 11.
  r.resize(10, ' ');
  // Right-aligns each field: "33.00" gets three blanks in front. The min keeps the unsigned
  // subtraction from wrapping when a field is longer than 8; such a field goes in uncut and pushes
  // the later ones to the right.
  for (const std::string& f : fields) r += std::string(8 - std::min<std::size_t>(8, f.size()), ' ') + f;
  return r + "\n";
}

// A G-C Watson-Crick pair with B-DNA-like step parameters and the given
// twist, rise, buckle, opening and stretch.
std::string gc_pair(const std::string& label = "G C W WC", const std::string& twist = "33.00",
                    const std::string& rise = "3.30", const std::string& buckle = "0.00",
                    const std::string& opening = "0.00", const std::string& stretch = "2.90",
                    const std::string& tilt = "0.00", const std::string& roll = "0.00") {
  // The parameters are in a different order from the fields: twist is the second argument but the
  // third field, and tilt and roll come last as arguments but first in the record. A call such as
  // gc_pair("G C W WC", "180.00") therefore puts 180.00 in columns 27 to 34. The twelve fields
  // make a record of 10 + 12 * 8 = 106 characters and a line feed.
  return record(label, {tilt, roll, twist, "0.00", "-1.50", rise, buckle, opening, "-10.00", "0.00", "0.00", stretch});
}

// The header is the pair count, a mode value and nyopt; the 0 in the middle selects direct mode,
// where the sequence-mode rows have 1. The count is written as given and not compared with the
// records, which lets rows declare more pairs than they supply.
std::string direct(int npair, const std::string& records, int nyopt = 1) {
  return std::to_string(npair) + " 0 " + std::to_string(nyopt) + "\n" + records;
}

// Read from the examples directory on each call and returned by value, so a row can alter its copy
// without touching the example or another row.
std::string bdna_parameters() { return read_file(examples_dir() / "bdna/parameter.loc"); }
std::string bdna_sequence() { return read_file(examples_dir() / "bdna/sequence.ply"); }

// A parameter file with record k (1 the first after the header) changed: its
// 8-column field f (0 tilt ... 5 rise, 6 buckle ...) replaced.
std::string with_field(std::string text, int k, int f, const std::string& value) {
  // Walks to the start of line k by stepping past k line feeds, so k = 0 is the header. The text
  // must have that many lines: a failed find gives npos, and adding 1 wraps the position back to
  // 0.
  std::size_t line = 0;
  for (int n = 0; n < k; ++n) line = text.find('\n', line) + 1;
  // Overwrites eight characters in place, which leaves the other fields in their columns. For
  // field 2, the twist, the offset is 10 + 8 * 2 = 26 from the start of the line. The value may
  // have at most 8 characters, because a longer one would wrap the unsigned padding length.
  text.replace(line + 10 + 8 * static_cast<std::size_t>(f), 8,
               std::string(8 - value.size(), ' ') + value);
  return text;
}

std::string bdna_with(int k, int f, const std::string& value) {
  // Starts from the unchanged example every time. To change two fields of one record, wrap the
  // result in with_field, as the rows with both tilt and roll do.
  return with_field(bdna_parameters(), k, f, value);
}

// The bdna example's parameter file with only its first `records` lines.
std::string bdna_cut(int records) {
  // The header counts as one of the lines, so bdna_cut(16) keeps the header and 15 step records,
  // one short of the sixteen the run reads.
  std::string text = bdna_parameters();
  std::size_t end = 0;
  for (int n = 0; n < records; ++n) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

// Templates for G and C seen from the Watson-Crick edge, made of the atoms
// given, in the simple templates' layout otherwise.
std::string gc_templates(const std::vector<TemplateAtom>& g, const std::vector<TemplateAtom>& c) {
  // There are blocks for G and C alone, which is enough for the records gc_pair makes with its
  // usual letters.
  return template_block("GUA", 'W', g) + template_block("CYT", 'W', c);
}

// A flat base of four ring atoms and, unless left out, its C1'.
std::vector<TemplateAtom> flat_base(bool with_c1 = true, double c1_x = -2.5, double c1_y = 2.0, double c1_z = 0.0) {
  // With z = 0 throughout, the four atoms span a plane whose normal is the z axis, so the base is
  // well defined and a row can spoil one property at a time.
  std::vector<TemplateAtom> atoms{{"N1", 0.0, 1.0, 0.0}, {"C2", 1.2, 1.6, 0.0}, {"N3", 1.1, 3.0, 0.0},
                                  {"C4", -0.1, 3.6, 0.0}};
  // Without this atom the base still has its plane but offers none of C1', C8 and C6, which is
  // what the row about a missing reference atom needs.
  if (with_c1) atoms.push_back({"C1'", c1_x, c1_y, c1_z});
  return atoms;
}

// A base whose four plane atoms lie on one point: its plane has no normal,
// however the pair parameters turn it.
std::vector<TemplateAtom> point_base() {
  // C1' is set apart from the common point so that the base does have a reference atom; the run
  // then gets past that check and stops at the pair frame.
  return {{"N1", 0.0, 1.0, 0.0}, {"C2", 0.0, 1.0, 0.0}, {"N3", 0.0, 1.0, 0.0}, {"C4", 0.0, 1.0, 0.0},
          {"C1'", -1.0, 2.0, 0.0}};
}

// A base of 40 atoms: a flat base and 35 hydrogens.
std::vector<TemplateAtom> forty_atoms() {
  // Starts with the 5 atoms of flat_base and adds H1 to H35, reaching the 40 atoms that a template
  // block may declare at most. The hydrogens differ in x by 0.1, so no two of them coincide.
  std::vector<TemplateAtom> atoms = flat_base();
  for (int i = 1; atoms.size() < 40; ++i) {
    std::string name = "H";
    name += std::to_string(i);
    atoms.push_back({name, 0.1 * i, 4.0, 0.0});
  }
  return atoms;
}

// These console texts are compared byte for byte, so their spelling, leading blanks and line feeds
// are part of what is tested.
const std::string kMissingParameters = "Please create parameter.loc file and then run Strandor\n";
const std::string kMissingTemplates =
    " Please copy DataSet.dat file at /usr/local/bin before runing the program\n";
const std::string kNegativeTwist = " This program does not work for negative twist\n";

// Counts line feeds, so a last line without one is not counted. The result is a string because
// check_file compares it with a string.
std::string lines(const std::string& text) { return std::to_string(std::count(text.begin(), text.end(), '\n')); }

// Checks one file of the row's listing against what it should hold. Its one fatal assertion leaves
// this function alone, and check_stops goes on with the next file.
void check_file(const TempDir& dir, const StopCase& c, const std::string& name, Holds holds) {
  SCOPED_TRACE(name);
  // Directories and links are settled before anything is read. A directory has no text to read,
  // and the links in this table lead to /dev/full, which delivers zero bytes without end.
  if (holds == Holds::kDirectory) {
    EXPECT_TRUE(fs::is_directory(dir / name));
    return;
  }
  if (holds == Holds::kLink) {
    EXPECT_TRUE(fs::is_symlink(dir / name));
    return;
  }
  const std::string text = dir.read(name);
  auto ends_with = [&](const std::string& tail) {
    // The size comparison has to come first: for a text shorter than the tail the unsigned
    // subtraction would wrap and compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  switch (holds) {
    case Holds::kAsBefore: {
      // The expected bytes are looked up in the row's own setup. A name listed as kAsBefore
      // without a matching entry in before fails at the assertion, ahead of the dereference.
      auto it = std::find_if(c.before.begin(), c.before.end(), [&](const File& f) { return f.name == name; });
      ASSERT_NE(it, c.before.end());
      EXPECT_EQ(text, it->content);
      break;
    }
    case Holds::kEmpty:
      EXPECT_EQ(text, "");
      break;
    case Holds::kModel:
      // A search backwards from position 0 can match only there, so this is a test of how the text
      // begins; the same idiom is used for the other prefixes in the table.
      EXPECT_EQ(text.rfind("ATOM ", 0), 0u);
      EXPECT_TRUE(ends_with("\nEND\n"));
      // A number too wide for its field is printed as asterisks, so a single one anywhere means
      // that a value was lost.
      EXPECT_EQ(text.find('*'), std::string::npos);
      break;
    case Holds::kLostModel:
      EXPECT_EQ(text.rfind("ATOM ", 0), 0u);
      EXPECT_TRUE(ends_with("\nEND\n"));
      // Eight asterisks are one whole coordinate field. The prefix and the END record are required
      // here too: losing coordinates must not cut the file short.
      EXPECT_NE(text.find("********"), std::string::npos);
      break;
    case Holds::kReport:
      EXPECT_EQ(text.rfind("Sequence of Generated Nucleotides:\n", 0), 0u);
      break;
    case Holds::kDiagnostic:
      EXPECT_EQ(lines(text), "1667");
      break;
    // Both kinds have returned above; the labels are here so that the switch names every
    // enumerator.
    case Holds::kDirectory:
    case Holds::kLink:
      break;
  }
}

// The model file of the second pass: every row again with --model, and the
// same console, standard error, status and files, and the model file
// beside them when the run wrote its coordinate file.
constexpr const char* kModelFile = "stops-model.cif";

// Decides which rows are run a second time. The console text is the criterion: " exceed" also
// matches "exceeds", so it drops the rows with 2501 pairs, with 4998 pairs and with more than
// 10000 atoms. A new row whose console ends with that word is dropped as well.
bool model_pass_applies(const StopCase& c) {
  // The legacy limits on the model's size: with --model the run goes on
  // for the model file alone (tested where the model is).
  if (c.console_end.find(" exceed") != std::string::npos) return false;
  for (const std::string& w : c.words)
    if (w.rfind("--", 0) == 0) return false;  // --help, --version
  return true;
}

// Declared ahead because the one-argument overload below calls it before its definition.
void check_stops(const std::vector<StopCase>& cases, bool with_model);

// Runs the rows as written, then builds a second table from copies with --model added and runs
// that. The tests call this overload, so a new row gets both passes without further work.
void check_stops(const std::vector<StopCase>& cases) {
  check_stops(cases, false);
  std::vector<StopCase> again;
  for (const StopCase& c : cases)
    if (model_pass_applies(c)) {
      StopCase m = c;
      // Appended after the row's own words, which keep their number and order among themselves.
      m.words.push_back("--model");
      m.words.push_back(kModelFile);
      bool written = false;
      // A coordinate file with lost coordinates counts as written too, so a model file is expected
      // beside it. A row that stops earlier expects none, and the listing then fails if one
      // appears.
      for (const auto& [name, holds] : c.after) written = written || holds == Holds::kModel || holds == Holds::kLostModel;
      // The kind is a placeholder, since no such file is in before: check_stops leaves this name
      // out of the content checks, and the entry serves to put the name in the expected listing.
      if (written) m.after.push_back({kModelFile, Holds::kAsBefore});
      again.push_back(m);
    }
  SCOPED_TRACE("again with --model");
  check_stops(again, true);
}

// Runs each row in a new directory: set up, run, then compare console, standard error, status,
// listing and contents. The ASSERT checks return from this function, so a failure there leaves the
// remaining rows of the pass unrun, while an EXPECT failure lets them continue.
void check_stops(const std::vector<StopCase>& cases, bool with_model) {
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const File& f : c.before) {
      // The exact "/" is tried first, then the "->" prefix; "->/dev/full" makes a link to
      // /dev/full, the two leading characters being cut off. The target need not exist for the
      // link to be made.
      if (f.content == kDirectory) fs::create_directory(dir / f.name);
      else if (f.content.rfind("->", 0) == 0) fs::create_symlink(f.content.substr(2), dir / f.name);
      else dir.write(f.name, f.content);
    }
    const ProgramRun run = run_program(dir.path(), c.words, c.console_to_full ? "/dev/full" : "");
    if (!c.console_to_full) {
      const bool help = !c.words.empty() && c.words[0].rfind("--", 0) == 0;
      if (!help) {
        EXPECT_EQ(run.out.rfind(banner_text(), 0), 0u) << run.out;
      }
      // Searched for in the whole console, not at a fixed place, and in the help and version rows
      // as well, where it must be absent.
      EXPECT_EQ(run.out.find("Coordinates of the generated model are storedin") != std::string::npos, c.announced);
      // Guards the next line, where a console shorter than the expected end would wrap the
      // subtraction and make substr throw.
      ASSERT_GE(run.out.size(), c.console_end.size());
      EXPECT_EQ(run.out.substr(run.out.size() - c.console_end.size()), c.console_end) << run.out;
    }
    if (with_model) {
      // The model's open steps, if any, follow what the row writes.
      ASSERT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
      // What is left after the row's own text is split into lines, and each must report an open
      // step. An empty rest yields no line and passes.
      std::istringstream rest(run.err.substr(c.err.size()));
      for (std::string line; std::getline(rest, line);) EXPECT_EQ(line.rfind("open step: ", 0), 0u) << line;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(run.status, c.status);
    // Names are sorted because a row lists its files in whatever order reads best, while the
    // listing is compared as one ordered vector.
    std::vector<std::string> expected;
    for (const auto& [name, holds] : c.after) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.files(), expected);
    // A file missing from the directory has already failed the listing, so its contents are not
    // looked at again.
    for (const auto& [name, holds] : c.after)
      if (dir.exists(name) && !(with_model && name == kModelFile)) check_file(dir, c, name, holds);
  }
}

// The smallest inputs that run to a model: one and two pairs with the default geometry. Rows about
// later stages start from these, so that the fault they set up is the first one the run meets.
const std::string kOnePair = direct(1, gc_pair());
const std::string kTwoPairs = direct(2, gc_pair() + gc_pair("C G W WC"));

// Files common to many rows.
File parameters(const std::string& text) { return {"parameter.loc", text}; }
// The defaults are evaluated at each call, so a row that names no text gets the usual templates or
// the example's sequence, and a row about a bad file passes its own.
File templates(const std::string& text = simple_templates()) { return {"DataSet.dat", text}; }
File sequence(const std::string& text = bdna_sequence()) { return {"sequence.ply", text}; }

using H = Holds;

// The four kinds of run that end with status 0. The help and version rows put a usable parameter
// file in the directory to show that it is ignored: no double.hlx appears beside it.
TEST(Stops, NormalEnds) {
  check_stops({
      {"direct mode: a model",
       {}, {parameters(kTwoPairs), templates()}, true, "", "", 0,
       {{"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"double.hlx", H::kReport},
        {"allatoms.pdb", H::kModel}}},
      {"sequence mode: a model",
       {}, {parameters(bdna_parameters()), templates(), sequence()}, true, "", "", 0,
       {{"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"sequence.ply", H::kAsBefore},
        {"double.hlx", H::kReport}, {"allatoms.pdb", H::kModel}}},
      {"an output option names the coordinate file; fort.2 is the parameter file",
       {"-out", "model.pdb"}, {{"fort.2", kOnePair}, templates()}, true, "", "", 0,
       {{"fort.2", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"double.hlx", H::kReport},
        {"model.pdb", H::kModel}}},
      {"--help: the usage text only",
       {"--help"}, {parameters(kOnePair)}, false,
       "               fort.40 (only when a base has too few atoms for its plane)\n", "", 0,
       {{"parameter.loc", H::kAsBefore}}},
      {"--version: one line",
       {"--version"}, {parameters(kOnePair)}, false, std::string("Strandor version ") + strandor::kVersion + "\n", "", 0,
       {{"parameter.loc", H::kAsBefore}}},
  });
}

// The stops up to the opening of the report, with the files showing how far each run came. Before
// the announcement no double.hlx exists; from the header on it is there but empty.
TEST(Stops, CommandLineAndParameterFile) {
  // The counts of 2501 and 4998 are refused from the header alone: the first file has a single
  // record and the second none, and no template file is present, yet the message is about the
  // count. The overlong record is kMaxRecordLength blanks with four more characters around them.
  check_stops({
      {"the parameter file cannot be opened",
       {"absent.loc"}, {}, false, banner_text() + kMissingParameters, "1\n", 1, {}},
      {"the parameter file is a directory",
       {}, {{"parameter.loc", kDirectory}}, false, banner_text() + kMissingParameters, "1\n", 1,
       {{"parameter.loc", H::kDirectory}}},
      {"a four-word command line with a word that is not an option",
       {"-loc", "parameter.loc", "-out", "x.pdb"}, {parameters(kOnePair)}, false,
       banner_text() + " Option word 1 \"-loc\" is not one of -inp, -par, -out, -pdb\n", "1\n", 1,
       {{"parameter.loc", H::kAsBefore}}},
      {"no parameter file opened and no fort.2",
       {"a", "b", "c"}, {parameters(kOnePair)}, true, " \n", "file not found, unit 2, file fort.2\n", 29,
       {{"parameter.loc", H::kAsBefore}, {"double.hlx", H::kEmpty}}},
      {"the header ends early",
       {}, {parameters("1 0\n")}, true, " \n", "end-of-file during read, unit 2, file parameter.loc\n", 24,
       {{"parameter.loc", H::kAsBefore}, {"double.hlx", H::kEmpty}}},
      {"a header value that is not an integer",
       {}, {parameters("1 x 0\n")}, true, " \n", "input conversion error, unit 2, file parameter.loc\n", 64,
       {{"parameter.loc", H::kAsBefore}, {"double.hlx", H::kEmpty}}},
      {"a record longer than 1048576 characters",
       {}, {parameters("1 0" + std::string(strandor::kMaxRecordLength, ' ') + "1\n")}, true, " \n",
       "record longer than 1048576 characters, unit 2, file parameter.loc\n", 64,
       {{"parameter.loc", H::kAsBefore}, {"double.hlx", H::kEmpty}}},
      {"a direct-mode pair count over 2500",
       {}, {parameters(direct(2501, gc_pair()))}, true,
       " Pair count 2501 exceeds 2500, the limit in direct mode\n", "1\n", 1,
       {{"parameter.loc", H::kAsBefore}, {"double.hlx", H::kEmpty}}},
      {"a sequence-mode pair count over 4997: sequence.ply is not created",
       {}, {parameters("4998 1 1\n")}, true, " Pair count 4998 exceeds 4997, the limit in sequence mode\n", "1\n",
       1, {{"parameter.loc", H::kAsBefore}, {"double.hlx", H::kEmpty}}},
      {"the report cannot be opened",
       {}, {parameters(kOnePair), templates(), {"double.hlx", kDirectory}}, true, " \n",
       "cannot open or write file, unit 11, file double.hlx\n", 2,
       {{"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"double.hlx", H::kDirectory}}},
  });
}

TEST(Stops, SequenceMode) {
  // The listing shared by rows that stop while the steps or the sequence are being processed. The
  // report is still empty at that point, and no coordinate file exists.
  const std::vector<std::pair<std::string, Holds>> seq_files = {
      {"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"sequence.ply", H::kAsBefore},
      {"double.hlx", H::kEmpty}};
  const std::string eof = "end-of-file during read, unit 2, file parameter.loc\n";
  // Most rows change one field of the example, so the record number in the message is the k given
  // to bdna_with. Tilt and roll of 120 and of 80 draw two different refusals. With the sequence
  // CGC, pairs 1 and 2 have the steps CG and GC, and pair 3 has no following letter, hence "C?".
  check_stops({
      {"negative twist in step record 5; an absent sequence.ply is created empty",
       {}, {parameters(bdna_with(5, 2, "-1.00")), templates()}, true, kNegativeTwist, "1\n", 1,
       {{"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"sequence.ply", H::kEmpty},
        {"double.hlx", H::kEmpty}}},
      {"fewer than sixteen step records",
       {}, {parameters(bdna_cut(16)), templates(), sequence()}, true, "", eof, 24, seq_files},
      {"a step field that is not a number",
       {}, {parameters(bdna_with(3, 1, "1.2.3")), templates(), sequence()}, true, "",
       "input conversion error, unit 2, file parameter.loc\n", 64, seq_files},
      {"tilt and roll too large together",
       {}, {parameters(with_field(bdna_with(2, 0, "120.00"), 2, 1, "120.00")), templates(), sequence()}, true,
       " Step record 2: tilt and roll are too large together\n", "1\n", 1, seq_files},
      {"a step without a helical tilt and roll",
       {}, {parameters(with_field(bdna_with(1, 0, "80.00"), 1, 1, "80.00")), templates(), sequence()}, true,
       " Step record 1: tilt and roll are too large for a helical tilt and roll\n", "1\n", 1, seq_files},
      {"a helical twist of 180",
       {}, {parameters(bdna_with(1, 2, "180.00")), templates(), sequence()}, true,
       " Step record 1: a helical twist of 180 degrees has no helical rise\n", "1\n", 1, seq_files},
      {"step values too large for the arithmetic",
       {}, {parameters(bdna_with(1, 5, "3.0E38")), templates(), sequence()}, true,
       " Step record 1: the step parameters are too large for the arithmetic\n", "1\n", 1, seq_files},
      {"a step missing from the step table (sequence too short)",
       {}, {parameters(bdna_parameters()), templates(), sequence("CGC\n")}, true,
       " Pair 3: the step C? is not in the step table\n", "1\n", 1, seq_files},
      {"sequence.ply cannot be opened or created",
       {}, {parameters(bdna_parameters()), templates(), {"sequence.ply", kDirectory}}, true, " \n",
       "cannot open or write file, unit 3, file sequence.ply\n", 2,
       {{"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"sequence.ply", H::kDirectory},
        {"double.hlx", H::kEmpty}}},
  });
}

}  // namespace

namespace {

// The direct-mode counterpart of seq_files, without sequence.ply: direct mode neither reads nor
// creates it. The rows below that stop before the report is written share it.
const std::vector<std::pair<std::string, Holds>> kDirectFiles = {
    {"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"double.hlx", H::kEmpty}};

// Faults in the pair records. The report stays empty even when an earlier pair was good, as with
// the negative twist in record 2, so nothing of a partly read model reaches the files.
TEST(Stops, DirectModeRecords) {
  check_stops({
      {"negative twist in pair record 2: the first pair is lost",
       {}, {parameters(direct(2, gc_pair() + gc_pair("C G W WC", "-0.50"))), templates()}, true, kNegativeTwist,
       "1\n", 1, kDirectFiles},
      {"fewer pair records than pairs",
       {}, {parameters(direct(3, gc_pair() + gc_pair())), templates()}, true, "",
       "end-of-file during read, unit 2, file parameter.loc\n", 24, kDirectFiles},
      {"a pair field that is not a number",
       {}, {parameters(direct(1, gc_pair("G C W WC", "33.0x"))), templates()}, true, "",
       "input conversion error, unit 2, file parameter.loc\n", 64, kDirectFiles},
      {"a base letter without a template",
       {}, {parameters(direct(2, gc_pair() + gc_pair("C N W WC"))), templates()}, true,
       " Pair 2: \"N\" is not a base letter (A, G, C, U or T)\n", "1\n", 1, kDirectFiles},
      {"step parameters without a helical twist below 180",
       {}, {parameters(direct(1, gc_pair("G C W WC", "180.00"))), templates()}, true,
       " Pair 1: a helical twist of 180 degrees has no helical rise\n", "1\n", 1, kDirectFiles},
  });
}

// Stops from opening the template file to building a pair. A base counts as having too few plane
// atoms with N1 and C2 alone: the message says 2, so C1' is not among those counted.
TEST(Stops, TemplatesAndPairBuilding) {
  // The block with the bad number declares 2 atoms and supplies one, and the hand-written line
  // with 1.2x serves as the second. The block of 41 has no atom lines at all, so it must be
  // refused from its declared count, or the run would end with an end-of-file; the REMARK line
  // ahead of it makes it record 2.
  check_stops({
      {"the template file cannot be opened",
       {}, {parameters(kOnePair)}, true, kMissingTemplates, "1\n", 1,
       {{"parameter.loc", H::kAsBefore}, {"double.hlx", H::kEmpty}}},
      {"the template file ends inside a block",
       {}, {parameters(kOnePair), templates(simple_templates().substr(0, 2000))}, true, "",
       "end-of-file during read, unit 1, file DataSet.dat\n", 24, kDirectFiles},
      {"a template number that is not a number",
       {}, {parameters(kOnePair), templates(template_block("GUA", 'W', {{"N1", 0, 1, 0}}, 2) +
                                            "ATOM      2  C2   GUA A   1      1.2x    1.600   0.000\n")},
       true, "", "input conversion error, unit 1, file DataSet.dat\n", 64, kDirectFiles},
      {"a template block of more than 40 atoms",
       {}, {parameters(kOnePair), templates("REMARK first\n" + template_block("GUA", 'W', {}, 41))}, true,
       " Template block at record 2 declares 41 atoms; the most is 40\n", "1\n", 1, kDirectFiles},
      {"a base with too few plane atoms: fort.40",
       {}, {parameters(kOnePair), templates(gc_templates({{"N1", 0, 1, 0}, {"C2", 1, 1, 0}, {"C1'", 0, 3, 0}},
                                                         flat_base()))},
       true, "BAD Selection of BASE, only  2 atoms found in PLANEB\n", "1\n", 1,
       {{"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"double.hlx", H::kEmpty},
        {"fort.40", H::kDiagnostic}}},
      {"fort.40 cannot be written",
       {}, {parameters(kOnePair), templates(gc_templates({}, flat_base())), {"fort.40", kDirectory}}, true, " \n",
       "cannot open or write file, unit 40, file fort.40\n", 2,
       {{"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"double.hlx", H::kEmpty},
        {"fort.40", H::kDirectory}}},
      {"buckle and opening too large together",
       {}, {parameters(direct(1, gc_pair("G C W WC", "33.00", "3.30", "120.00", "120.00"))), templates()}, true,
       " Pair 1: buckle and opening are too large together\n", "1\n", 1, kDirectFiles},
      {"buckle and opening without a hinge axis",
       {}, {parameters(direct(1, gc_pair("G C W WC", "33.00", "3.30", "80.00", "80.00"))), templates()}, true,
       " Pair 1: buckle and opening are too large for a hinge axis\n", "1\n", 1, kDirectFiles},
      {"pair parameters that give no finite pair",
       {}, {parameters(direct(1, gc_pair("G C W WC", "33.00", "3.30", "0.00", "0.00", "3.0E38"))), templates()},
       true, " Pair 1: the pair parameters give no defined base pair\n", "1\n", 1, kDirectFiles},
      {"a base without a reference atom",
       {}, {parameters(kOnePair), templates(gc_templates(flat_base(false), flat_base()))}, true,
       " Pair 1: base 1 has no reference atom (C1', or C8/C6)\n", "1\n", 1, kDirectFiles},
      {"no pair frame: the plane atoms of each base lie on one point",
       {}, {parameters(direct(1, gc_pair("G C W WC", "33.00", "3.30", "0.00", "0.00", "0.00"))),
            templates(gc_templates(point_base(), point_base()))}, true,
       " Pair 1: no pair frame: the y axis lies along the mean base normal\n", "1\n", 1, kDirectFiles},
  });
}

}  // namespace

namespace {

// Stops once pairs can be built: the atom limit, then the three outputs. A failing coordinate file
// leaves a complete report, while a failing report leaves no coordinate file.
TEST(Stops, ModelAndOutputs) {
  std::string many;
  // With 40 atoms in each base a pair has 80, so 125 pairs fill the 10000 atoms exactly and pair
  // 126 is the first to go over.
  for (int i = 0; i < 126; ++i) many += gc_pair();
  const std::vector<std::pair<std::string, Holds>> written = {
      {"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"double.hlx", H::kReport}};
  // Takes the list by value and returns the extended copy, so the shared list stays the same for
  // the other rows.
  auto with = [&](std::vector<std::pair<std::string, Holds>> files, std::pair<std::string, Holds> more) {
    files.push_back(std::move(more));
    return files;
  };
  // Naming the report or the parameter file as the coordinate file must leave that file's contents
  // intact, which the unchanged listing checks. /dev/full can be opened but not written, and it
  // draws the same message as a file that cannot be opened. When the console fails, both files are
  // still complete and status 2 is the one sign of it.
  check_stops({
      {"a model over 10000 atoms",
       {}, {parameters(direct(126, many)), templates(gc_templates(forty_atoms(), forty_atoms()))}, true,
       " Pair 126: the model would exceed 10000 atoms, the atom table's limit\n", "1\n", 1, kDirectFiles},
      {"coordinates outside the coordinate columns",
       {}, {parameters(direct(2, gc_pair("G C W WC", "33.00", "999.00") + gc_pair("C G W WC", "33.00", "999.00"))),
            templates()},
       true, "", "21 atoms could not be written: a coordinate lies outside -999.999 to 9999.999, the range of the coordinate columns\n", 1,
       with(written, {"allatoms.pdb", H::kLostModel})},
      {"the coordinate file cannot be opened",
       {"-inp", "parameter.loc", "-out", "sub"}, {parameters(kOnePair), templates(), {"sub", kDirectory}}, true, " \n",
       "cannot open or write file, unit 7, file sub\n", 2, with(written, {"sub", H::kDirectory})},
      {"the coordinate file is the report",
       {"-inp", "parameter.loc", "-out", "double.hlx"}, {parameters(kOnePair), templates()}, true, " \n",
       "cannot open or write file, unit 7, file double.hlx\n", 2, written},
      {"the coordinate file is the parameter file",
       {"-inp", "parameter.loc", "-out", "parameter.loc"}, {parameters(kOnePair), templates()}, true, " \n",
       "cannot open or write file, unit 7, file parameter.loc\n", 2, written},
      {"the coordinate file cannot be written",
       {"-inp", "parameter.loc", "-out", "/dev/full"}, {parameters(kOnePair), templates()}, true, " \n",
       "cannot open or write file, unit 7, file /dev/full\n", 2, written},
      {"the report cannot be written",
       {}, {parameters(kOnePair), templates(), {"double.hlx", "->/dev/full"}}, true, " \n",
       "cannot open or write file, unit 11, file double.hlx\n", 2,
       {{"parameter.loc", H::kAsBefore}, {"DataSet.dat", H::kAsBefore}, {"double.hlx", H::kLink}}},
      {"the console cannot be written",
       {}, {parameters(kOnePair), templates()}, true, "", "", 2,
       with(written, {"allatoms.pdb", H::kModel}), true},
  });
}

}  // namespace
