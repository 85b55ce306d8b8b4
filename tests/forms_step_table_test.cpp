// The step table file: what it reads, what it refuses (with file, line and
// field), and the six steps it takes from their complements.
#include <gtest/gtest.h>

#include <string>

#include "forms/errors.hpp"
#include "forms/step_table.hpp"

namespace {

using namespace strandor::forms;

// Ten unique steps, with the grammar's corners: comments, blank lines,
// lower case, a U, commas and tabs, a number without a decimal point.
const char* const kTen =
    "# B-DNA-like steps, standard frame\n"
    "AA  -0.03  -0.08  3.27  -1.4  0.7  35.1\n"
    "\n"
    "ac\t0.09\t-0.06\t3.36\t-0.1\t0.7\t31.5   # lower case, tabs\n"
    "AG,-0.28,0.09,3.34,-1.7,4.5,31.9\n"
    "AU 0 -0.59 3.31 0 1.1 29.3\n"
    "CA 0.1 0.53 3.37 0.5 4.7 37.3\n"
    "   CC 0.05 -0.01 3.36 -0.1 3.6 32.9\n"
    "CG 0 0.41 3.39 0 5.4 36\n"
    "GA -0.08 -0.01 3.35 -0.2 1.9 36.9\n"
    "GC 0 -0.07 3.38 0 0.3 33.6\n"
    "TA 0 0.7e0 3.36 0 3.3 37.8\n";

TEST(StepTable, ReadsTenStepsAndTakesTheOtherSixFromTheOtherStrand) {
  const StepTable t = read_step_table(kTen, "olson.txt");
  EXPECT_EQ(t.step('A', 'A'), (Six{-0.03, -0.08, 3.27, -1.4, 0.7, 35.1}));
  EXPECT_EQ(t.step('T', 'T'), (Six{0.03, -0.08, 3.27, 1.4, 0.7, 35.1}));  // AA from strand II
  EXPECT_EQ(t.step('G', 'T'), (Six{-0.09, -0.06, 3.36, 0.1, 0.7, 31.5}));  // AC
  EXPECT_EQ(t.step('C', 'T'), (Six{0.28, 0.09, 3.34, 1.7, 4.5, 31.9}));    // AG
  EXPECT_EQ(t.step('T', 'G'), (Six{-0.1, 0.53, 3.37, -0.5, 4.7, 37.3}));   // CA
  EXPECT_EQ(t.step('G', 'G'), (Six{-0.05, -0.01, 3.36, 0.1, 3.6, 32.9}));  // CC
  EXPECT_EQ(t.step('T', 'C'), (Six{0.08, -0.01, 3.35, 0.2, 1.9, 36.9}));   // GA
  EXPECT_EQ(t.step('A', 'T'), (Six{0, -0.59, 3.31, 0, 1.1, 29.3}));        // given as AU
  EXPECT_EQ(t.step('u', 'a'), (Six{0, 0.7, 3.36, 0, 3.3, 37.8}));
  EXPECT_EQ(t.step('C', 'G')->at(5), 36.0);
  EXPECT_EQ(t.source('T', 'T'), "olson.txt, line 2");
  EXPECT_EQ(t.source('G', 'T'), "olson.txt, line 4");
  EXPECT_EQ(complement_step('A', 'C'), "GT");
  EXPECT_EQ(complement_step('G', 'U'), "AC");
  const StepTable some = read_step_table("AA 0 0 3.4 0 0 36\n", "some.txt");
  EXPECT_TRUE(some.step('T', 'T'));
  EXPECT_FALSE(some.step('A', 'C'));
  EXPECT_FALSE(some.step('A', 'N'));
}

// A step given twice, as itself or as its complement, is read when both
// rows say the same step.
TEST(StepTable, ReadsAStepGivenTwiceThatSaysTheSame) {
  const StepTable t = read_step_table("AA 0.1 0 3.4 -2 0 36\nTT -0.1 0 3.4 2 0 36\nAA 0.1 0 3.4 -2 0 36\n", "f");
  EXPECT_EQ(t.step('T', 'T'), (Six{-0.1, 0, 3.4, 2, 0, 36}));
}

TEST(StepTable, RefusesWithFileLineAndField) {
  struct Case {
    const char* text;
    int line;
    const char* field;
    const char* says;  // part of the refusal
  };
  const Case cases[] = {
      {"AA 0 0 3.4 0 0\n", 1, "row", "5 numbers after the step, 6 expected"},
      {"AA 0 0 3.4 0 0 36 1\n", 1, "row", "7 numbers after the step"},
      {"AA\n", 1, "row", "0 numbers"},
      {"# steps\nAX 0 0 3.4 0 0 36\n", 2, "field 1 (step)", "'AX' is not a step of two bases"},
      {"AAA 0 0 3.4 0 0 36\n", 1, "field 1 (step)", "'AAA' is not a step"},
      {"step shift slide rise tilt roll twist\n", 1, "field 1 (step)", "'step' is not a step"},
      {"AA 0 0 3,4 0 0 36\n", 1, "row", "7 numbers"},  // a decimal comma splits the field
      {"AA 0 0 3.4.1 0 0 36\n", 1, "field 4 (rise)", "'3.4.1' is not a number"},
      {"AA 0 0 x 0 0 36\n", 1, "field 4 (rise)", "'x' is not a number"},
      {"AA 0 0 3.4 0 0 nan\n", 1, "field 7 (twist)", "'nan' is not a number"},
      {"AA 0 0 3.4 0 0 inf\n", 1, "field 7 (twist)", "'inf' is not a number"},
      {"AA 0 0 3.4 0 0 0x24\n", 1, "field 7 (twist)", "'0x24' is not a number"},
      {"AA 0 0 3.4 0 0 1e400\n", 1, "field 7 (twist)", "'1e400' is not a number"},
      {"AA 0 0 3.4 0 0 36e\n", 1, "field 7 (twist)", "'36e' is not a number"},
      {"AA 0 0 3.4 0 0 .\n", 1, "field 7 (twist)", "'.' is not a number"},
      {"AA 0 0 3.4 120 150 36\n", 1, "fields 5-6 (tilt and roll)", "bend the step by 192.0937"},
      {"AA 0 0 3.4 0 0 36\n\nAA 0 0 3.4 0 0 35\n", 3, "field 1 (step)", "AA is given again, with other values"},
      {"AA 0.1 0 3.4 0 0 36\nTT 0.1 0 3.4 0 0 36\n", 2, "field 1 (step)",
       "TT is the step AA of line 1 read from strand II, with other values: 0.1 0 3.4 0 0 36 here, -0.1 0 3.4 0 0 36"},
      {"AT 0.1 0 3.4 0 0 36\nAT -0.1 0 3.4 0 0 36\n", 2, "field 1 (step)", "AT is given again, with other values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      read_step_table(c.text, "t.txt");
      ADD_FAILURE() << "read";
    } catch (const StepTableError& e) {
      EXPECT_EQ(e.file(), "t.txt");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.field(), c.field);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("t.txt, line " + std::to_string(c.line) + ", " + c.field + ": ", 0), 0u)
          << e.what();
    }
  }
}

// A self-complementary step is its own complement: a shift or tilt it is
// given cannot hold read from both strands, and is taken as written, along
// strand I.
TEST(StepTable, TakesASelfComplementaryStepAsGivenAlongStrandI) {
  const StepTable t = read_step_table("AT 0.1 0 3.4 -1 0 36\ncg -0.2 0.4 3.3 0.5 5 34\nAT 0.1 0 3.4 -1 0 36\n", "f");
  EXPECT_EQ(t.step('A', 'T'), (Six{0.1, 0, 3.4, -1, 0, 36}));
  EXPECT_EQ(t.step('A', 'U'), (Six{0.1, 0, 3.4, -1, 0, 36}));
  EXPECT_EQ(t.step('C', 'G'), (Six{-0.2, 0.4, 3.3, 0.5, 5, 34}));
  EXPECT_EQ(t.source('A', 'T'), "f, line 1");
}

// A form's table is all sixteen steps, as the form has them.
TEST(StepTable, OfAFormIsTheForm) {
  const Form& form = *find_form("a-rna");
  const StepTable t = StepTable::of(form);
  for (char a : {'A', 'C', 'G', 'T'})
    for (char b : {'A', 'C', 'G', 'U'}) EXPECT_EQ(t.step(a, b), form.step(a, b));
  EXPECT_EQ(t.source('A', 'C'), "the form a-rna");
}

}  // namespace
