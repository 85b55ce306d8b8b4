// The command line, end to end: the program run in a directory of its own,
// checked by its console bytes, standard error, exit status and the files it
// leaves behind.
//
// Parameter files used here: kRuns holds the header of a direct-mode run
// without pairs, which ends normally after writing double.hlx and the
// coordinate file (no template file needed); kEndsEarly ends inside the
// header, so the end-of-file diagnostic names the file that was read.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/run_program.hpp"
#include "version.hpp"

using strandor::testing::banner_text;
using strandor::testing::ProgramRun;
using strandor::testing::run_program;
using strandor::testing::TempDir;

namespace {

// The two contents differ by a single number, but a run on the first exits with status 0 and a run
// on the second with status 24. Giving one to the file that should be read and the other to its
// neighbours lets a case show which file was opened.
const std::string kRuns = "0 0 0\n";
const std::string kEndsEarly = "0 0\n";

// The text is 58 characters long and is compared byte for byte, including "storedin". Its length
// matters: with the leading blank of the record it fills 59 columns, which decides when a name no
// longer fits on the same line.
const std::string kAnnounced = "        Coordinates of the generated model are storedin : ";
const std::string kRule = "          ==================OOO=================";
// Expected on standard output directly after the banner, with no announcement. Standard error then
// holds just "1" and the exit status is 1.
const std::string kMissingFile = "Please create parameter.loc file and then run Strandor\n";
// Expected on standard error with exit status 29. Unlike the missing-parameter message, it comes
// after the announcement, and double.hlx has already been created by then.
const std::string kNoFort2 = "file not found, unit 2, file fort.2\n";

// Goes with exit status 24. Because the text ends in the file's name, a match proves which
// parameter file was read, not merely that some read failed.
std::string end_of_file(const std::string& file) { return "end-of-file during read, unit 2, file " + file + "\n"; }

// The console announcement around the records of its second write.
std::string announcement_with(const std::string& name_records) {
  // The argument must start with its own leading blank and end with its own newline, since the
  // next record begins right after it. For o.pdb the result is five records: a blank one, the text
  // with the name, a blank one, the rule, and a last blank one.
  return " \n" + name_records + " \n " + kRule + "\n \n";
}

// The announcement of a name that stays on the text's line.
std::string announcement(const std::string& name) { return announcement_with(" " + kAnnounced + name + " \n"); }

using Files = std::vector<std::pair<std::string, std::string>>;

// The cases fill this struct by position, so changing the order of the fields means changing every
// initializer below.
struct RunCase {
  // Only the pointer is kept, so the text must outlive the case. String literals do, including the
  // option words that the loops below pass here.
  const char* what;
  std::vector<std::string> words;
  Files before;                     // files in the directory before the run
  // The banner is left out because check_runs puts it in front of every expected output.
  std::string out;                  // standard output after the banner
  std::string err;
  int status;
  // Compared as a whole list, so order counts and input files must be listed too. Byte order
  // applies: "-out" comes before "double.hlx", and "p.txt" before "parameter.loc", because '.'
  // sorts before 'a'.
  std::vector<std::string> after;   // every file afterwards, sorted
};

// Gives each case a directory of its own, so files left by one run cannot satisfy or upset the
// next. The checks are EXPECT, not ASSERT: after a mismatch the other checks and the remaining
// cases still run, and the trace names the case that failed.
void check_runs(const std::vector<RunCase>& cases) {
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, content] : c.before) dir.write(name, content);
    const ProgramRun run = run_program(dir.path(), c.words);
    EXPECT_EQ(run.out, banner_text() + c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    // Checks the names of the files, not their contents. A file that is missing, left over or
    // unexpectedly created fails here.
    EXPECT_EQ(dir.files(), c.after);
  }
}

// The files a case does not expect to be read are mostly complete ones, so opening one by mistake
// would give status 0. In the end-of-file cases double.hlx is listed but allatoms.pdb is not: the
// run stops before the coordinate file appears.
TEST(CommandLine, NoWordsOrOneWord) {
  check_runs({
      {"no words: parameter.loc is read",
       {}, {{"parameter.loc", kRuns}},
       announcement("allatoms.pdb"), "", 0, {"allatoms.pdb", "double.hlx", "parameter.loc"}},
      {"no words and no parameter.loc: the missing-file record, nothing created",
       {}, {},
       kMissingFile, "1\n", 1, {}},
      {"no words do not fall back to fort.2",
       {}, {{"fort.2", kRuns}},
       kMissingFile, "1\n", 1, {"fort.2"}},
      {"one word is the parameter file",
       {"my.par"}, {{"my.par", kEndsEarly}, {"parameter.loc", kRuns}, {"fort.2", kRuns}},
       announcement("allatoms.pdb"), end_of_file("my.par"), 24, {"double.hlx", "fort.2", "my.par", "parameter.loc"}},
      {"one word, a complete run",
       {"my.par"}, {{"my.par", kRuns}},
       announcement("allatoms.pdb"), "", 0, {"allatoms.pdb", "double.hlx", "my.par"}},
      {"one word naming a missing file",
       {"absent.par"}, {{"parameter.loc", kRuns}, {"fort.2", kRuns}},
       kMissingFile, "1\n", 1, {"fort.2", "parameter.loc"}},
      {"a single option word is a file name",
       {"-out"}, {{"-out", kEndsEarly}},
       announcement("allatoms.pdb"), end_of_file("-out"), 24, {"-out", "double.hlx"}},
      {"a single -inp naming no file",
       {"-inp"}, {{"parameter.loc", kRuns}},
       kMissingFile, "1\n", 1, {"parameter.loc"}},
      {"-help is a file name",
       {"-help"}, {{"parameter.loc", kRuns}},
       kMissingFile, "1\n", 1, {"parameter.loc"}},
      {"-H is a file name",
       {"-H"}, {{"parameter.loc", kRuns}},
       kMissingFile, "1\n", 1, {"parameter.loc"}},
  });
}

// The long spellings pass because their start matches: "-parameters" counts as "-par" and
// "-location" as "-loc". The "-loc" form is accepted here but refused when there are four words.
TEST(CommandLine, TwoWordsWithAnInputOption) {
  std::vector<RunCase> cases;
  // Only the letters 2 to 4 of the option count.
  for (const char* option : {"-inp", "-par", "-loc", "-parameters", "-input", "-location"}) {
    // Both default parameter files are present and complete, so status 24 with f.txt in the
    // message can come only from the file named on the command line.
    cases.push_back({option,
                     {option, "f.txt"},
                     {{"f.txt", kEndsEarly}, {"parameter.loc", kRuns}, {"fort.2", kRuns}},
                     announcement("allatoms.pdb"),
                     end_of_file("f.txt"),
                     24,
                     {"double.hlx", "f.txt", "fort.2", "parameter.loc"}});
  }
  cases.push_back({"-inp, a complete run",
                   {"-inp", "f.txt"}, {{"f.txt", kRuns}},
                   announcement("allatoms.pdb"), "", 0, {"allatoms.pdb", "double.hlx", "f.txt"}});
  // Neither parameter.loc nor fort.2 may stand in for the named file, although both are there and
  // would run.
  for (const char* option : {"-inp", "-loc"}) {
    cases.push_back({"naming a missing file",
                     {option, "absent.txt"},
                     {{"parameter.loc", kRuns}, {"fort.2", kRuns}},
                     kMissingFile, "1\n", 1, {"fort.2", "parameter.loc"}});
  }
  check_runs(cases);
}

// An output option alone sets the coordinate file's name but no input file, and the run then reads
// fort.2 rather than the parameter.loc used when there are no words.
TEST(CommandLine, TwoWordsWithAnOutputOptionReadFort2) {
  std::vector<RunCase> cases;
  for (const char* option : {"-out", "-pdb", "-output"}) {
    // parameter.loc is the one that ends early here, so reading it in place of fort.2 would turn
    // status 0 into 24.
    cases.push_back({"fort.2 present: it is the parameter file",
                     {option, "o.pdb"}, {{"fort.2", kRuns}, {"parameter.loc", kEndsEarly}},
                     announcement("o.pdb"), "", 0, {"double.hlx", "fort.2", "o.pdb", "parameter.loc"}});
    // The name is already announced when the open fails, yet o.pdb is not among the files left
    // behind; double.hlx is.
    cases.push_back({"no fort.2: file not found after the announcement and the report file's opening",
                     {option, "o.pdb"}, {{"parameter.loc", kRuns}},
                     announcement("o.pdb"), kNoFort2, 29, {"double.hlx", "parameter.loc"}});
  }
  cases.push_back({"fort.2 is read as the parameter file",
                   {"-out", "o.pdb"}, {{"fort.2", kEndsEarly}},
                   announcement("o.pdb"), end_of_file("fort.2"), 24, {"double.hlx", "fort.2"}});
  check_runs(cases);
}

// Both f.txt and parameter.loc would complete, so status 29 shows that neither was read. "-Par"
// covers a word with just one letter in the wrong case.
TEST(CommandLine, TwoWordsWithoutAnOptionChangeNothing) {
  std::vector<RunCase> cases;
  // No hyphen, other letters, too few letters, upper case: nothing is
  // interpreted, so fort.2 is the parameter file.
  for (const char* first : {"inp", "-xyz", "-in", "-INP", "-Par", "-OUT", "-PDB"}) {
    cases.push_back({first,
                     {first, "f.txt"}, {{"f.txt", kRuns}, {"parameter.loc", kRuns}},
                     announcement("allatoms.pdb"), kNoFort2, 29, {"double.hlx", "f.txt", "parameter.loc"}});
  }
  // The output name is dropped along with the option: o.pdb is neither announced nor created.
  cases.push_back({"with fort.2 present the run completes under the default name",
                   {"-OUT", "o.pdb"}, {{"fort.2", kRuns}},
                   announcement("allatoms.pdb"), "", 0, {"allatoms.pdb", "double.hlx", "fort.2"}});
  check_runs(cases);
}

TEST(CommandLine, FourWords) {
  // The decoys end early: reading one of them would end with status 24.
  const Files decoys = {{"parameter.loc", kEndsEarly}, {"fort.2", kEndsEarly}};
  // Takes its argument by value, so the decoys are appended to a copy. The result need not be
  // sorted, since only the list of files afterwards is compared in order.
  auto with_decoys = [&](Files files) {
    files.insert(files.end(), decoys.begin(), decoys.end());
    return files;
  };
  std::vector<RunCase> cases;
  // All five spellings share one expected result, so a difference in order or spelling that
  // changed the run would show up as a failed case.
  const std::vector<std::vector<std::string>> same_run = {
      {"-inp", "p.txt", "-out", "o.pdb"},
      {"-out", "o.pdb", "-inp", "p.txt"},
      {"-par", "p.txt", "-pdb", "o.pdb"},
      {"-pdb", "o.pdb", "-parameters", "p.txt"},
      {"-input", "p.txt", "-output", "o.pdb"},
  };
  for (const auto& words : same_run) {
    cases.push_back({"input and output option in either order",
                     words, with_decoys({{"p.txt", kRuns}}),
                     announcement("o.pdb"), "", 0, {"double.hlx", "fort.2", "o.pdb", "p.txt", "parameter.loc"}});
  }
  // a.txt would complete and b.txt ends early, so status 24 naming b.txt shows that the later
  // option replaced the earlier one.
  cases.push_back({"of two input options the second wins",
                   {"-inp", "a.txt", "-par", "b.txt"}, {{"a.txt", kRuns}, {"b.txt", kEndsEarly}},
                   announcement("allatoms.pdb"), end_of_file("b.txt"), 24, {"a.txt", "b.txt", "double.hlx"}});
  // b.txt alone would give a complete run. The failure shows that each input file is checked as
  // its option is met, not just the one finally used.
  cases.push_back({"of two input options the first must exist too",
                   {"-inp", "absent.txt", "-inp", "b.txt"}, {{"b.txt", kRuns}},
                   kMissingFile, "1\n", 1, {"b.txt"}});
  cases.push_back({"of two input options the second must exist",
                   {"-inp", "a.txt", "-inp", "absent.txt"}, {{"a.txt", kRuns}},
                   kMissingFile, "1\n", 1, {"a.txt"}});
  // o1.pdb is missing from the expected files, so the replaced name must not leave even an empty
  // file.
  cases.push_back({"of two output options the second wins; fort.2 is read",
                   {"-out", "o1.pdb", "-pdb", "o2.pdb"}, {{"fort.2", kRuns}},
                   announcement("o2.pdb"), "", 0, {"double.hlx", "fort.2", "o2.pdb"}});
  cases.push_back({"two output options and no fort.2",
                   {"-out", "o1.pdb", "-pdb", "o2.pdb"}, {{"parameter.loc", kRuns}},
                   announcement("o2.pdb"), kNoFort2, 29, {"double.hlx", "parameter.loc"}});
  cases.push_back({"input option first, naming a missing file: nothing created",
                   {"-inp", "absent.txt", "-out", "o.pdb"}, decoys,
                   kMissingFile, "1\n", 1, {"fort.2", "parameter.loc"}});
  // The output option comes first, yet no announcement is printed: the input file's absence ends
  // the run before the name is shown.
  cases.push_back({"input option last, naming a missing file: nothing created",
                   {"-out", "o.pdb", "-inp", "absent.txt"}, decoys,
                   kMissingFile, "1\n", 1, {"fort.2", "parameter.loc"}});
  check_runs(cases);
}

// These runs do not go through check_runs because the wording of the refusal is left open. Only
// its shape, the word it names, the status and the untouched directory are fixed.
TEST(CommandLine, FourWordsWithAWordThatIsNoOptionAreRefused) {
  struct Case {
    std::vector<std::string> words;
    std::string named;  // the word the message names
  };
  const Case cases[] = {
      {{"-loc", "p.txt", "-out", "o.pdb"}, "-loc"},  // -loc only in the two-word form
      {{"-inp", "p.txt", "-location", "o.pdb"}, "-location"},
      {{"params", "p.txt", "-out", "o.pdb"}, "params"},
      {{"-inp", "p.txt", "output", "o.pdb"}, "output"},
      {{"-xyz", "p.txt", "-out", "o.pdb"}, "-xyz"},
      {{"-inp", "p.txt", "-xyz", "o.pdb"}, "-xyz"},
      {{"-INP", "p.txt", "-out", "o.pdb"}, "-INP"},
      {{"-inp", "p.txt", "-OUT", "o.pdb"}, "-OUT"},
      {{"p.txt", "-inp", "p.txt", "-out"}, "p.txt"},
      // Word 3 is checked before word 2's file is opened.
      {{"-inp", "absent.txt", "-xyz", "o.pdb"}, "-xyz"},
      {{"-out", "o.pdb", "-abc", "p.txt"}, "-abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.words[0] << " " << c.words[1] << " " << c.words[2] << " " << c.words[3]);
    TempDir dir;
    // Both files hold a complete run, so a word that was wrongly accepted or ignored could lead to
    // a normal run instead of status 1.
    dir.write("p.txt", kRuns);
    dir.write("parameter.loc", kRuns);
    const ProgramRun run = run_program(dir.path(), c.words);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "1\n");
    // This must stop the test on failure: the substr that follows throws if the output is shorter
    // than the banner.
    ASSERT_EQ(run.out.substr(0, banner_text().size()), banner_text());
    // One console record, a free-form one, naming the word.
    const std::string message = run.out.substr(banner_text().size());
    // Also has to stop the test. On an empty message, message[0] would be the terminator, and the
    // newline check would pass by accident, since size() - 1 wraps round to the same value as
    // npos.
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message[0], ' ');
    // The first newline being the last character means there is exactly one record and that it is
    // terminated.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    // Separates this refusal from the missing-file message, which the case with absent.txt would
    // print if the file were opened before the third word was checked.
    EXPECT_EQ(message.find("Please create"), std::string::npos) << message;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"p.txt", "parameter.loc"}));
  }
}

// Covers 3, 5, 6 and 11 words. Even when the first four form a valid command, one extra word makes
// the run ignore them all.
TEST(CommandLine, OtherWordCountsAreNotInterpreted) {
  const std::vector<std::vector<std::string>> word_lists = {
      {"-inp", "p.txt", "-out"},
      {"-inp", "p.txt", "-out", "o.pdb", "extra"},
      {"-inp", "p.txt", "-out", "o.pdb", "-inp", "p.txt"},
      {"-inp", "p.txt", "-out", "o.pdb", "a", "b", "c", "d", "e", "f", "g"},  // more than ten
  };
  std::vector<RunCase> cases;
  for (const auto& words : word_lists) {
    cases.push_back({"no fort.2",
                     words, {{"p.txt", kRuns}, {"parameter.loc", kRuns}},
                     announcement("allatoms.pdb"), kNoFort2, 29, {"double.hlx", "p.txt", "parameter.loc"}});
    // p.txt ends early, so honouring "-inp" would give status 24, and honouring "-out" would
    // create o.pdb.
    cases.push_back({"fort.2 is the parameter file and the default coordinate file is written",
                     words, {{"p.txt", kEndsEarly}, {"fort.2", kRuns}},
                     announcement("allatoms.pdb"), "", 0, {"allatoms.pdb", "double.hlx", "fort.2", "p.txt"}});
  }
  check_runs(cases);
}

TEST(CommandLine, AnnouncementOfTheOutputName) {
  const std::string n20(20, 'a'), n21(21, 'b'), n25 = "model-of-a-long-helix.pdb", n79(79, 'c'), n80(80, 'd');
  // The expected records below rely on this length, so a change to the literal stops the test
  // here.
  ASSERT_EQ(n25.size(), 25u);
  const std::string n85 = n80 + "-tail";
  struct Case {
    const char* what;
    std::string name;
    std::string name_records;  // the records of the announcement's second write
    // Can differ from both the word given and the name shown: the 85-character name is written
    // under its first 80 characters while the announcement shows no name.
    std::string file;          // the coordinate file written
  };
  // The limit is 80 columns. The blank and the text take 59, so 20 characters and a trailing blank
  // make exactly 80, while 21 make 81 and move the name to a new record. There, a leading blank
  // and 79 characters fill the line, which pushes the trailing blank into a record of its own.
  const Case cases[] = {
      {"short name on the text's line", "o.pdb", " " + kAnnounced + "o.pdb \n", "o.pdb"},
      {"20 characters and the blank fill 80 columns", n20, " " + kAnnounced + n20 + " \n", n20},
      {"21 characters and the blank start a record of their own", n21,
       " " + kAnnounced + "\n " + n21 + " \n", n21},
      {"25 characters: two records", n25, " " + kAnnounced + "\n " + n25 + " \n", n25},
      {"79 characters and the blank are cut after 79", n79,
       " " + kAnnounced + "\n " + n79 + "\n  \n", n79},
      {"80 characters without a blank: no name shown", n80, " " + kAnnounced + "\n", n80},
      {"a longer name is cut to 80 characters", n85, " " + kAnnounced + "\n", n80},
      {"the name is shown up to its first blank", "my model.pdb", " " + kAnnounced + "my \n", "my model.pdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("p.txt", kRuns);
    const ProgramRun run = run_program(dir.path(), {"-inp", "p.txt", "-out", c.name});
    EXPECT_EQ(run.out, banner_text() + announcement_with(c.name_records));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(dir.exists(c.file)) << c.file;
    // The three are p.txt, double.hlx and the coordinate file. For the cut name this also rules
    // out a second file under the full 85 characters.
    EXPECT_EQ(dir.files().size(), 3u);
  }
}

TEST(CommandLine, HelpAndVersionOpenNothing) {
  // Lives outside the loop so that the text printed for the first word can be compared with that
  // of the second.
  std::string help_text;
  for (const char* word : {"--help", "-h"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    // A complete parameter file is present, so a run started by mistake would leave double.hlx and
    // allatoms.pdb behind and fail the file check.
    dir.write("parameter.loc", kRuns);
    const ProgramRun run = run_program(dir.path(), {word});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("Strandor          |"), std::string::npos) << "no banner";
    EXPECT_EQ(run.out.find("Coordinates of the generated model"), std::string::npos);
    for (const char* mention : {"-inp", "-par", "-loc", "-out", "-pdb", "parameter.loc", "double.hlx",
                                "allatoms.pdb", "sequence.ply"})
      EXPECT_NE(run.out.find(mention), std::string::npos) << mention;
    // Filled on the first pass, which makes the comparison below trivial for "--help" and
    // meaningful for "-h".
    if (help_text.empty()) help_text = run.out;
    EXPECT_EQ(run.out, help_text) << "--help and -h print the same text";
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"parameter.loc"}));
  }
  TempDir dir;
  dir.write("parameter.loc", kRuns);
  const ProgramRun run = run_program(dir.path(), {"--version"});
  // Compares the whole output, so a banner or any further line would fail too.
  EXPECT_EQ(run.out, std::string("Strandor version ") + strandor::kVersion + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"parameter.loc"}));
}

}  // namespace
