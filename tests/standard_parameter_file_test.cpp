// The field's parameter file (bp_step.par, bp_helical.par): what the reader
// takes, what it refuses and where, and round trips through the writer.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "standard/errors.hpp"
#include "standard/parameter_file.hpp"

namespace {

using namespace strandor::standard;

const char kHeader[] =
    "   3 base-pairs\n"
    "   0  ***local base-pair & step parameters***\n"
    "      Shear  Stretch  Stagger Buckle Prop-Tw Opening   Shift  Slide    Rise    Tilt    Roll   Twist\n";

// An analyser's file with room for any row in place of the third.
std::string file_with_row(const std::string& third) {
  return std::string(kHeader) +
         "C-G     0.14   -0.18    0.10   -0.26  -15.15   -1.31    0.00    0.00    0.00    0.00    0.00    0.00\n"
         "G-C    -0.14   -0.18    0.10    0.26  -15.15   -1.31   -0.00    0.41    3.34   -0.00    1.70   33.92\n" +
         third + "\n";
}

TEST(StandardParameterFile, ReadsTheFileAnAnalyserWrites) {
  const ParameterTable t = read_parameter_file(
      file_with_row("A+a     0.03   -0.10    0.09   -0.04  -15.13 -168.53   -0.03    0.50    3.37   -0.01    1.71   37.13"),
      "bp_step.par");
  EXPECT_EQ(t.kind, ParameterKind::kStep);
  // An ASSERT, because the lines below index the rows and must not run on a shorter vector.
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].name(), "C-G");
  EXPECT_FALSE(t.rows[0].same_way);
  // Exact equality is meant here and below: the number read from text must be the same double as
  // the literal in this source.
  EXPECT_EQ(t.rows[1].pair[pair_index::kShear], -0.14);
  EXPECT_EQ(t.rows[1].step[step_index::kTwist], 33.92);
  EXPECT_EQ(t.rows[2].name(), "A+a");
  EXPECT_TRUE(t.rows[2].same_way);
  // The letter keeps its lower case, in the base as in the name.
  EXPECT_EQ(t.rows[2].base2, 'a');
  EXPECT_EQ(t.rows[2].pair[pair_index::kOpening], -168.53);
}

// Commas, tabs, columns out of line, text after the integers of lines 1 and
// 2, comment lines and trailing comments, blank lines among the rows, CRLF
// line ends, any middle character for a '-' pair, a helical file.
TEST(StandardParameterFile, ReadsFreeLayoutCommentsAndHelicalFiles) {
  const std::string text =
      "# a comment before everything\r\n"
      "2 pairs, from a script\r\n"
      "1 helical\r\n"
      "# a comment is never the title\r\n"
      "any title at all\r\n"
      "G.C,1,2,3,4,5,6,7,8,9,10,11,12   # the first pair\r\n"
      "\r\n"
      "   # an indented comment line\r\n"
      "U+A\t-1\t-2 -3,-4 , -5 -6 0.5 +1.5 2.5e0 -3 4 -50\r\n";
  const ParameterTable t = read_parameter_file(text, "helical.par");
  EXPECT_EQ(t.kind, ParameterKind::kHelical);
  ASSERT_EQ(t.rows.size(), 2u);
  // The file has 'G.C'; the name comes back with '-', since a middle character other than '+'
  // stands for a '-' pair.
  EXPECT_EQ(t.rows[0].name(), "G-C");
  EXPECT_EQ(t.rows[0].step[5], 12);
  EXPECT_EQ(t.rows[1].name(), "U+A");
  // The comma with spaces round it after -4 is one separator, not an empty field. Otherwise the
  // values after it would shift by one column.
  EXPECT_EQ(t.rows[1].pair[3], -4);
  EXPECT_EQ(t.rows[1].step[1], 1.5);
  EXPECT_EQ(t.rows[1].step[2], 2.5);
  EXPECT_EQ(t.rows[1].step[5], -50);
  // Each row keeps its line, for messages about it after the reading.
  EXPECT_EQ(t.rows[0].line, 6);
  EXPECT_EQ(t.rows[1].line, 9);
}

TEST(StandardParameterFile, RefusesWithFileLineAndField) {
  // A name and twelve numbers, a row the reader takes. Cases that use it are therefore refused for
  // the fault they add.
  const std::string good = "C-G 0 0 0 0 0 0 0 0 3.3 0 0 36";
  struct Case {
    const char* what;
    std::string text;
    int line;
    const char* field;
    // A part of the message that must occur somewhere after the file, line and field.
    const char* message;
  };
  // The last two cases turn on the bend, the length of the vector (tilt, roll). 108 and 144 give
  // sqrt(11664 + 20736) = 180, which is already refused, and 0 and -190 give 190. The 107.99 and
  // 144 read at the end of this test give about 179.99.
  const Case cases[] = {
      {"empty file", "", 1, "pair count", "no pair count"},
      {"no count", "base-pairs\n0\ntitle\n" + good + "\n", 1, "pair count", "'base-pairs' where the number of pairs"},
      {"zero pairs", "0 base-pairs\n0\ntitle\n", 1, "pair count", "'0' where the number of pairs"},
      {"kind 2", "1\n2\ntitle\n" + good + "\n", 2, "parameter kind", "'2' where 0 (step parameters) or 1"},
      {"file ends in header", "1\n", 1, "pair count", "1 pairs, but the file has 0 rows"},
      {"fewer rows", file_with_row(""), 1, "pair count", "3 pairs, but the file has 2 rows"},
      {"more rows", file_with_row(good + "\n# between\n" + good), 8, "pair count",
       "a row beyond the 3 pairs of line 1"},
      {"letter without a base", file_with_row("X-G 0 0 0 0 0 0 0 0 3.3 0 0 36"), 6, "pair name",
       "'X-G': 'X' is no standard base"},
      {"second letter", file_with_row("C-n 0 0 0 0 0 0 0 0 3.3 0 0 36"), 6, "pair name", "'n' is no standard base"},
      {"long name", file_with_row("C-GG 0 0 0 0 0 0 0 0 3.3 0 0 36"), 6, "pair name",
       "'C-GG' is not a pair name of 3 characters"},
      {"single strand", file_with_row("C 0 0 3.3 0 0 36"), 6, "pair name", "rows of a single strand are not read"},
      {"eleven numbers", file_with_row("C-G 0 0 0 0 0 0 0 0 3.3 0 0"), 6, "row", "11 numbers after the pair name, 12 expected"},
      {"only a name", file_with_row("C-G"), 6, "row", "0 numbers after the pair name"},
      {"thirteen numbers", file_with_row(good + " 1"), 6, "row", "13 numbers after the pair name"},
      {"not a number", file_with_row("C-G 0 0.1x 0 0 0 0 0 0 3.3 0 0 36"), 6, "stretch", "'0.1x' is not a number"},
      {"nan", file_with_row("C-G 0 0 0 0 0 0 0 0 3.3 0 0 nan"), 6, "twist", "'nan' is not a number"},
      {"infinity", file_with_row("C-G 0 0 0 0 0 inf 0 0 3.3 0 0 36"), 6, "opening", "'inf' is not a number"},
      {"hexadecimal", file_with_row("C-G 0 0 0 0 0 0 0x1 0 3.3 0 0 36"), 6, "shift", "'0x1' is not a number"},
      {"comment ends the row", file_with_row("C-G 0 0 0 0 0 0 0 0 3.3 0 # 0 36"), 6, "row", "10 numbers"},
      {"antiparallel step", file_with_row("C-G 0 0 0 0 0 0 0 0 3.3 108 144 36"), 6, "tilt and roll",
       "bend the step by 180.0000 degrees"},
      {"past antiparallel", file_with_row("C-G 0 0 0 0 0 0 0 0 3.3 0 -190 36"), 6, "tilt and roll",
       "bend the step by 190.0000 degrees"},
  };
  for (const Case& c : cases) {
    try {
      read_parameter_file(c.text, "my.par");
      // Reached when the reader accepts the bad text. An exception of another type is not caught
      // here, so it fails the test and the remaining cases do not run.
      ADD_FAILURE() << c.what << ": read";
    } catch (const ParameterFileError& e) {
      EXPECT_EQ(e.file(), "my.par") << c.what;
      EXPECT_EQ(e.line(), c.line) << c.what;
      EXPECT_EQ(e.field(), c.field) << c.what;
      const std::string message = e.what();
      // Searching backwards from position 0 can match at the start alone, so this tests that the
      // message begins with the file, line and field.
      EXPECT_EQ(message.rfind("my.par, line " + std::to_string(c.line) + ", " + c.field + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
  }
  // Row 1's step columns place pair 1: any bend there is a placement.
  const std::string first_bent = std::string("1\n0\ntitle\nC-G 0 0 0 0 0 0 0 0 3.3 108 144 36\n");
  EXPECT_NO_THROW(read_parameter_file(first_bent, "my.par"));
  // Short of 180 a step is read.
  EXPECT_NO_THROW(read_parameter_file(file_with_row("C-G 0 0 0 0 0 0 0 0 3.3 107.99 144 36"), "my.par"));
}

// Draws from the caller's generator, so successive calls give different tables.
ParameterTable random_table(std::mt19937& rng, ParameterKind kind, int pairs) {
  std::uniform_real_distribution<double> u(-1, 1);
  const char letters[] = "ACGTUIPacgtuip";
  ParameterTable t;
  t.kind = kind;
  for (int i = 0; i < pairs; ++i) {
    ParameterRow row;
    // 14 is the number of letters above and must change with them.
    row.base1 = letters[rng() % 14];
    row.base2 = letters[rng() % 14];
    row.same_way = rng() % 4 == 0;
    for (double& v : row.pair) v = 100 * u(rng);
    for (double& v : row.step) v = 100 * u(rng);
    // Has to follow the loop, which also fills this element. The factor keeps twist inside 180
    // degrees even when rounded to two decimals. Tilt and roll stay below 100 each, a bend of at
    // most about 141 degrees, so the reader's limit of 180 is not met.
    row.step[5] = 179.99 * u(rng);
    t.rows.push_back(row);
  }
  return t;
}

// The writer's file reads back to the written decimals, and writing what
// was read gives the same bytes.
TEST(StandardParameterFile, RoundTripsThroughTheWriter) {
  // A fixed seed, with one generator shared by all four combinations of kind and decimals.
  std::mt19937 rng(31);
  for (ParameterKind kind : {ParameterKind::kStep, ParameterKind::kHelical})
    for (int decimals : {2, 4}) {
      const ParameterTable table = random_table(rng, kind, 40);
      const std::string text = write_parameter_file(table, decimals);
      const ParameterTable back = read_parameter_file(text, "written.par");
      ASSERT_EQ(back.rows.size(), table.rows.size());
      EXPECT_EQ(back.kind, kind);
      double worst = 0;
      for (std::size_t i = 0; i < table.rows.size(); ++i) {
        EXPECT_EQ(back.rows[i].name(), table.rows[i].name());
        for (int k = 0; k < 6; ++k)
          worst = std::max({worst, std::abs(back.rows[i].pair[k] - table.rows[i].pair[k]),
                            std::abs(back.rows[i].step[k] - table.rows[i].step[k])});
      }
      // Rounding moves a value by at most half a unit of the last decimal, 0.005 for two decimals.
      // The tiny factor allows for doubles that cannot hold decimal fractions exactly.
      EXPECT_LE(worst, 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9)) << decimals;
      // This also needs the sign of zero to survive: a small negative value is written as -0.00
      // and must be read as negative zero to give the same bytes.
      EXPECT_EQ(write_parameter_file(back, decimals), text);
    }
}

TEST(StandardParameterFile, WritesTheAnalysersLayout) {
  // The kind is left at its default, and so are the steps of the first row. The expected text
  // shows them as kind 0 and six zeros.
  ParameterTable t;
  ParameterRow a;
  a.base1 = 'C';
  a.base2 = 'G';
  // -0.1850 is expected as -0.18, not -0.19: the nearest double to 0.185 lies slightly below it.
  a.pair = {0.1432, -0.1850, 0.0972, -0.2598, -15.1485, -1.3093};
  ParameterRow b;
  b.base1 = 'A';
  b.base2 = 'a';
  b.same_way = true;
  b.pair = {-6.0063, 4.9181, 1.5460, -15.5410, -2.5338, -168.5313};
  // The two tiny negative values round to zero but keep their sign, and are expected as -0.00.
  b.step = {-0.0001, 0.4129, 3.3377, -0.00001, 1.7004, 33.9222};
  t.rows = {a, b};
  EXPECT_EQ(write_parameter_file(t),
            "   2 base-pairs\n"
            "   0  ***local base-pair & step parameters***\n"
            "      Shear  Stretch  Stagger Buckle Prop-Tw Opening   Shift  Slide    Rise    Tilt    Roll   Twist\n"
            "C-G     0.14   -0.18    0.10   -0.26  -15.15   -1.31    0.00    0.00    0.00    0.00    0.00    0.00\n"
            "A+a    -6.01    4.92    1.55  -15.54   -2.53 -168.53   -0.00    0.41    3.34   -0.00    1.70   33.92\n");
  const std::string four = write_parameter_file(t, 4);
  // The leading line end ties the match to the start of a row.
  EXPECT_NE(four.find("\nA+a    -6.0063    4.9181    1.5460  -15.5410   -2.5338 -168.5313   -0.0001    0.4129"),
            std::string::npos)
      << four;
  // Numbers that fill their fields stay apart.
  t.rows[0].pair[pair_index::kShear] = -1000;
  // The columns are eight characters wide at two decimals. -1000.00 fills its column exactly and
  // -123456789.00 overruns it, yet a space must still stand before each, or the reader would take
  // two numbers for one.
  t.rows[1].pair[pair_index::kStretch] = -123456789;
  const std::string wide = write_parameter_file(t);
  EXPECT_NE(wide.find("\nC-G  -1000.00   -0.18"), std::string::npos) << wide;
  EXPECT_NE(wide.find("\nA+a    -6.01 -123456789.00    1.55"), std::string::npos) << wide;
  const ParameterTable back = read_parameter_file(wide, "wide.par");
  // Reading the wide rows back shows that the columns were told apart and no digit was cut.
  EXPECT_EQ(back.rows[0].pair[pair_index::kShear], -1000);
  EXPECT_EQ(back.rows[1].pair[pair_index::kStretch], -123456789);
}

}  // namespace
