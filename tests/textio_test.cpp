// Text records: fixed-column fields and records, the free-form writer and
// integer reader, units and their files, and the stops they end in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "textio/fixed_column.hpp"
#include "textio/free_form.hpp"
#include "textio/stop.hpp"
#include "textio/units.hpp"

namespace fixed = strandor::fixed;
namespace free_form = strandor::free_form;
using strandor::Stop;
using strandor::Units;
using strandor::testing::TempDir;

namespace {

// Runs `f` and returns the Stop it throws; fails the test when none comes.
template <class F>
std::optional<Stop> stop_of(F&& f) {
  // Only a Stop is caught; an exception of another type passes through to the test framework.
  // ADD_FAILURE does not leave the function, so a callback that returns normally is recorded as a
  // failure and the caller still gets an empty optional. Callers therefore check the result with
  // ASSERT_TRUE before they dereference it.
  try {
    f();
  } catch (const Stop& s) {
    return s;
  }
  ADD_FAILURE() << "no stop";
  return std::nullopt;
}

// ---------------------------------------------------------------- Iw output

TEST(FixedColumnOutput, IntegerFields) {
  // The value is a long long and the lowest 32-bit value is spelled -2147483647LL - 1, because the
  // digits 2147483648 do not fit a 32-bit int before the minus is applied. That value needs eleven
  // columns: width 11 holds it, and width 10 gives ten asterisks.
  struct Case {
    long long value;
    int w;
    const char* expected;
  };
  const Case cases[] = {
      {1000, 3, "***"},  // four digits in three columns
      {-99, 3, "-99"},   // sign and digits fill the field exactly
      {-100, 3, "***"},  // the sign counts
      {7, 4, "   7"},
      {0, 3, "  0"},
      {-7, 4, "  -7"},
      {5, 1, "5"},
      {-5, 1, "*"},
      {2147483647, 10, "2147483647"},
      {-2147483647LL - 1, 11, "-2147483648"},
      {-2147483647LL - 1, 10, "**********"},
      {12, 12, "          12"},
  };
  for (const Case& c : cases) {
    // The trace names the descriptor and value, so a failure inside the loop can be matched to its
    // row in the table.
    SCOPED_TRACE(::testing::Message() << "I" << c.w << " of " << c.value);
    EXPECT_EQ(fixed::format_int(c.value, c.w), c.expected);
  }
}

// ---------------------------------------------------------------- Fw.d output

TEST(FixedColumnOutput, RealFields) {
  // The expected text has exactly w characters in each row. Rounding comes before the width check:
  // -999.9996 with three decimals becomes -1000.000, nine characters for eight columns, so the
  // field turns into asterisks although the unrounded digits seem to fit. The sign is likewise
  // decided after rounding, so -0.0004 prints as 0.000 while -0.0005 keeps its minus as -0.001.
  struct Case {
    double value;
    int w, d;
    const char* expected;
    const char* what;
  };
  // Ties go to the even last digit. 0.125 is exactly 12.5 hundredths and gives 0.12, while 0.375
  // is 37.5 hundredths and gives 0.38. The casts from float matter: the nearest float to a decimal
  // such as 0.145 differs from the nearest double and can lie on the other side of half-way.
  const Case cases[] = {
      {0.5, 8, 3, "   0.500", "a zero digit stands before the point"},
      {-1.25, 8, 3, "  -1.250", "minus sign directly before the digits"},
      {1.0, 8, 3, "   1.000", "exactly d digits after the point"},
      {-0.0004, 8, 3, "   0.000", "a value rounding to zero has no minus"},
      {-0.0, 8, 3, "   0.000", "negative zero has no minus"},
      {-0.04, 5, 1, "  0.0", "rounded zero with one decimal"},
      {-0.0005, 8, 3, "  -0.001", "binary -0.0005 lies just beyond half-way: not zero"},
      {-0.05, 5, 1, " -0.1", "binary -0.05 lies just beyond half-way"},
      {12345.6789, 8, 3, "********", "too wide"},
      {-999.999, 8, 3, "-999.999", "sign and digits fill the field"},
      {-999.9996, 8, 3, "********", "rounding up makes it too wide"},
      {9999.9994, 8, 3, "9999.999", "rounds down and fits"},
      {9999.9996, 8, 3, "********", "rounds up to 10000.000"},
      {123.456, 10, 2, "    123.46", "rounds up"},
      {3.0, 5, 0, "   3.", "no decimals: the point stays"},
      {-2.0, 4, 0, " -2.", "no decimals, negative"},
      // Half-way in decimal: the exact binary value decides.
      {0.125, 8, 2, "    0.12", "exact tie rounds to even"},
      {0.375, 8, 2, "    0.38", "exact tie rounds to even"},
      {2.5, 4, 0, "  2.", "exact tie rounds to even"},
      {3.5, 4, 0, "  4.", "exact tie rounds to even"},
      {-0.0625, 8, 3, "  -0.062", "exact tie, negative"},
      {1.005, 8, 2, "    1.00", "binary 1.005 lies below half-way"},
      {2.675, 8, 2, "    2.67", "binary 2.675 lies below half-way"},
      {static_cast<double>(0.145f), 8, 2, "    0.14", "single-precision 0.145 lies below half-way"},
      {static_cast<double>(-0.0005f), 8, 3, "  -0.001", "single-precision -0.0005 lies beyond half-way"},
      {0.0009765625, 8, 3, "   0.001", "1/1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << ": F" << c.w << "." << c.d);
    EXPECT_EQ(fixed::format_real(c.value, c.w, c.d), c.expected);
  }
}

// Fw.d of single-precision values goes by integer arithmetic; it must give
// what printing the exact binary value gives. Against the C library's
// printing, over the decimal widths the files use: every multiple of 1/4096
// in +-32 (exact ties among them), the single-precision neighbours of ties,
// and random values of every magnitude the fields hold or overflow.
TEST(FixedColumnOutput, SinglePrecisionRealsAreWrittenAsTheirExactBinaryValues) {
  // Independent model of the field, built from snprintf. The # flag keeps the decimal point when d
  // is 0, so 3.0 prints as "3." and not "3".
  auto reference = [](double v, int w, int d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%#.*f", d, v);
    std::string t = buf;
    // A minus is dropped when no digit from 1 to 9 is left after rounding. -0.0004 with three
    // decimals prints as "-0.000", holds no such digit, and becomes "0.000". This has to happen
    // before the width check below, because removing the sign frees a column.
    if (t[0] == '-' && t.find_first_of("123456789") == std::string::npos) t.erase(0, 1);
    // Too long gives w asterisks, otherwise blanks fill up on the left. The subtraction is
    // unsigned and would wrap for a text longer than w, but the conditional evaluates it only when
    // the text fits.
    return static_cast<int>(t.size()) > w ? std::string(static_cast<std::size_t>(w), '*')
                                           : std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
  };
  std::vector<float> values;
  // Each quotient is exact in single precision: j has at most 18 bits and dividing by 4096 only
  // changes the exponent. Real ties are therefore hit without rounding on the way in; 256/4096 is
  // 0.0625, a tie at three decimals.
  for (int j = -32 * 4096; j <= 32 * 4096; ++j) values.push_back(static_cast<float>(j) / 4096.0f);
  // Only the neighbours are added here, one representable step up and one step down. They differ
  // from the listed value by a single unit in the last place, so a conversion that loses low bits
  // would round them the wrong way.
  for (float tie : {0.0625f, 0.125f, 0.375f, 2.5f, 1234.5625f, -0.0005f, 0.0015f, 999.9995f, -999.9995f}) {
    values.push_back(std::nextafter(tie, 1e9f));
    values.push_back(std::nextafter(tie, -1e9f));
  }
  // The seed is fixed, so a run with the same standard library draws the same values again and a
  // mismatch can be reproduced.
  std::mt19937 random(20261220);
  // Drawing the exponent evenly, not the value, spreads the samples over the magnitudes. They run
  // from 1e-12, which rounds to zero in each format below, to about 3.2e9, which is too wide for
  // each of them.
  std::uniform_real_distribution<float> exponent(-12.0f, 9.5f);
  for (int i = 0; i < 100000; ++i) {
    const float magnitude = std::pow(10.0f, exponent(random));
    values.push_back(i % 2 == 0 ? magnitude : -magnitude);
  }
  int mismatches = 0;
  for (const float f : values) {
    const double v = static_cast<double>(f);
    // For each pair the first number is the field width and the second the count of decimals. With
    // {4, 0} the point still takes a column, so at most three digits fit, or two after a minus.
    for (const auto& [w, d] : {std::pair{8, 3}, std::pair{10, 3}, std::pair{8, 2}, std::pair{4, 0}, std::pair{12, 6}}) {
      const std::string want = reference(v, w, d);
      const std::string got = fixed::format_real(v, w, d);
      // The counter is raised only when the texts differ, since && evaluates its right side last.
      // The first ten mismatches are printed and later ones are just counted, which keeps a broad
      // failure readable; the check after the loops reports the total. The value is shown in
      // hexfloat because that form gives its exact bits.
      if (got != want && ++mismatches <= 10)
        ADD_FAILURE() << std::hexfloat << v << " F" << w << "." << d << ": \"" << got << "\", not \"" << want << "\"";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------- Aw both ways

TEST(FixedColumnOutput, CharacterFields) {
  struct Case {
    const char* value;
    int w;
    const char* expected;
  };
  // Output and input treat a width mismatch differently. A narrow output field keeps the leftmost
  // characters, while a wide input field keeps the rightmost ones, as the next test shows.
  const Case cases[] = {
      {"ABC", 5, "  ABC"},     // wider field: blanks first
      {"ABCDEF", 3, "ABC"},    // narrower field: leftmost characters
      {"C1' ", 4, "C1' "},     // trailing blanks of the value are kept
      {"", 2, "  "},
      {"X", 1, "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "A" << c.w << " of \"" << c.value << "\"");
    EXPECT_EQ(fixed::format_chars(c.value, c.w), c.expected);
  }
}

// The result has len characters whatever the field's width: "ABCDEFGH" into 4 gives "EFGH", and
// "AB" into 4 gives "AB" and two blanks. Padding goes on the right here, whereas output puts it on
// the left.
TEST(FixedColumnInput, CharacterFields) {
  struct Case {
    const char* field;
    std::size_t len;
    const char* expected;
  };
  const Case cases[] = {
      {"ABCDEFGH", 4, "EFGH"},  // wider field: rightmost len characters
      {"AB", 4, "AB  "},        // narrower field: padded with blanks
      {"ABCD", 4, "ABCD"},
      {"  AB", 2, "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "field \"" << c.field << "\" into " << c.len);
    EXPECT_EQ(fixed::parse_chars(c.field, c.len), c.expected);
  }
}

// ---------------------------------------------------------------- Iw input

TEST(FixedColumnInput, IntegerFields) {
  struct Case {
    const char* field;
    int expected;
  };
  // Blanks are dropped wherever they stand, even between a sign and its digits, so "-  5" is -5
  // and " 1 2" is 12. A field with no characters other than blanks is 0 and not an error. Both
  // ends of the 32-bit range are accepted.
  const Case cases[] = {
      {"  12", 12},
      {"12  ", 12},  // trailing blanks are ignored, not zeros
      {" 1 2", 12},  // blanks inside too
      {"    ", 0},
      {"", 0},
      {"-  5", -5},
      {"+7", 7},
      {"0007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.field << "\"");
    EXPECT_EQ(fixed::parse_int(c.field), c.expected);
  }
  // A sign needs at least one digit after it. The two values one past either end of the range must
  // be refused and not wrapped, and the 23-digit number would overflow a 64-bit accumulator as
  // well, so the range has to be checked while the digits are read or on a form that cannot
  // overflow.
  const char* bad[] = {"-", " + ", "++1", "--1", "1.5", "1e3", "12a", "1,5", "2147483648", "-2147483649",
                       "99999999999999999999999"};
  for (const char* field : bad) {
    SCOPED_TRACE(::testing::Message() << "\"" << field << "\"");
    EXPECT_THROW(fixed::parse_int(field), fixed::ConversionError);
  }
}

// ---------------------------------------------------------------- Fw.d input

TEST(FixedColumnInput, RealFields) {
  // d is the implied count of decimals and applies only when the field has no point. "125E1" with
  // d = 2 is 125 / 100 = 1.25, then times ten, 12.5. "1.5E2" has a point, so d = 3 is ignored and
  // the result is 150.
  struct Case {
    const char* field;
    int d;
    float expected;
  };
  const Case cases[] = {
      {"    1250", 2, 12.5f},   // no point: the last two digits are the fraction
      {"  12.5  ", 2, 12.5f},   // a point overrides d
      {"        ", 2, 0.0f},
      {"", 3, 0.0f},
      {"-125", 2, -1.25f},
      {"125", 0, 125.0f},
      {" 1 2 . 5", 3, 12.5f},   // blanks anywhere are ignored
      {"12 50", 2, 12.5f},      // a blank is not a zero
      {"1234567", 3, 1234.567f},
      {"0.1", 3, 0.1f},
      {".5", 2, 0.5f},
      {"+.5", 2, 0.5f},
      {"-.25", 0, -0.25f},
      {"5.", 2, 5.0f},
      {"1.5E2", 3, 150.0f},
      {"1.5e2", 3, 150.0f},
      {"1.5D2", 3, 150.0f},
      {"1.5d-1", 3, 0.15f},
      {"1.5E+2", 3, 150.0f},
      {"1.5+2", 3, 150.0f},     // exponent given by its sign alone
      {"1.5-1", 3, 0.15f},
      {"125E1", 2, 12.5f},      // implied decimals apply before the exponent
      {"1 E 2", 0, 100.0f},
      {"-3.0E-2", 3, -0.03f},
      {"3.4E38", 3, 3.4e38f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.field << "\" d=" << c.d);
    // The comparison is exact, not approximate: the parser must return the same float that the
    // compiler makes from the literal. Scaling step by step in single precision could miss it by a
    // unit in the last place for inputs such as 0.1 or 1234.567.
    EXPECT_EQ(fixed::parse_real(c.field, c.d), c.expected);
  }
  // Several of these would pass a plain strtod call: "inf", "nan" and the hexadecimal "0x10" are
  // valid there. "1.0e39" fits a double but exceeds the largest float, about 3.4e38, so the range
  // is that of the single-precision result. "1.0E99999999999" has an exponent too large for a
  // 32-bit int, and "E5" has no digits before its exponent.
  const char* bad[] = {"-",      "+",   ".",    " - . ", "++1",   "--1",    "+-1",   "inf", "INF",
                       "nan",    "NaN", "1,5",  "1E",    "1E+",   "1+",     "1.2.3", "E5",  "1.5E2.5",
                       "1x",     "0x10", "1.0e39", "-1.e39", "1e42", "1.0E99999999999", "1e2e3"};
  for (const char* field : bad) {
    SCOPED_TRACE(::testing::Message() << "\"" << field << "\"");
    EXPECT_THROW(fixed::parse_real(field, 3), fixed::ConversionError);
  }
}

// ---------------------------------------------------------------- whole records

TEST(FixedColumnRecord, WritesEveryDescriptorInOrder) {
  // Text and Skip take no item from the list, so these eight descriptors consume four items in
  // order: the integer, the characters and two reals. The pieces are "ATOM", two blanks, "    7",
  // a blank, " C1'", "   1.500", "   0.000" and "|".
  constexpr fixed::Layout layout{fixed::Text{"ATOM"}, fixed::Skip{2}, fixed::Int{5}, fixed::Skip{1},
                                 fixed::Chars{4},     fixed::Real{8, 3}, fixed::Real{8, 3}, fixed::Text{"|"}};
  EXPECT_EQ(fixed::write_record(layout.view(), {7, std::string_view("C1'"), 1.5f, -0.0004}),
            "ATOM      7  C1'   1.500   0.000|");
  // Trailing blanks are part of the record.
  constexpr fixed::Layout trailing{fixed::Chars{3}, fixed::Skip{4}};
  EXPECT_EQ(fixed::write_record(trailing.view(), {std::string_view("ab")}), " ab    ");
  // An overflowing field is asterisks; the rest of the record is as usual.
  constexpr fixed::Layout two{fixed::Int{3}, fixed::Real{6, 2}, fixed::Int{3}};
  // The nine asterisks are two overflowing fields side by side: three for 1000 in I3 and six for
  // 1000000.00 in F6.2. Each keeps its own width, so the 42 still lands in its columns.
  EXPECT_EQ(fixed::write_record(two.view(), {1000, 1e6f, 42}), "********* 42");
}

TEST(FixedColumnRecord, ReadsFieldsByColumn) {
  // Counted from 1, the characters are in columns 1-4, columns 5-6 are skipped, the integer is in
  // 7-9 and the real in 10-17. In "ABCD  12" the record stops at column 8, so the integer field
  // reads as "12" and a blank, and the real field is blank and gives 0.
  constexpr fixed::Layout layout{fixed::Chars{4}, fixed::Skip{2}, fixed::Int{3}, fixed::Real{8, 3}};
  struct Case {
    const char* record;
    const char* chars;
    int i;
    float f;
    const char* what;
  };
  const Case cases[] = {
      {"ABCD  12", "ABCD", 12, 0.0f, "short record: missing columns read as blanks"},
      {"AB", "AB  ", 0, 0.0f, "record ends inside the first field"},
      {"", "    ", 0, 0.0f, "empty record"},
      {"ABCDxx 42   1.500EXTRA", "ABCD", 42, 1.5f, "skipped columns and columns beyond the layout ignored"},
      {"WXYZ99  7    1250", "WXYZ", 7, 1.25f, "implied decimals"},
      {"    ..-12  -2.5E1", "    ", -12, -25.0f, "signs and exponents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The variables start with values that no row expects, so one that read_record failed to
    // assign would show up. A blank number field must store 0 and not leave the old value. The
    // string's four characters also matter: its length tells the reader how many characters to
    // deliver.
    std::string chars(4, '?');
    int i = -1;
    float f = -1.0f;
    fixed::read_record(layout.view(), c.record, {&chars, &i, &f});
    EXPECT_EQ(chars, c.chars);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(f, c.f);
  }
}

TEST(FixedColumnRecord, CharacterVariableLengthDecides) {
  // A8 into an 8-character variable from a 5-character record.
  constexpr fixed::Layout a8{fixed::Chars{8}};
  // The string's size on entry is its length as a variable, so it must be sized before the read;
  // the descriptor's width only says how many columns are taken from the record.
  std::string eight(8, '?');
  fixed::read_record(a8.view(), "HELLO", {&eight});
  EXPECT_EQ(eight, "HELLO   ");
  // A8 into a 4-character variable: the rightmost four of the field.
  std::string four(4, '?');
  fixed::read_record(a8.view(), "ABCDEFGH", {&four});
  EXPECT_EQ(four, "EFGH");
  // An 80-character line held in memory, read field by field.
  const std::string line = "  3" + std::string(5, ' ') + "2.25" + std::string(68, 'z');
  ASSERT_EQ(line.size(), 80u);
  constexpr fixed::Layout from_line{fixed::Int{3}, fixed::Real{9, 2}};
  int n = 0;
  float x = 0.0f;
  fixed::read_record(from_line.view(), line, {&n, &x});
  EXPECT_EQ(n, 3);
  EXPECT_EQ(x, 2.25f);
}

TEST(FixedColumnRecord, BadNumberIsAConversionError) {
  constexpr fixed::Layout layout{fixed::Int{3}, fixed::Real{6, 2}};
  int i = 0;
  float f = 0.0f;
  // The columns decide which field is bad. Here I3 reads "  1" correctly and F6.2 meets the comma;
  // in the next record the x already spoils the integer field.
  EXPECT_THROW(fixed::read_record(layout.view(), "  1  1,5  ", {&i, &f}), fixed::ConversionError);
  EXPECT_THROW(fixed::read_record(layout.view(), " x1   1.5", {&i, &f}), fixed::ConversionError);
}

// ---------------------------------------------------------------- free-form writer

std::vector<std::string> lines_of(const std::string& records) {
  // Splits at line feeds without keeping them. A last piece with no line feed is kept but marked,
  // so a writer that forgot to end its record fails the comparison and does not pass unnoticed. An
  // empty string gives no lines.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < records.size()) {
    const std::size_t nl = records.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(records.substr(start) + "<no line feed>");
      break;
    }
    lines.push_back(records.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

TEST(FreeFormWriter, CharacterItemsFollowTheEightyColumnRule) {
  // The lengths are chosen around the 80 columns. The leading blank and 58 characters use 59,
  // leaving 21, so 21 more fit and 30 do not. s100 changes letter after 79 characters, exactly
  // where a cut after the leading blank has to fall.
  const std::string s58(58, 'a'), s30(30, 'b'), s21(21, 'c'), s100 = std::string(79, 'd') + std::string(21, 'e');
  struct Case {
    std::vector<std::string> items;
    std::string expected;
    const char* what;
  };
  const Case cases[] = {
      {{"abc"}, " abc\n", "one item: a blank and the item"},
      {{""}, " \n", "an empty item gives a record of one blank"},
      {{}, " \n", "a write with no item gives a record of one blank"},
      {{"ab  "}, " ab  \n", "trailing blanks kept"},
      {{"ab", "cd", "e"}, " abcde\n", "adjacent items with nothing between"},
      {{s58, s30}, " " + s58 + "\n " + s30 + "\n", "30 after 58 does not fit into 21 columns"},
      {{s58, s21}, " " + s58 + s21 + "\n", "21 after 58 fills 80 columns"},
      {{s100}, " " + std::string(79, 'd') + "\n " + std::string(21, 'e') + "\n", "a 100-character item is cut"},
      {{std::string(79, 'f')}, " " + std::string(79, 'f') + "\n", "79 characters fit after the blank"},
      {{std::string(80, 'f')}, " " + std::string(79, 'f') + "\n f\n", "80 characters do not"},
      {{"0123456789", s100},
       " 0123456789\n " + std::string(79, 'd') + "\n " + std::string(21, 'e') + "\n",
       "a long item after another starts a new record, then is cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    free_form::Writer w;
    // Items are handed over one by one, and a row with no items goes straight to finish, which
    // still has to give a record of one blank. A long item that does not fit in what is left is
    // not split there: it moves to a new record first and is cut only if it exceeds the 79 columns
    // after the blank.
    for (const std::string& item : c.items) w.text(item);
    EXPECT_EQ(w.finish(), c.expected);
  }
}

TEST(FreeFormWriter, ManyOneCharacterItems) {
  // Three items, a hundred items, a two-character and a one-character item.
  free_form::Writer w;
  // Collects the same characters as one string, so that the expected records can be cut from it.
  // There are 3 + 100 + 2 + 1 = 106 characters: 79 go in the first record and 27 in the second,
  // which gives lengths 80 and 28 with the leading blanks.
  std::string all;
  for (int k = 0; k < 3; ++k) {
    w.text(std::string(1, 'a'));
    all += 'a';
  }
  for (int k = 0; k < 100; ++k) {
    const char c = static_cast<char>('0' + k % 10);
    w.text(std::string(1, c));
    all += c;
  }
  w.text("xy").text("z");
  all += "xyz";
  const std::vector<std::string> lines = lines_of(w.finish());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " " + all.substr(0, 79));
  EXPECT_EQ(lines[1], " " + all.substr(79));
  EXPECT_EQ(lines[0].size(), 80u);
  EXPECT_EQ(lines[1].size(), 28u);
}

TEST(FreeFormWriter, IntegersAndMixedItems) {
  // An integer takes 12 columns, right-justified, and gets no extra blank at the start of a
  // record, unlike text. The widest value, -2147483648, has 11 characters and so still leaves
  // column 1 blank.
  const auto i12 = [](long long v) { return fixed::format_int(v, 12); };
  struct Case {
    // Each row carries a function and not a list, because the order of text and integer calls is
    // what is tested. Text after an integer is preceded by a blank; an integer after text is not,
    // since its own field brings the blanks.
    std::function<void(free_form::Writer&)> items;
    std::string expected;
    const char* what;
  };
  const Case cases[] = {
      {[](free_form::Writer& w) { w.integer(5); }, "           5\n", "a single integer: 12 columns"},
      {[](free_form::Writer& w) { w.integer(-5); }, "          -5\n", "negative"},
      {[](free_form::Writer& w) { w.integer(-2147483647LL - 1); }, " -2147483648\n", "widest value"},
      {[](free_form::Writer& w) { w.integer(1).integer(1).integer(1); }, i12(1) + i12(1) + i12(1) + "\n",
       "repeated values written in full"},
      {[](free_form::Writer& w) { w.integer(5).text("ab"); }, i12(5) + " ab\n", "text after an integer: a blank"},
      {[](free_form::Writer& w) { w.text("ab").integer(5); }, " ab" + i12(5) + "\n", "integer after text: none"},
      {[](free_form::Writer& w) { w.text(std::string(67, 'x')).integer(5); },
       " " + std::string(67, 'x') + i12(5) + "\n", "an integer fits into 12 free columns"},
      {[](free_form::Writer& w) { w.text(std::string(68, 'x')).integer(5); },
       " " + std::string(68, 'x') + "\n" + i12(5) + "\n", "11 free columns: the integer starts the next record"},
      {[](free_form::Writer& w) {
         // Six integers fill 72 columns and leave 8, which the separating blank and seven
         // characters use up exactly.
         for (int k = 0; k < 6; ++k) w.integer(k);
         w.text("1234567");
       },
       i12(0) + i12(1) + i12(2) + i12(3) + i12(4) + i12(5) + " 1234567\n", "blank and 7 characters fill 80"},
      {[](free_form::Writer& w) {
         // With eight characters the blank and the text need 9 columns and 8 are free. The item
         // moves to a new record, and the blank goes with it as that record's leading blank, so
         // the first record ends right after the sixth integer.
         for (int k = 0; k < 6; ++k) w.integer(k);
         w.text("12345678");
       },
       i12(0) + i12(1) + i12(2) + i12(3) + i12(4) + i12(5) + "\n 12345678\n",
       "blank and 8 characters do not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    free_form::Writer w;
    c.items(w);
    EXPECT_EQ(w.finish(), c.expected);
  }
}

TEST(FreeFormWriter, LongIntegerListWithALabel) {
  // Three integers, " nx=", then 9999 integers.
  free_form::Writer w;
  // The label already begins with a blank and the writer adds its own after an integer, hence two
  // blanks before nx= in the expected line. The three integers and the label take 36 + 5 = 41
  // columns; three more integers reach 77, and the 3 columns left cannot hold a fourth.
  w.integer(1).integer(2).integer(3).text(" nx=");
  for (int k = 1; k <= 9999; ++k) w.integer(k);
  const std::vector<std::string> lines = lines_of(w.finish());
  // The first record holds 1 to 3 of the long list. The other 9996 integers go six to a record,
  // which makes 1666 more and 1667 in total.
  ASSERT_EQ(lines.size(), 1667u);
  EXPECT_EQ(lines[0], fixed::format_int(1, 12) + fixed::format_int(2, 12) + fixed::format_int(3, 12) + "  nx=" +
                          fixed::format_int(1, 12) + fixed::format_int(2, 12) + fixed::format_int(3, 12));
  EXPECT_EQ(lines[0].size(), 77u);
  // Next list value to be expected. It runs through the loop below and must end at 10000, one past
  // the last integer written, which shows that the full records account for the whole list.
  int next = 4;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::string expected;
    for (int n = 0; n < 6; ++n) expected += fixed::format_int(next++, 12);
    if (lines[k] != expected) {
      ADD_FAILURE() << "line " << k + 1 << ": \"" << lines[k] << "\"";
      // One wrong record usually shifts those after it, so the loop stops at the first and does
      // not print up to 1666 of them.
      break;
    }
  }
  EXPECT_EQ(next, 10000);
}

TEST(FreeFormWriter, EachWriteStartsANewRecord) {
  EXPECT_EQ(free_form::records_of({"ab"}) + free_form::records_of({"cd"}), " ab\n cd\n");
  // The same writer is used twice: finish hands out the records and must also empty the writer,
  // otherwise the second result would contain "ab" again.
  free_form::Writer w;
  w.text("ab");
  EXPECT_EQ(w.finish(), " ab\n");
  w.text("cd");
  EXPECT_EQ(w.finish(), " cd\n");
}

// ---------------------------------------------------------------- free-form reader

enum class Outcome { kValues, kEndOfFile, kBadInteger };

// `start` holds what the variables contain before the read, which matters because a null leaves
// its variable unchanged. `expected` is compared only when the outcome is kValues; for the other
// outcomes the row checks just which exception ended the read.
struct ReadCase {
  std::vector<std::string> records;
  std::vector<int> start;
  std::vector<int> expected;
  Outcome outcome;
  const char* what;
};

// Reads the records into a copy of `start`; returns the values and how many
// records the read took.
Outcome read_case(const ReadCase& c, std::vector<int>& values, std::size_t& taken) {
  values = c.start;
  taken = 0;
  // Supplies one record per call and an empty optional once they run out, which the reader turns
  // into EndOfFile. `taken` is raised as a record is handed over, so it counts the records
  // requested even if the read then fails.
  auto next = [&]() -> std::optional<std::string> {
    if (taken == c.records.size()) return std::nullopt;
    return c.records[taken++];
  };
  try {
    // The size of `values` tells the reader how many integers to read. The two exception types are
    // translated to outcomes here; any other exception leaves the function and fails the test.
    free_form::read_integers(next, values);
  } catch (const free_form::EndOfFile&) {
    return Outcome::kEndOfFile;
  } catch (const free_form::BadInteger&) {
    return Outcome::kBadInteger;
  }
  return Outcome::kValues;
}

TEST(FreeFormReader, ValuesSeparatorsNullsAndRepeats) {
  // Each read has three items, preset to 9, so a 9 in a result marks an item that a null or a
  // slash left alone. "1,,3" gives 1, 9, 3. "1 5*4" gives 1, 4, 4, the three surplus repeats being
  // dropped. In "2*,5" the comma closes the repeated null and adds no third one, so the 5 reaches
  // the last item.
  const std::vector<int> nines{9, 9, 9};
  const Outcome ok = Outcome::kValues;
  const ReadCase cases[] = {
      {{"1 2 3"}, nines, {1, 2, 3}, ok, "blanks"},
      {{"   1    2   3   "}, nines, {1, 2, 3}, ok, "many blanks"},
      {{"1,2,3"}, nines, {1, 2, 3}, ok, "commas"},
      {{"1 , 2 ,3"}, nines, {1, 2, 3}, ok, "commas with blanks around them"},
      {{"-4 +5 0"}, nines, {-4, 5, 0}, ok, "signs"},
      {{"2147483647 -2147483648 0"}, nines, {2147483647, -2147483647 - 1, 0}, ok, "32-bit range"},
      {{"1", "2 3"}, nines, {1, 2, 3}, ok, "continued on the next record"},
      {{"1", "", "  ", "2", "3"}, nines, {1, 2, 3}, ok, "empty records in between"},
      {{"1,", "2,3"}, nines, {1, 2, 3}, ok, "a comma at the end of a record is no null"},
      {{"1,,3"}, nines, {1, 9, 3}, ok, "two commas: null"},
      {{"1,  ,3"}, nines, {1, 9, 3}, ok, "two commas with blanks between: null"},
      {{",2,3"}, nines, {9, 2, 3}, ok, "a leading comma: null"},
      {{" , 2 3"}, nines, {9, 2, 3}, ok, "a leading comma after blanks: null"},
      {{",,3"}, nines, {9, 9, 3}, ok, "two leading nulls"},
      {{"1 2/"}, nines, {1, 2, 9}, ok, "slash ends the read"},
      {{"1/ 2 3"}, nines, {1, 9, 9}, ok, "values after the slash are not read"},
      {{"/"}, nines, {9, 9, 9}, ok, "slash first"},
      {{"1", "/", "5 5"}, nines, {1, 9, 9}, ok, "slash on a later record"},
      {{"3*7"}, nines, {7, 7, 7}, ok, "repeat count"},
      {{"2*-7 1"}, nines, {-7, -7, 1}, ok, "repeat count then a value"},
      {{"1 5*4"}, nines, {1, 4, 4}, ok, "repeat count beyond the items"},
      {{"3*"}, nines, {9, 9, 9}, ok, "repeated nulls"},
      {{"2* 5"}, nines, {9, 9, 5}, ok, "two nulls then a value"},
      {{"2*,5"}, nines, {9, 9, 5}, ok, "the comma after repeated nulls only separates"},
      {{"1 2 3 4 5"}, nines, {1, 2, 3}, ok, "the rest of the record is skipped"},
      {{"1 2 3 x y"}, nines, {1, 2, 3}, ok, "even when it is not numbers"},
      {{"1 2"}, nines, {1, 2, 9}, Outcome::kEndOfFile, "records end before the items"},
      {{}, nines, {9, 9, 9}, Outcome::kEndOfFile, "no record at all"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> values;
    std::size_t taken = 0;
    EXPECT_EQ(read_case(c, values, taken), c.outcome);
    // When a read ends in an exception the contents of the variables are not checked, only the
    // outcome above.
    if (c.outcome == Outcome::kValues) {
      EXPECT_EQ(values, c.expected);
    }
  }
}

TEST(FreeFormReader, TheNextReadStartsAtTheNextRecord) {
  const std::vector<std::string> records{"1 2 3 4", "5 6", "7"};
  std::size_t taken = 0;
  auto next = [&]() -> std::optional<std::string> {
    if (taken == records.size()) return std::nullopt;
    return records[taken++];
  };
  std::vector<int> first(3, 0), second(2, 0);
  // The first read is satisfied by "1 2 3", and the 4 behind it is dropped with the rest of its
  // record. The second read therefore starts at "5 6" and not at the 4.
  free_form::read_integers(next, first);
  free_form::read_integers(next, second);
  EXPECT_EQ(first, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(second, (std::vector<int>{5, 6}));
  // Two reads took two records. The reader must not fetch a record ahead of need, or "7" would be
  // lost to whoever reads next from the same source.
  EXPECT_EQ(taken, 2u);
}

TEST(FreeFormReader, BadValuesAreConversionErrors) {
  // Tabs, semicolons and carriage returns are not separators here, so they spoil the value they
  // touch. "1 2 3;" fails because the semicolon belongs to the third value, whereas text standing
  // apart after the last needed value is skipped. A repeat count must be present and positive:
  // "*5", "0*5" and "-2*5" are all refused.
  const char* bad[] = {"1 2 x",       "1 2 1.5",    "1 2 1e3",     "1 2 -",       "1 2 +",
                       "1 2 ++1",     "1\t2 3",     "1;2;3",       "1 2 3;",      "0*5 1 2 3",
                       "1 2 *5",      "1 2 2*x",    "-2*5 1 2",    "2147483648 1 2",
                       "-2147483649 1 2", "1 2 99999999999999999999", "1 2 3\r",  "1\r2 3 4"};
  for (const char* record : bad) {
    SCOPED_TRACE(::testing::Message() << "\"" << record << "\"");
    std::vector<int> values;
    std::size_t taken = 0;
    // The row is built in place with three zeros as the starting values, so three integers are
    // asked for; its empty `expected` list plays no part.
    EXPECT_EQ(read_case({{record}, {0, 0, 0}, {}, Outcome::kBadInteger, ""}, values, taken),
              Outcome::kBadInteger);
  }
}

// ---------------------------------------------------------------- stops

TEST(Stops, CodesAndTexts) {
  // A Stop keeps two texts apart: console() has the caller's message and error() what the stop
  // itself reports. Without a code the status is 0 and error() is empty; with code 1 it is the
  // code on a line of its own.
  const Stop plain = strandor::stop_without_code(" done\n");
  EXPECT_EQ(plain.status(), 0);
  EXPECT_EQ(plain.error(), "");
  EXPECT_EQ(plain.console(), " done\n");
  const Stop one = strandor::stop_code_1(" failed\n");
  EXPECT_EQ(one.status(), 1);
  EXPECT_EQ(one.error(), "1\n");
  EXPECT_EQ(one.console(), " failed\n");

  // The four input and output stops carry their text in error() and leave console() empty. The
  // exact wording and the number are both fixed here, since the tests of Units further down expect
  // the same lines.
  struct Case {
    Stop stop;
    const char* error;
    int status;
  };
  const Case cases[] = {
      {strandor::end_of_file_stop(2, "parameter.loc"), "end-of-file during read, unit 2, file parameter.loc\n", 24},
      {strandor::conversion_stop(2, "parameter.loc"), "input conversion error, unit 2, file parameter.loc\n", 64},
      {strandor::file_not_found_stop(2, "fort.2"), "file not found, unit 2, file fort.2\n", 29},
      {strandor::output_failure_stop(7, "out.pdb"), "cannot open or write file, unit 7, file out.pdb\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(c.stop.error(), c.error);
    EXPECT_EQ(c.stop.status(), c.status);
    EXPECT_EQ(c.stop.console(), "");
  }
}

// ---------------------------------------------------------------- units

TEST(Units, ReadingAnUnopenedUnitUsesItsDefaultFile) {
  TempDir dir;
  {
    // The inner block destroys this Units before the directory is listed, so a file that appeared
    // as late as closing would be noticed too.
    Units units(dir.path());
    int values[2] = {0, 0};
    // Unit 2 was not opened, so the read falls back to fort.2 in the directory. A missing file
    // ends in a stop with status 29, unlike open_existing, which reports absence through its
    // return value.
    const std::optional<Stop> stop = stop_of([&] { units.read_integers(2, values); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->status(), 29);
    EXPECT_EQ(stop->error(), "file not found, unit 2, file fort.2\n");
    EXPECT_EQ(stop->console(), "");
  }
  EXPECT_TRUE(dir.files().empty()) << "a missing fort.2 must not be created";

  dir.write("fort.2", "4 5\n");
  // A fresh Units, so that the read depends on the file now present and not on what the failed
  // attempt left behind.
  Units units(dir.path());
  int values[2] = {0, 0};
  units.read_integers(2, values);
  EXPECT_EQ(values[0], 4);
  EXPECT_EQ(values[1], 5);
  EXPECT_EQ(units.file_name(2), "fort.2");
}

TEST(Units, WritingAnUnopenedUnitCreatesItsDefaultFile) {
  TempDir dir;
  // The old content is longer than what will be written. If the first write did not cut the file,
  // the remaining o's would follow the two new records.
  dir.write("fort.40", std::string(500, 'o') + "\n");
  {
    // The two writes to unit 40 go into one file in order: the first replaces the old content and
    // the second continues after it. A write to unit 12 afterwards gets its own default file.
    Units units(dir.path());
    units.write(40, " first\n");
    units.write(40, " second\n");
    units.write(12, "x\n");
  }  // all units are closed when the units go
  EXPECT_EQ(dir.read("fort.40"), " first\n second\n");
  EXPECT_EQ(dir.read("fort.12"), "x\n");
}

TEST(Units, AWrittenFileHoldsOnlyWhatWasWritten) {
  TempDir dir;
  struct Case {
    std::string before;
    std::string written;
    const char* what;
  };
  // The old and new sizes are varied in both directions. A shorter text shows whether the old tail
  // is cut off, and the last row replaces 200000 bytes by 70001.
  const Case cases[] = {
      {"line one\nline two\nline three\n", "new\n", "fewer bytes than the file held"},
      {"short\n", "a much longer record than before\n", "more bytes than the file held"},
      {std::string(200000, 'q'), std::string(70000, 'r') + "\n", "longer than one buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("report.txt", c.before);
    Units units(dir.path());
    units.open_or_create_for_writing(11, "report.txt");
    units.write(11, c.written);
    // The Units object is still alive when the file is read back, so it is this close that must
    // bring the written bytes to the file.
    units.close(11);
    EXPECT_EQ(dir.read("report.txt"), c.written);
  }
}

TEST(Units, AFileOpenedForWritingButNeverWrittenKeepsItsContent) {
  TempDir dir;
  dir.write("kept.txt", "old content\n");
  {
    // Opening for writing alone must not empty an existing file, though it does create an absent
    // one. Together with the previous test this puts the loss of old content at the first write
    // and not at the opening.
    Units units(dir.path());
    units.open_or_create_for_writing(11, "kept.txt");
    units.open_or_create_for_writing(12, "new.txt");
    units.close_all();
  }
  EXPECT_EQ(dir.read("kept.txt"), "old content\n");
  ASSERT_TRUE(dir.exists("new.txt"));
  EXPECT_EQ(dir.read("new.txt"), "");
}

TEST(Units, OpeningFilesForReading) {
  TempDir dir;
  Units units(dir.path());
  // An absent file is an ordinary answer here, returned as false with no stop, and the attempt
  // must not create it.
  EXPECT_FALSE(units.open_existing(2, "absent.loc"));
  EXPECT_FALSE(dir.exists("absent.loc"));

  // A file that may not exist is created empty and reads as empty.
  units.open_or_create_for_reading(3, "sequence.ply");
  EXPECT_TRUE(dir.exists("sequence.ply"));
  // Reading a record from the empty file gives an empty optional. Unlike read_integers and
  // read_fixed, read_record reports the end of the file as a value and does not stop the run.
  EXPECT_EQ(units.read_record(3), std::nullopt);

  dir.write("present.ply", "ACGT\n");
  units.open_or_create_for_reading(4, "present.ply");
  EXPECT_EQ(units.read_record(4), "ACGT");
  // Opening with permission to create must leave an existing file's bytes as they are, even after
  // it has been read.
  EXPECT_EQ(dir.read("present.ply"), "ACGT\n");
}

TEST(Units, RecordsEndAtALineFeed) {
  struct Case {
    std::string content;
    std::vector<std::string> records;
    const char* what;
  };
  // A carriage return is dropped only when it stands directly before the line feed, and then just
  // one: "ab\r\r\n" keeps the first. At the end of a file without a line feed it belongs to the
  // record. A final line feed ends the last record and does not start another, empty one.
  const Case cases[] = {
      {"a\nbb\n", {"a", "bb"}, "two records"},
      {"a\nlast", {"a", "last"}, "a last record without a line feed"},
      {"\n\nx\n", {"", "", "x"}, "empty records are records"},
      {"ab\r\ncd\r\n", {"ab", "cd"}, "one carriage return before the line feed is dropped"},
      {"ab\r\r\n", {"ab\r"}, "only one is dropped"},
      {"a\rb\n", {"a\rb"}, "a carriage return elsewhere is a character"},
      {"ab\r", {"ab\r"}, "a carriage return at the end of the file without a line feed stays"},
      {"\r\n", {""}, "a record of just a carriage return is empty"},
      {std::string(150000, 'w') + "\nz\n", {std::string(150000, 'w'), "z"}, "a record longer than any buffer"},
  };
  TempDir dir;
  // Looking ahead (before the first record and after each) shows the bytes
  // still to come and changes no record.
  const std::size_t ahead[] = {0, 1, 5, 65536, 200000};
  for (const Case& c : cases) {
    // The round with -1 reads without looking ahead and serves as the plain case. The array size
    // is cast to int because comparing -1 with an unsigned size would turn it into a huge number,
    // and the loop would not run at all.
    for (int peek = -1; peek < static_cast<int>(std::size(ahead)); ++peek) {
      SCOPED_TRACE(std::string(c.what) + (peek < 0 ? "" : ", looking ahead " + std::to_string(ahead[peek])));
      dir.write("in.txt", c.content);
      Units units(dir.path());
      ASSERT_TRUE(units.open_existing(2, "in.txt"));
      std::vector<std::string> got;
      std::size_t taken = 0;  // bytes of the content read as records
      while (true) {
        if (peek >= 0) {
          const std::size_t n = ahead[static_cast<std::size_t>(peek)];
          // Looking ahead shows raw bytes, carriage returns and line feeds included, unlike the
          // records. For "ab\r\ncd\r\n" after one record, 5 bytes ahead gives "cd\r\n", the four
          // that remain. At the end of the content the expected text is empty.
          EXPECT_EQ(units.peek(2, n), std::string_view(c.content).substr(std::min(taken, c.content.size()), n));
        }
        std::optional<std::string> r = units.read_record(2);
        if (!r) break;
        got.push_back(*r);
        // The position is found in the content itself, because the record's length does not tell
        // how many bytes it used: the line feed and a dropped carriage return are not in it. A
        // last record without a line feed moves the position to the end.
        taken = c.content.find('\n', taken);
        taken = taken == std::string::npos ? c.content.size() : taken + 1;
      }
      EXPECT_EQ(got, c.records);
      EXPECT_EQ(units.read_record(2), std::nullopt) << "end of file stays";
    }
  }
}

TEST(Units, FatalReadConditionsNameTheUnitAndFile) {
  // The fixed rows read I4 and F8.3. "  1.5" fails in the integer field, which gets the four
  // columns "  1." with a point in them; "inf" fails in the real field.
  constexpr fixed::Layout layout{fixed::Int{4}, fixed::Real{8, 3}};
  struct Case {
    std::string content;
    bool free_form;
    const char* error;
    int status;
  };
  const Case cases[] = {
      {"1 2\n", true, "end-of-file during read, unit 2, file my.par\n", 24},
      {"1 2 x\n", true, "input conversion error, unit 2, file my.par\n", 64},
      {"1 2\r 3\n", true, "input conversion error, unit 2, file my.par\n", 64},
      {"", false, "end-of-file during read, unit 2, file my.par\n", 24},
      {"   1     inf\n", false, "input conversion error, unit 2, file my.par\n", 64},
      {"  1.5\n", false, "input conversion error, unit 2, file my.par\n", 64},
      // A record is kept up to its limit: past it, with or without a line
      // feed, the read ends the run; at it, the record reads as usual.
      {"1 2" + std::string(strandor::kMaxRecordLength, ' ') + "3\n", true,
       "record longer than 1048576 characters, unit 2, file my.par\n", 64},
      {std::string(strandor::kMaxRecordLength + 1, ' '), false,
       "record longer than 1048576 characters, unit 2, file my.par\n", 64},
      {"   1" + std::string(strandor::kMaxRecordLength - 4, ' ') + "\n", false, nullptr, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // Only the start of the content is shown, because some rows are longer than a million
    // characters.
    SCOPED_TRACE(c.content.substr(0, 40));
    dir.write("my.par", c.content);
    Units units(dir.path());
    ASSERT_TRUE(units.open_existing(2, "my.par"));
    // The same three-integer or fixed read is used for both kinds of row, and it is called once
    // per Units. In the row "1 2" the third integer is missing and the file has no further record,
    // hence the end-of-file stop.
    const auto read = [&] {
      if (c.free_form) {
        int values[3] = {0, 0, 0};
        units.read_integers(2, values);
      } else {
        int i = 0;
        float f = 0.0f;
        units.read_fixed(2, layout.view(), {&i, &f});
      }
    };
    // A row without an error text holds a record of exactly kMaxRecordLength characters: four for
    // the integer and the rest blanks. It must read normally, which sets the limit as inclusive.
    if (c.error == nullptr) {
      EXPECT_NO_THROW(read());
      continue;
    }
    const std::optional<Stop> stop = stop_of(read);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->error(), c.error);
    EXPECT_EQ(stop->status(), c.status);
  }
}

TEST(Units, ReadsMixFreeFormAndFixedRecordsInSequence) {
  TempDir dir;
  dir.write("p.loc", "2 0\n 1\nHEAD  12.5\r\n  7\n");
  Units units(dir.path());
  ASSERT_TRUE(units.open_existing(2, "p.loc"));
  int header[3] = {0, 0, 0};
  // Three integers are asked for; "2 0" gives two and the next record the third. The read ends
  // with that record, so the following one starts at HEAD and a fixed read can take over at column
  // 1.
  units.read_integers(2, header);  // takes two records
  EXPECT_EQ(header[0], 2);
  EXPECT_EQ(header[2], 1);
  std::string label(4, ' ');
  float x = 0.0f;
  constexpr fixed::Layout layout{fixed::Chars{4}, fixed::Real{6, 2}};
  // The ten characters "HEAD  12.5" match A4 and F6.2 exactly. The label was sized to four
  // beforehand, since its length decides how many characters it receives.
  units.read_fixed(2, layout.view(), {&label, &x});
  EXPECT_EQ(label, "HEAD");
  EXPECT_EQ(x, 12.5f);
  int last[1] = {0};
  units.read_integers(2, last);
  EXPECT_EQ(last[0], 7);
}

TEST(Units, AnOutputFileThatCannotBeOpened) {
  TempDir dir;
  Units units(dir.path());
  // The failure must come from opening and not wait for the first write. The message repeats the
  // name as it was given, without the directory that Units was built with.
  const std::optional<Stop> stop = stop_of([&] { units.open_or_create_for_writing(7, "no-such-dir/out.pdb"); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->error(), "cannot open or write file, unit 7, file no-such-dir/out.pdb\n");
  EXPECT_EQ(stop->status(), 2);
}

// Files held in memory read and write as the same files on disk: every
// script below, run once on a directory and once on a map of the same
// files, gives the same transcript (records, looks ahead, stops) and leaves
// the same files.
TEST(Units, FilesHeldInMemoryBehaveAsOnDisk) {
  using Files = std::map<std::string, std::string>;
  using Script = std::function<void(Units&, std::string&)>;
  // The scripts below capture this layout and read_all by reference, so both have to be declared
  // before the table and live as long as it does.
  constexpr fixed::Layout layout{fixed::Int{4}, fixed::Real{8, 3}};
  // Puts status, console text and error text into one string, so that a difference in any of them
  // between the two runs shows up in the transcript.
  const auto stop_text = [](const Stop& s) {
    return "[stop " + std::to_string(s.status()) + " " + s.console() + s.error() + "]";
  };
  // Reads to the end of the file and brackets each record, which makes an empty record visible as
  // <> and keeps neighbouring records distinguishable.
  const auto read_all = [](Units& u, int unit, std::string& t) {
    while (std::optional<std::string> r = u.read_record(unit)) t += "<" + *r + ">";
  };
  struct Case {
    const char* what;
    // Names and contents present before the script runs. The directory and the memory map are both
    // filled from it, so the two runs start alike.
    Files before;
    Script script;
  };
  const std::string long_record(150000, 'w');
  const Case cases[] = {
      {"a unit read unopened: its default file, absent, is not made", {},
       [](Units& u, std::string&) {
         int v[2] = {0, 0};
         u.read_integers(2, v);
       }},
      {"a unit written unopened writes its default file from its start", {{"fort.40", std::string(500, 'o')}},
       [](Units& u, std::string&) {
         // The old content of fort.40 is longer than the new records, so a memory file that was
         // overwritten in place and not replaced would differ from the one on disk.
         u.write(40, " first\n");
         u.write(40, " second\n");
         u.write(12, "x\n");
       }},
      {"a written file holds only what was written; one never written keeps its bytes",
       {{"report.txt", "line one\nline two\n"}, {"kept.txt", "old\n"}},
       [](Units& u, std::string&) {
         u.open_or_create_for_writing(11, "report.txt");
         u.write(11, "new\n");
         u.open_or_create_for_writing(12, "kept.txt");
         u.open_or_create_for_writing(13, "new.txt");
         u.close_all();
       }},
      {"writes longer than a buffer, flushed midway", {{"big.txt", std::string(200000, 'q')}},
       [](Units& u, std::string&) {
         u.open_or_create_for_writing(11, "big.txt");
         u.write(11, std::string(70000, 'r') + "\n");
         // The write after the flush must continue behind the bytes already handed over. A flush
         // that made the next write start afresh would leave just "end".
         u.flush(11);
         u.write(11, "end\n");
       }},
      {"opening for reading: absent, made empty, present", {{"present.ply", "ACGT\n"}},
       [&](Units& u, std::string& t) {
         t += u.open_existing(2, "absent.loc") ? "open" : "absent";
         u.open_or_create_for_reading(3, "sequence.ply");
         read_all(u, 3, t);
         u.open_or_create_for_reading(4, "present.ply");
         read_all(u, 4, t);
       }},
      {"records, carriage returns, a record longer than a read, looking ahead",
       {{"in.txt", "a\r\nbb\r\r\n\n" + long_record + "\nlast"}},
       [&](Units& u, std::string& t) {
         u.open_existing(2, "in.txt");
         // The five bytes seen ahead are "a\r\nbb", with the carriage return. The record read next
         // is "a" without it, so the transcript shows both views of the same bytes.
         t += std::string(u.peek(2, 5));
         t += "<" + *u.read_record(2) + ">";
         // After the first record 150011 bytes remain: 6 up to the long record, its 150000, and 5
         // for the line feed and "last". Asking for 200000 must give just those, although they are
         // more than one short read would supply.
         t += std::to_string(u.peek(2, 200000).size());
         read_all(u, 2, t);
         t += u.read_record(2) ? "more" : "end";
       }},
      {"free-form and fixed records in turn, then the end of the file", {{"p.loc", "2 0\n 1\n   7   1.500\n"}},
       [&](Units& u, std::string& t) {
         u.open_existing(2, "p.loc");
         int header[3] = {0, 0, 0};
         u.read_integers(2, header);
         int i = 0;
         float f = 0.0f;
         u.read_fixed(2, layout.view(), {&i, &f});
         // Records so far add 2 + 1 + 7 = 10 and 1.5 to the transcript. The fixed read after this
         // line finds no record, so the transcript goes on with the end-of-file stop.
         t += std::to_string(header[0] + header[2] + i) + " " + std::to_string(f);
         u.read_fixed(2, layout.view(), {&i, &f});
       }},
      {"a bad number", {{"p.loc", "1 2 x\n"}},
       [](Units& u, std::string&) {
         u.open_existing(2, "p.loc");
         int v[3] = {0, 0, 0};
         u.read_integers(2, v);
       }},
      {"a file held by one unit is not written by another", {{"p.loc", "1\n"}},
       [](Units& u, std::string&) {
         // Unit 2 still holds the file when unit 7 asks to write it. Memory files must answer as
         // the disk does, including any stop and the bytes left afterwards.
         u.open_existing(2, "p.loc");
         u.open_or_create_for_writing(7, "p.loc");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs a script and returns what it observed. Text gathered before a stop is kept and the stop
    // is appended, so the two runs must agree on how far they got as well as on how they ended.
    const auto run = [&](Units& units) {
      std::string transcript;
      try {
        c.script(units, transcript);
        // Closing is inside the try block, so a stop raised on closing also reaches the
        // transcript. If the script itself stops, this call is skipped and the units close when
        // the object is destroyed.
        units.close_all();
      } catch (const Stop& s) {
        transcript += stop_text(s);
      }
      return transcript;
    };
    TempDir dir;
    for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
    std::string on_disk;
    {
      // The Units lives in a block of its own: its destruction closes files that a stop left open,
      // and only then are the files read back below.
      Units units(dir.path());
      on_disk = run(units);
    }
    // Collected in a map ordered by name, so the order in which the directory lists its files has
    // no effect on the comparison.
    Files disk_after;
    for (const std::string& name : dir.files()) disk_after[name] = dir.read(name);

    strandor::MemoryFiles memory(c.before.begin(), c.before.end());
    std::string in_memory;
    {
      // Units gets a pointer to the map and writes into it, so the map is declared outside the
      // block and outlives the units. The directory is left empty because the files come from the
      // map.
      Units units({}, &memory);
      in_memory = run(units);
    }
    // The two runs are compared with each other and not with fixed texts; the tests above state
    // what the results on disk must be for most of these situations.
    EXPECT_EQ(in_memory, on_disk);
    // Compares names as well as contents, so a file created in one run and missing in the other is
    // a difference even when it is empty.
    EXPECT_EQ(Files(memory.begin(), memory.end()), disk_after);
  }
}

}  // namespace
