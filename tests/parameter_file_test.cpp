// The parameter file and the sequence file, through whole runs of the
// program: the header, the sixteen step records of sequence mode and their
// console lines, the pair records of direct mode, the bases taken from
// sequence.ply and the step lookup, the limits and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver/parameter_file.hpp"
#include "driver/sequence_file.hpp"
#include "support/run_program.hpp"
#include "textio/units.hpp"

using namespace strandor::testing;

namespace {

// What the console shows after the banner, before any step line.
const std::string kAnnouncement =
    " \n"
    "         Coordinates of the generated model are storedin : allatoms.pdb \n"
    " \n"
    "           ==================OOO=================\n"
    " \n";

const std::string kNegativeTwist = " This program does not work for negative twist\n";

std::string head() { return banner_text() + kAnnouncement; }

// One record: an 8-column label, two columns not read, then 8-column number
// fields (each right-justified; a field given with 8 characters stands as it
// is).
std::string record(const std::string& label, const std::vector<std::string>& fields,
                   const std::string& columns_9_10 = "  ") {
  std::string r = label + std::string(8 - label.size(), ' ') + columns_9_10;
  for (const std::string& f : fields) r += std::string(8 - f.size(), ' ') + f;
  return r;
}

std::string lines(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += r + "\n";
  return out;
}

const char* const kLabels[16] = {"A A", "A G", "A C", "A T", "G A", "G G", "G C", "G T",
                                 "C A", "C G", "C C", "C T", "T A", "T G", "T C", "T T"};

// A step table whose sixteen records are all flat (tilt, roll, shift and
// slide 0), record k (from 1) with twist 20+k and rise 3+k/100: with nothing
// but twist and rise the helical twist and rise are the twist and the rise,
// and displacement and slip are 0, so every record's console line is known.
std::vector<std::string> graded_records() {
  std::vector<std::string> out;
  for (int k = 1; k <= 16; ++k) {
    char twist[16], rise[16];
    std::snprintf(twist, sizeof twist, "%.2f", 20.0 + k);
    std::snprintf(rise, sizeof rise, "%.2f", 3.0 + k / 100.0);
    out.push_back(record(kLabels[k - 1], {"0.00", "0.00", twist, "0.00", "0.00", rise}));
  }
  return out;
}

// The console line of graded record k, shown with the letters a and b.
std::string graded_line(int k, char a, char b) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%c %c      0.00    0.00%8.2f    0.00    0.00%8.2f\n", a, b, 20.0 + k,
                3.0 + k / 100.0);
  return buf;
}

// The graded record (from 1) whose label is the step ab.
int graded_index(char a, char b) {
  for (int k = 0; k < 16; ++k)
    if (kLabels[k][0] == a && kLabels[k][2] == b) return k + 1;
  return 0;
}

std::string graded_step_lines() {
  std::string out;
  for (int k = 1; k <= 16; ++k) out += graded_line(k, kLabels[k - 1][0], kLabels[k - 1][2]);
  return out;
}

// The pair lines of a sequence-mode run over `bases` with the graded table.
std::string graded_pair_lines(const std::string& bases) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bases.size(); ++i)
    out += graded_line(graded_index(bases[i], bases[i + 1]), bases[i], bases[i + 1]);
  return out;
}

// A direct-mode pair record with the given step fields and blank pair fields.
std::string pair_record(const std::string& label, const std::vector<std::string>& step) {
  return record(label, step);
}

struct Setup {
  std::string parameters;
  std::optional<std::string> sequence;
  bool templates = true;
};

ProgramRun run_in(const TempDir& dir, const Setup& s, const std::vector<std::string>& words = {}) {
  if (s.templates) dir.write("DataSet.dat", simple_templates());
  dir.write("parameter.loc", s.parameters);
  if (s.sequence) dir.write("sequence.ply", *s.sequence);
  return run_program(dir.path(), words);
}

// The output is `before` followed by a program-own console message (its
// records begin with a blank) whose first record contains every one of
// `words`; with `one_record`, the message is that one record.
void expect_message_after(const std::string& out, const std::string& before, const std::vector<std::string>& words,
                          bool one_record = true) {
  ASSERT_EQ(out.substr(0, before.size()), before);
  const std::string rest = out.substr(before.size());
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest[0], ' ') << rest;
  ASSERT_EQ(rest.back(), '\n');
  const std::string first = rest.substr(0, rest.find('\n'));
  if (one_record) {
    EXPECT_EQ(first.size() + 1, rest.size()) << rest;
  }
  for (const std::string& w : words) EXPECT_NE(first.find(w), std::string::npos) << "\"" << w << "\" in " << rest;
}

// ------------------------------------------------------------- step table

// Sixteen step records and the console line each must print: the known
// conversions, written in the forms a step record may take.
const std::vector<std::pair<std::string, std::string>> kStepRecordsAndLines = {
    {record("A A", {"0.00", "0.00", "36.00", "0.00", "0.00", "3.40"}),
     "A A      0.00    0.00   36.00    0.00    0.00    3.40"},
    // A record of the label alone: all fields blank, so twist 36 and rise 3.4.
    {"A G", "A G      0.00    0.00   36.00    0.00    0.00    3.40"},
    {record("A C", {"0.00", "10.00", "36.00", "0.00", "0.00", "3.40"}),
     "A C     15.01    0.00   37.32   -1.45    0.00    3.27"},
    {record("A T", {"10.00", "0.00", "36.00", "0.00", "0.00", "3.40"}),
     "A T      0.00  -15.01   37.32    0.00    1.45    3.27"},
    {record("G A", {"2.00", "8.00", "32.00", "0.50", "-1.50", "3.30"}),
     "G A     13.65   -3.38   33.02   -3.99   -0.57    2.86"},
    {record("G G", {"-3.00", "5.00", "33.00", "0.00", "0.40", "3.10"}),
     "G G      8.34    5.00   33.50   -0.13   -0.49    3.11"},
    // Without a decimal point the last two digits are the fraction.
    {record("G C", {"0", "1000", "3600", "0", "0", "340"}),
     "G C     15.01    0.00   37.32   -1.45    0.00    3.27"},
    {record("G T", {"200", "800", "3200", "50", "-150", "330"}),
     "G T     13.65   -3.38   33.02   -3.99   -0.57    2.86"},
    // Twist 0 and rise 0 take their defaults.
    {record("C A", {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}),
     "C A      0.00    0.00   36.00    0.00    0.00    3.40"},
    // A twist of minus zero is zero, not negative.
    {record("C G", {"0.00", "0.00", "-0.00", "0.00", "0.00", "3.40"}),
     "C G      0.00    0.00   36.00    0.00    0.00    3.40"},
    // Only columns 1 and 3 of the label count; columns 9 and 10 are not read.
    {record("CxCyzzzz", {"-3.00", "5.00", "33.00", "0.00", "0.40", "3.10"}, "QQ"),
     "C C      8.34    5.00   33.50   -0.13   -0.49    3.11"},
    // Columns after 58 are not read.
    {record("C T", {"10.00", "0.00", "36.00", "0.00", "0.00", "3.40"}) + "99.99 and more text",
     "C T      0.00  -15.01   37.32    0.00    1.45    3.27"},
    // A short record reads as blank-padded: rise blank, so 3.4.
    {record("T A", {"0.00", "10.00", "36.00"}), "T A     15.01    0.00   37.32   -1.45    0.00    3.27"},
    // The letters are shown as they stand; a number may stand anywhere in
    // its field.
    {record("t g", {"10.0    ", "  0     ", " 36.0   ", "", "", "3.4     "}),
     "t g      0.00  -15.01   37.32    0.00    1.45    3.27"},
    {record("T C", {"2.0     ", "8.0     ", "32.0    ", "  .5    ", "-1.5    ", "    3.3 "}),
     "T C     13.65   -3.38   33.02   -3.99   -0.57    2.86"},
    {record("T T", {"-3.00", "5.00", "33.00", "", "0.40", "3.10"}),
     "T T      8.34    5.00   33.50   -0.13   -0.49    3.11"},
};

TEST(StepTable, NoPairsPrintsTheSixteenStepLinesByteForByte) {
  // Any non-zero mode flag is sequence mode; the header may run over several
  // records, and the rest of the record with the third value is not read.
  const char* headers[] = {"0 1 1\n", "0,-1,0\n", "   0\n  1\n 1 the rest is not read\n", "0 7 1\n"};
  std::string records, expected_lines;
  for (const auto& [r, l] : kStepRecordsAndLines) {
    records += r + "\n";
    expected_lines += l + "\n";
  }
  for (const char* header : headers) {
    SCOPED_TRACE(header);
    TempDir dir;
    const ProgramRun run = run_in(dir, {header + records, std::nullopt});
    EXPECT_EQ(run.out, head() + expected_lines);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // The sequence file is opened even when it does not exist: created empty.
    ASSERT_TRUE(dir.exists("sequence.ply"));
    EXPECT_EQ(dir.read("sequence.ply"), "");
    EXPECT_TRUE(dir.exists("allatoms.pdb"));
    EXPECT_TRUE(dir.exists("double.hlx"));
  }
}

TEST(StepTable, ATwistWithoutDecimalPointReadsAsHundredths) {
  std::vector<std::string> records = graded_records();
  records[0] = "A A         0.00    0.00      36    0.00    0.00    3.40";
  TempDir dir;
  const ProgramRun run = run_in(dir, {"0 1 1\n" + lines(records), ""});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string first = run.out.substr(head().size(), 54);
  EXPECT_EQ(first.substr(0, 5), "A A  ");
  EXPECT_EQ(first.substr(21, 8), "    0.36") << first;  // helical twist
  EXPECT_EQ(first.substr(45, 9), "    3.40\n") << first;  // helical rise
}

TEST(StepTable, NegativeTwistStopsAfterTheRecordsBeforeIt) {
  struct Case {
    const char* name;
    const char* twist;
    std::optional<std::string> earlier_report;
  };
  const Case cases[] = {
      {"twist -1.00", "   -1.00", std::nullopt},
      {"twist -0.01", "   -0.01", std::nullopt},
      {"twist -100 without point, report of an earlier run", "    -100", std::string("an earlier report\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> records = graded_records();
    records[4] = record("G A", {"0.00", "0.00", c.twist, "0.00", "0.00", "3.40"});
    TempDir dir;
    if (c.earlier_report) dir.write("double.hlx", *c.earlier_report);
    const ProgramRun run = run_in(dir, {"3 1 1\n" + lines(records), "ACGT\n"});
    std::string expected = head();
    for (int k = 1; k <= 4; ++k) expected += graded_line(k, kLabels[k - 1][0], kLabels[k - 1][2]);
    EXPECT_EQ(run.out, expected + kNegativeTwist);
    EXPECT_EQ(run.err, "1\n");
    EXPECT_EQ(run.status, 1);
    ASSERT_TRUE(dir.exists("double.hlx"));
    EXPECT_EQ(dir.read("double.hlx"), c.earlier_report.value_or(""));
    EXPECT_FALSE(dir.exists("allatoms.pdb"));
  }
}

// ------------------------------------------------------------ direct mode

TEST(DirectMode, ZeroStepFieldsTakeTheirDefaults) {
  // Each pair's step fields; every variant must build the same helix as the
  // first (tilt and roll 0 become 0.0001, twist 0 becomes 36, rise 0 3.4).
  struct Case {
    const char* name;
    std::vector<std::string> step;
    bool same;
  };
  const Case cases[] = {
      {"written out", {"0.00", "0.00", "36.00", "0.00", "0.00", "3.40"}, true},
      {"blank", {}, true},
      {"all zero", {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, true},
      {"tilt and roll 0.0001", {"0.0001", "0.0001", "36.00", "0.00", "0.00", "3.40"}, true},
      {"twist 30 differs", {"0.00", "0.00", "30.00", "0.00", "0.00", "3.40"}, false},
      {"rise 3.0 differs", {"0.00", "0.00", "36.00", "0.00", "0.00", "3.00"}, false},
  };
  std::string reference_pdb, reference_report;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string parameters =
        "2 0 1\n" + lines({pair_record("G C W WC", c.step), pair_record("A T W WC", c.step)});
    const ProgramRun run = run_in(dir, {parameters, std::nullopt});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, head());  // direct mode prints no step lines
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(dir.exists("sequence.ply"));
    const std::string pdb = dir.read("allatoms.pdb");
    const std::string report = dir.read("double.hlx");
    if (reference_pdb.empty()) {
      reference_pdb = pdb;
      reference_report = report;
      continue;
    }
    EXPECT_EQ(pdb == reference_pdb, c.same);
    EXPECT_EQ(report == reference_report, c.same);
  }
}

TEST(DirectMode, NegativeTwistAtTheSecondPairStopsThere) {
  // Twist 0 passes the test (it comes before the default); the third record
  // is missing but never read.
  const std::string parameters =
      "3 0 1\n" + lines({pair_record("G C W WC", {"0.00", "0.00", "0.00", "0.00", "0.00", "3.40"}),
                         pair_record("A T W WC", {"0.00", "0.00", "-0.50", "0.00", "0.00", "3.40"})});
  TempDir dir;
  const ProgramRun run = run_in(dir, {parameters, std::nullopt});
  EXPECT_EQ(run.out, head() + kNegativeTwist);
  EXPECT_EQ(run.err, "1\n");
  EXPECT_EQ(run.status, 1);
  ASSERT_TRUE(dir.exists("double.hlx"));
  EXPECT_EQ(dir.read("double.hlx"), "");
  EXPECT_FALSE(dir.exists("allatoms.pdb"));
}

TEST(DirectMode, ReadsEachPairRecordOnlyWhenThePairBeforeIsBuilt) {
  // Without a template file the first pair cannot be built; the second
  // record, which holds no number, is then never read.
  const std::string parameters = "2 0 1\n" + lines({pair_record("G C W WC", {}), "A T W WC    not a number"});
  TempDir dir;
  const ProgramRun run = run_in(dir, {parameters, std::nullopt, false});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.err, "1\n");
  EXPECT_FALSE(dir.exists("allatoms.pdb"));
}

TEST(DirectMode, LabelsGiveLettersAndEdgeSymbols) {
  // W/w, H/h and S/s have the symbols |, * and -; "+" (a Watson-Crick edge
  // for the builder) and "X" have none and show as blanks.
  const std::string parameters = "4 0 1\n" + lines({pair_record("G C W WC", {}), pair_record("A U h hC", {}),
                                                   pair_record("C G s SC", {}), pair_record("T A + XC", {})});
  TempDir dir;
  const ProgramRun run = run_in(dir, {parameters, std::nullopt});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string expected =
      "Sequence of Generated Nucleotides:\n"
      " 5'-GACT-3'\n"
      "    |*- \n"
      "    |*- \n"
      " 3'-CUGA-5'\\n\n";
  EXPECT_EQ(dir.read("double.hlx").substr(0, expected.size()), expected);
}

// ---------------------------------------------------------- sequence file

TEST(SequenceFile, TheFirstRecordOfAStepWins) {
  // Records 1 and 9 are both labelled A A; the step AA takes record 1.
  std::vector<std::string> records = graded_records();
  records[8] = record("A A", {"0.00", "0.00", "29.00", "0.00", "0.00", "3.09"});
  std::string step_lines;
  for (int k = 1; k <= 16; ++k) step_lines += graded_line(k, records[k - 1][0], records[k - 1][2]);
  TempDir dir;
  const ProgramRun run = run_in(dir, {"2 1 1\n" + lines(records), "AAA\n"});
  EXPECT_EQ(run.out, head() + step_lines + graded_line(1, 'A', 'A') + graded_line(1, 'A', 'A'));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(SequenceFile, BasesComeFromTheLettersACGTAnywhereInTheFirst80Columns) {
  struct Case {
    const char* name;
    std::string sequence;
    std::string bases;  // the first NPAIR+1 bases stored
  };
  const Case cases[] = {
      // T, t (Title), a, t, t (test), t (with); U, n, d, N skipped; a (and).
      {"words, lower case and U", "Title: a test, with U and N\nacgu ACGU\n", "TTATTTAACGACG"},
      {"lower case then upper case", "acgt\nACGT\n", "ACGTACGT"},
      {"U skipped", "ACGU\n", "ACG"},
      {"column 81 not read", "A" + std::string(79, '-') + "G\nCT\n", "ACT"},
      {"record 1000 is read", std::string(998, '\n') + "A\nC\nG\n", "AC"},
      {"line breaks carry no meaning", "A\n\nC  G\r\n T\n", "ACGT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int npair = static_cast<int>(c.bases.size()) - 1;
    TempDir dir;
    const ProgramRun run = run_in(dir, {std::to_string(npair) + " 1 1\n" + lines(graded_records()), c.sequence});
    EXPECT_EQ(run.out, head() + graded_step_lines() + graded_pair_lines(c.bases));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    const std::string report = dir.read("double.hlx");
    const std::string strand = " 5'-" + c.bases.substr(0, c.bases.size() - 1) + "-3'\n";
    EXPECT_NE(report.find(strand), std::string::npos) << report;
    EXPECT_EQ(dir.read("sequence.ply"), c.sequence);  // read, never written
  }
}

TEST(SequenceFile, StoresAtMostThreeBasesMoreThanThePairs) {
  struct Case {
    const char* name;
    int npair;
    std::string sequence;
    std::string stored;
  };
  const Case cases[] = {
      {"20 bases for 4 pairs", 4, "ACGTACGTACGTACGTACGT\n", "ACGTACG"},
      {"the limit reached within a record", 4, "AC\nGTA\nCGTAC\nGTACG\n", "ACGTACG"},
      {"no pairs", 0, "acgtacgt\n", "ACG"},
      {"fewer bases than allowed", 10, "AC GU\n", "ACG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("sequence.ply", c.sequence);
    strandor::Units units(dir.path());
    strandor::open_sequence_file(units);
    strandor::BaseTables bases;
    strandor::read_sequence(units, c.npair, bases);
    EXPECT_EQ(std::string(bases.baseseq.data(), c.stored.size()), c.stored);
    for (std::size_t i = c.stored.size(); i < 40; ++i) EXPECT_EQ(bases.baseseq[i], '\0') << "entry " << i + 1;
  }
}

// Every pair's step is looked up before the first pair is built; a missing
// one stops the run after the sixteen step lines, naming the pair and its
// letters ("?" for a base the sequence lacks).
TEST(SequenceFile, AMissingStepStopsBeforeAnyPairIsBuilt) {
  struct Case {
    const char* name;
    int npair;
    std::optional<std::string> sequence;
    int relabelled;         // graded record (from 1) given another label, 0 for none
    const char* new_label;  // its label
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"sequence one base short", 3, "ACG\n", 0, "", {"Pair 3", "G?"}},
      {"no sequence file", 1, std::nullopt, 0, "", {"Pair 1", "??"}},
      {"a step the table lacks", 4, "ACTTG\n", 16, "A A", {"Pair 3", "TT"}},
      {"lower-case label", 3, "CAGT\n", 2, "a g", {"Pair 2", "AG"}},
      {"record 1001 not read", 2, std::string(998, '\n') + "A\nC\nG\n", 0, "", {"Pair 2", "C?"}},
      // The most pairs allowed, with a sequence far longer than the base
      // table: only 5000 bases are stored.
      {"20000 bases for 4997 pairs", 4997, [] {
         std::string s;
         for (int i = 0; i < 250; ++i) s += std::string(80, 'A') + "\n";
         return s;
       }(),
       1, "a a", {"Pair 1", "AA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> records = graded_records();
    if (c.relabelled) records[static_cast<std::size_t>(c.relabelled - 1)].replace(0, 3, c.new_label);
    std::string step_lines;
    for (int k = 1; k <= 16; ++k) step_lines += graded_line(k, records[k - 1][0], records[k - 1][2]);
    TempDir dir;
    const ProgramRun run = run_in(dir, {std::to_string(c.npair) + " 1 1\n" + lines(records), c.sequence});
    expect_message_after(run.out, head() + step_lines, c.named);
    EXPECT_EQ(run.err, "1\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("double.hlx"), "");
    EXPECT_FALSE(dir.exists("allatoms.pdb"));
    EXPECT_TRUE(dir.exists("sequence.ply"));
  }
}

// ------------------------------------------------------- limits, refusals

TEST(Header, PairCountsBeyondTheTablesAreRefusedRightAfterTheHeader) {
  struct Case {
    const char* name;
    std::string header;
    int status;
    const char* limit;  // named in the message; nullptr when the count passes
    bool sequence_file;
  };
  const Case cases[] = {
      {"direct 2501", "2501 0 1\n", 1, "2500", false},
      {"sequence 4998", "4998 1 1\n", 1, "4997", false},
      {"sequence 4998, mode -1", "4998 -1 0\n", 1, "4997", false},
      {"sequence 100000", "100000 1 1\n", 1, "4997", false},
      // At the limits the count passes; the records then run out.
      {"direct 2500", "2500 0 1\n", 24, nullptr, false},
      {"sequence 4997", "4997 1 1\n", 24, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ProgramRun run = run_in(dir, {c.header, std::nullopt});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.limit) {
      expect_message_after(run.out, head(), {c.limit});
      EXPECT_EQ(run.err, "1\n");
    } else {
      EXPECT_EQ(run.out, head());
      EXPECT_EQ(run.err, "end-of-file during read, unit 2, file parameter.loc\n");
    }
    EXPECT_EQ(dir.exists("sequence.ply"), c.sequence_file);
    EXPECT_EQ(dir.read("double.hlx"), "");
    EXPECT_FALSE(dir.exists("allatoms.pdb"));
  }
}

TEST(Header, RefusalComesBeforeAnyStepRecordIsRead) {
  // The sixteen step records are there and would print; none is read.
  TempDir dir;
  const ProgramRun run = run_in(dir, {"4998 1 1\n" + lines(graded_records()), std::nullopt});
  expect_message_after(run.out, head(), {"4997"});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(dir.exists("sequence.ply"));
}

// Steps whose helical values are undefined are refused, naming the record.
TEST(StepRecords, UndefinedConversionsAreRefusedNamingTheRecord) {
  struct Case {
    const char* name;
    bool sequence_mode;
    int index;  // step record or pair, from 1
    std::vector<std::string> step;
    std::string named;
  };
  const Case cases[] = {
      {"step record 3, tilt and roll 70", true, 3, {"70.00", "70.00", "36.00", "0.00", "0.00", "3.40"}, "record 3"},
      {"step record 16, tilt and roll 100", true, 16, {"100.00", "100.00", "36.00", "0.00", "0.00", "3.40"},
       "record 16"},
      {"step record 1, twist 180", true, 1, {"0.00", "0.00", "180.00", "0.00", "0.00", "3.40"}, "record 1"},
      {"pair 2, tilt and roll 100", false, 2, {"100.00", "100.00", "36.00", "0.00", "0.00", "3.40"}, "Pair 2"},
      {"pair 1, twist 180", false, 1, {"0.00", "0.00", "180.00", "0.00", "0.00", "3.40"}, "Pair 1"},
      {"pair 2, tilt 90 roll 89", false, 2, {"90.00", "89.00", "36.00", "0.00", "0.00", "3.40"}, "Pair 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string parameters, before = head();
    if (c.sequence_mode) {
      std::vector<std::string> records = graded_records();
      records[static_cast<std::size_t>(c.index - 1)] = record(kLabels[c.index - 1], c.step);
      parameters = "2 1 1\n" + lines(records);
      for (int k = 1; k < c.index; ++k) before += graded_line(k, kLabels[k - 1][0], kLabels[k - 1][2]);
    } else {
      parameters = "2 0 1\n";
      for (int i = 1; i <= 2; ++i) parameters += pair_record("G C W WC", i == c.index ? c.step : std::vector<std::string>{}) + "\n";
    }
    TempDir dir;
    const ProgramRun run = run_in(dir, {parameters, "ACG\n"});
    expect_message_after(run.out, before, {c.named});
    EXPECT_EQ(run.err, "1\n");
    EXPECT_EQ(run.status, 1);
    for (const char* bad : {"nan", "NaN", "inf", "Inf"}) EXPECT_EQ(run.out.find(bad), std::string::npos) << bad;
    EXPECT_EQ(dir.read("double.hlx"), "");
    EXPECT_FALSE(dir.exists("allatoms.pdb"));
  }
}

// A parameter file that ends too soon, or a field that is not a number, ends
// the run with the read diagnostic naming unit 2 and the file.
TEST(ParameterFile, TruncatedFilesAndBadNumbersEndTheRun) {
  const std::vector<std::string> graded = graded_records();
  const std::vector<std::string> ten(graded.begin(), graded.begin() + 10);
  std::vector<std::string> bad_tilt = graded;
  bad_tilt[2] = record("A C", {"abc", "0.00", "36.00", "0.00", "0.00", "3.40"});
  std::string ten_lines;
  for (int k = 1; k <= 10; ++k) ten_lines += graded_line(k, kLabels[k - 1][0], kLabels[k - 1][2]);
  const std::string two_lines = graded_line(1, 'A', 'A') + graded_line(2, 'A', 'G');

  struct Case {
    const char* name;
    std::string file_name;
    std::string parameters;
    std::string shown;  // console output after the announcement
    int status;
    std::string err;
  };
  const std::string eof = "end-of-file during read, unit 2, file ";
  const std::string conversion = "input conversion error, unit 2, file ";
  const Case cases[] = {
      {"empty file", "parameter.loc", "", "", 24, eof + "parameter.loc\n"},
      {"header of two values", "parameter.loc", "0 1\n", "", 24, eof + "parameter.loc\n"},
      {"ten step records", "parameter.loc", "0 1 1\n" + lines(ten), ten_lines, 24, eof + "parameter.loc\n"},
      {"two pairs, one record", "parameter.loc", "2 0 1\n" + pair_record("G C W WC", {}) + "\n", "", 24,
       eof + "parameter.loc\n"},
      {"named file", "steps.loc", "0 1 1\n" + lines(ten), ten_lines, 24, eof + "steps.loc\n"},
      {"bad header value", "parameter.loc", "x 1 1\n", "", 64, conversion + "parameter.loc\n"},
      {"bad tilt in step record 3", "parameter.loc", "0 1 1\n" + lines(bad_tilt), two_lines, 64,
       conversion + "parameter.loc\n"},
      {"bad stretch in a pair record", "parameter.loc",
       "1 0 1\n" + record("G C W WC", {"", "", "", "", "", "", "", "", "", "", "", "2.x"}) + "\n", "", 64,
       conversion + "parameter.loc\n"},
      {"bad number, named file", "steps.loc", "0 1 1\n" + lines(bad_tilt), two_lines, 64, conversion + "steps.loc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("DataSet.dat", simple_templates());
    dir.write(c.file_name, c.parameters);
    const std::vector<std::string> words =
        c.file_name == "parameter.loc" ? std::vector<std::string>{} : std::vector<std::string>{c.file_name};
    const ProgramRun run = run_program(dir.path(), words);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    if (c.file_name == "parameter.loc") {
      EXPECT_EQ(run.out, head() + c.shown);
    } else {
      EXPECT_EQ(run.out.substr(run.out.size() - c.shown.size()), c.shown);
    }
    EXPECT_FALSE(dir.exists("allatoms.pdb"));
  }
}

}  // namespace
