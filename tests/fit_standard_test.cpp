// strandor-fit --standard: the analysis alone or beside the fit, and the
// runs it refuses with nothing written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fit/command.hpp"
#include "support/run_program.hpp"

namespace {

using strandor::testing::TempDir;

const std::string kStructure = std::string(STRANDOR_TEST_DATA) + "/examples/reference/fiber-bdna-12-base.pdb";

struct FitRun {
  int status;
  std::string out, err;
};

FitRun fit(const std::vector<std::string>& words) {
  std::ostringstream out, err;
  const int status = strandor::fit::fit_command(words, STRANDOR_REAL_TEMPLATES, out, err);
  return {status, out.str(), err.str()};
}

// Alone, --standard makes no fit: the file and nothing on the console.
// Beside -o or --report, the fit is made too, and the standard file is the
// same.
TEST(FitStandard, AloneWritesTheFileOnlyAndBesideTheFitTheSameFile) {
  TempDir dir;
  const std::string standard = (dir / "s.par").string();
  const FitRun alone = fit({"--standard", standard, kStructure});
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err, "");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"s.par"}));
  const std::string text = dir.read("s.par");
  EXPECT_EQ(text.rfind("  12 base-pairs\n   0  ***local base-pair & step parameters***\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nC-G     0.1432   -0.1850    0.0972   -0.2598  -15.1485   -1.3093    0.0000"),
            std::string::npos)
      << text;

  TempDir beside;
  const FitRun both = fit({"-o", (beside / "p.loc").string(), "--standard", (beside / "s.par").string(), kStructure});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(both.out, "");
  EXPECT_NE(both.err.find("rebuilt"), std::string::npos);  // the report
  EXPECT_EQ(beside.files(), (std::vector<std::string>{"p.loc", "s.par"}));
  EXPECT_EQ(beside.read("s.par"), text);
  // With --report and no -o the parameter file goes to standard output.
  TempDir reported;
  const FitRun report = fit({"--report", (reported / "r.txt").string(), "--standard", (reported / "s.par").string(),
                             kStructure});
  EXPECT_EQ(report.status, 0);
  EXPECT_NE(report.out.find("12 0 1"), std::string::npos) << report.out;
  EXPECT_EQ(reported.files(), (std::vector<std::string>{"r.txt", "s.par"}));
}

// A --standard file that is another file of the run, or a residue the
// analysis cannot take: status 1, the message, nothing written.
TEST(FitStandard, RefusesAndWritesNothing) {
  TempDir dir;
  // A pair whose strand-II base has lost its N1: no base ring.
  std::string broken;
  {
    std::istringstream in(strandor::testing::read_file(kStructure));
    for (std::string line; std::getline(in, line);)
      if (!(line.rfind("ATOM", 0) == 0 && line.substr(12, 4) == " N1 " && line.substr(21, 5) == "B  13")) broken += line + "\n";
  }
  dir.write("broken.pdb", broken);
  dir.write("p.pairs", "A:1 B:24\n");
  const std::string s = (dir / "s.par").string(), p = (dir / "p.pairs").string();
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {{"--standard", kStructure, kStructure},
       "strandor-fit: standard parameter file " + kStructure + " is the structure file " + kStructure + " of this run"},
      {{"--pairs", p, "--standard", p, kStructure},
       "strandor-fit: standard parameter file " + p + " is the pair list " + p + " of this run"},
      {{"-o", s, "--standard", s, kStructure},
       "strandor-fit: standard parameter file " + s + " is the parameter file " + s + " of this run"},
      {{"--standard", s, (dir / "broken.pdb").string()},
       "strandor-fit: residue B:13 DC: no base ring (N1, C2 and C6 missing or not within bonding distance)"},
  };
  const std::vector<std::string> before = dir.files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const FitRun run = fit(c.words);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, c.error.size()), c.error);
    EXPECT_EQ(dir.files(), before);
  }
}

}  // namespace
