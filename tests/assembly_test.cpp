// Helix assembly and the two output files, mostly end to end: the program is
// run in a temporary directory and its coordinate file, report and console
// are compared with small results worked out by hand.
//
// Most end-to-end cases use a tiny template file: an adenine and a thymine,
// five atoms each, flat in z = 0, with C1' at (-2, 5, 0) in both. The second
// base of a pair is the first's template turned half a turn about x, so both
// C1' atoms lie at x = -2, y = +5 and y = -5; the pair reference frame is then
// the template frame shifted by +2 along x, and a pair atom at template
// position (x, y, 0) sits at (x + 2, y, 0) for the first base and (x + 2, -y, 0)
// for the second. With twist 90 and no tilt, roll, shift or slide a step moves
// (x, y, z) to (y, -x, z - rise), so every coordinate can be followed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "assembly/atom_table.hpp"
#include "assembly/coordinate_file.hpp"
#include "assembly/helix.hpp"
#include "support/run_program.hpp"
#include "textio/stop.hpp"
#include "textio/units.hpp"

using namespace strandor::testing;
namespace sd = strandor;

namespace {

// ---------------------------------------------------------------- helpers


// The tiny adenine and thymine (Watson-Crick edge only). `thymine_c1` names
// the thymine's C1' atom.
std::string tiny_templates(const std::string& thymine_c1 = "C1'") {
  return "REMARK  tiny test templates\n" +
         template_block("ADE", 'W',
                        {{"C1'", -2, 5, 0}, {"N1", 0, 1, 0}, {"N6", 1.5, 1, 0}, {"C2", -1, 2, 0}, {"C8", 0, 3, 0}}) +
         template_block(
             "THY", 'W',
             {{thymine_c1, -2, 5, 0}, {"N3", 0.5, 1, 0}, {"O4", 2, 1.5, 0}, {"C2", -1, 2.5, 0}, {"C6", 1, 3, 0}});
}

// Forty atoms per base: C1', the two pairing atoms and 37 filler atoms on a
// grid in the base plane.
std::string forty_atom_templates() {
  auto base = [](const std::vector<TemplateAtom>& first_three) {
    std::vector<TemplateAtom> atoms = first_three;
    for (int i = 0; i < 37; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "X%02d", i);
      atoms.push_back({name, -3.0 + 0.5 * (i % 8), 2.0 + 0.4 * (i / 8), 0.0});
    }
    return atoms;
  };
  return template_block("ADE", 'W', base({{"C1'", -2, 5, 0}, {"N1", 0, 1, 0}, {"N6", 1.5, 1, 0}})) +
         template_block("THY", 'W', base({{"C1'", -2, 5, 0}, {"N3", 0.5, 1, 0}, {"O4", 2, 1.5, 0}}));
}

// A direct-mode pair record: the 8-character label, two unread columns,
// tilt roll twist shift slide rise and the six pair parameters, 8 columns each.
std::string pair_record(const std::string& label, const std::vector<double>& step,
                        const std::vector<double>& pair = {0, 0, 0, 0, 0, 0}) {
  char buf[32];
  std::string s = label;
  s.resize(8, ' ');
  s += "  ";
  for (double v : step) {
    std::snprintf(buf, sizeof buf, "%8.2f", v);
    s += buf;
  }
  for (double v : pair) {
    std::snprintf(buf, sizeof buf, "%8.2f", v);
    s += buf;
  }
  return s + "\n";
}

// Sixteen step records, every step with twist 36 and rise 3.4.
std::string step_table() {
  std::string s;
  for (char a : std::string("AGCT"))
    for (char b : std::string("AGCT"))
      s += std::string{a, ' ', b} + "       " + "    0.00    0.00   36.00    0.00    0.00    3.40\n";
  return s;
}

// The console announcement of a coordinate-file name of at most 20 characters.
std::string announcement(const std::string& name) {
  return " \n         Coordinates of the generated model are storedin : " + name +
         " \n \n           ==================OOO=================\n \n";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct AtomRecord {
  std::string name;  // columns 14-17
  char letter;       // column 20
  int residue;       // columns 23-26
  double x, y, z;    // columns 31-54
};

std::vector<AtomRecord> atom_records(const std::string& pdb) {
  std::vector<AtomRecord> atoms;
  for (const std::string& line : lines_of(pdb)) {
    if (line.rfind("ATOM", 0) != 0) continue;
    atoms.push_back({line.substr(13, 4), line[19], std::stoi(line.substr(22, 4)), std::stod(line.substr(30, 8)),
                     std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))});
  }
  return atoms;
}

constexpr double kPi = 3.14159265358979323846;

// A run directory with a template file.
class RunDir : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("DataSet.dat", tiny_templates()); }
  ProgramRun run(const std::vector<std::string>& words = {}) { return run_program(dir.path(), words); }
  TempDir dir;
};

// ------------------------------------------------- the two-pair fixture

// Pair 1 A-T with twist 90 and rise 3, pair 2 T-A with twist 90 and rise 2.
const std::string kTwoPairs =
    "2 0 1\n" + pair_record("A T W WC", {0, 0, 90, 0, 0, 3}) + pair_record("T A W WC", {0, 0, 90, 0, 0, 2});

// Pair 1 is moved by both steps, (x, y, z) -> (-x, -y, z - 5); pair 2 only by
// its own, (x, y, z) -> (y, -x, z - 2). In the pair frame:
//   A first:  C1' (0,5)   N1 (2,1)    N6 (3.5,1)    C2 (1,2)    C8 (2,3)
//   T first:  C1' (0,5)   N3 (2.5,1)  O4 (4,1.5)    C2 (1,2.5)  C6 (3,3)
//   A second: C1' (0,-5)  N1 (2,-1)   N6 (3.5,-1)   C2 (1,-2)   C8 (2,-3)
//   T second: C1' (0,-5)  N3 (2.5,-1) O4 (4,-1.5)   C2 (1,-2.5) C6 (3,-3)
// Residue 1 is pair 1's A, 2 pair 2's T (first strand, ascending); residue 3
// is pair 2's A and 4 pair 1's T (second strand from the last pair to the
// first), each second-strand residue with its atoms in reverse template order.
const std::string kTwoPairModel =
    "ATOM         C1'   A     1       0.000  -5.000  -5.000\n"
    "ATOM         N1    A     1      -2.000  -1.000  -5.000\n"
    "ATOM         N6    A     1      -3.500  -1.000  -5.000\n"
    "ATOM         C2    A     1      -1.000  -2.000  -5.000\n"
    "ATOM         C8    A     1      -2.000  -3.000  -5.000\n"
    "ATOM         C1'   T     2       5.000   0.000  -2.000\n"
    "ATOM         N3    T     2       1.000  -2.500  -2.000\n"
    "ATOM         O4    T     2       1.500  -4.000  -2.000\n"
    "ATOM         C2    T     2       2.500  -1.000  -2.000\n"
    "ATOM         C6    T     2       3.000  -3.000  -2.000\n"
    "ATOM         C8    A     3      -3.000  -2.000  -2.000\n"
    "ATOM         C2    A     3      -2.000  -1.000  -2.000\n"
    "ATOM         N6    A     3      -1.000  -3.500  -2.000\n"
    "ATOM         N1    A     3      -1.000  -2.000  -2.000\n"
    "ATOM         C1'   A     3      -5.000   0.000  -2.000\n"
    "ATOM         C6    T     4      -3.000   3.000  -5.000\n"
    "ATOM         C2    T     4      -1.000   2.500  -5.000\n"
    "ATOM         O4    T     4      -4.000   1.500  -5.000\n"
    "ATOM         N3    T     4      -2.500   1.000  -5.000\n"
    "ATOM         C1'   T     4       0.000   5.000  -5.000\n"
    "END\n";

// The heading, the strands AT / TA with Watson-Crick bars, and the C1' atoms
// in table order: pair 1's A and T, then pair 2's T and A.
const std::string kTwoPairReport =
    "Sequence of Generated Nucleotides:\n"
    " 5'-AT-3'\n"
    "    ||\n"
    "    ||\n"
    " 3'-TA-5'\\n\n"
    "     0.000    -5.000    -5.000   A\n"
    "     0.000     5.000    -5.000   T\n"
    "     5.000     0.000    -2.000   T\n"
    "    -5.000     0.000    -2.000   A\n";

// One pair A-T, twist 90, rise 3: (x, y, z) -> (y, -x, z - 3).
const std::string kOnePair = "1 0 1\n" + pair_record("A T W WC", {0, 0, 90, 0, 0, 3});
const std::string kOnePairModel =
    "ATOM         C1'   A     1       5.000   0.000  -3.000\n"
    "ATOM         N1    A     1       1.000  -2.000  -3.000\n"
    "ATOM         N6    A     1       1.000  -3.500  -3.000\n"
    "ATOM         C2    A     1       2.000  -1.000  -3.000\n"
    "ATOM         C8    A     1       3.000  -2.000  -3.000\n"
    "ATOM         C6    T     2      -3.000  -3.000  -3.000\n"
    "ATOM         C2    T     2      -2.500  -1.000  -3.000\n"
    "ATOM         O4    T     2      -1.500  -4.000  -3.000\n"
    "ATOM         N3    T     2      -1.000  -2.500  -3.000\n"
    "ATOM         C1'   T     2      -5.000   0.000  -3.000\n"
    "END\n";
const std::string kOnePairReport =
    "Sequence of Generated Nucleotides:\n"
    " 5'-A-3'\n"
    "    |\n"
    "    |\n"
    " 3'-T-5'\\n\n"
    "     5.000     0.000    -3.000   A\n"
    "    -5.000     0.000    -3.000   T\n";

const std::string kNoPairReport =
    "Sequence of Generated Nucleotides:\n"
    " 5'--3'\n"
    "    \n"
    "    \n"
    " 3'--5'\\n\n";

// ------------------------------------------------------ in-process tests

TEST(MoveByStep, PlainTwistAndRiseTurnsClockwiseAndLowers) {
  auto table = std::make_unique<sd::AtomTable>();
  table->x[0] = 1;
  table->natom = 1;
  sd::move_by_step(*table, sd::HelicalValues{0, 0, 36.0f, 0, 0, 3.4f});
  EXPECT_NEAR(table->x[0], 0.809017, 1e-5);
  EXPECT_NEAR(table->y[0], -0.587785, 1e-5);
  EXPECT_NEAR(table->z[0], -3.4, 1e-5);
}

// With helical tilt, roll, displacement and slip the step is the screw motion
// M^-1(R_z(-twist) M(v) - (0, 0, H)), M(v) = R_x(tilt) R_y(roll) v + (D, S, 0).
TEST(MoveByStep, IsTheScrewMotionOfAllSixValues) {
  struct V {
    double x, y, z;
  };
  auto rx = [](V v, double a) {
    return V{v.x, std::cos(a) * v.y - std::sin(a) * v.z, std::sin(a) * v.y + std::cos(a) * v.z};
  };
  auto ry = [](V v, double a) {
    return V{std::cos(a) * v.x + std::sin(a) * v.z, v.y, -std::sin(a) * v.x + std::cos(a) * v.z};
  };
  auto rz = [](V v, double a) {
    return V{std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y, v.z};
  };

  const sd::HelicalValues h{12.0, -21.0, 33.0f, 1.5f, -0.7f, 3.1f};
  const double ax = 12.0 * kPi / 180, ay = -21.0 * kPi / 180, az = 33.0 * kPi / 180;
  const std::vector<V> points = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4.5, -7.25, 2.0}, {-9.0, 3.0, -30.0}};

  auto table = std::make_unique<sd::AtomTable>();
  for (std::size_t i = 0; i < points.size(); ++i) {
    table->x[i] = static_cast<float>(points[i].x);
    table->y[i] = static_cast<float>(points[i].y);
    table->z[i] = static_cast<float>(points[i].z);
  }
  // An atom past NATOM stays where it is.
  table->x[points.size()] = 7.0f;
  table->natom = static_cast<int>(points.size());
  sd::move_by_step(*table, h);

  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    V m = rx(ry(points[i], ay), ax);
    m = {m.x + 1.5, m.y - 0.7, m.z};
    V w = rz(m, -az);
    w = {w.x - 1.5, w.y + 0.7, w.z - 3.1};
    const V e = ry(rx(w, -ax), -ay);
    EXPECT_NEAR(table->x[i], e.x, 2e-4);
    EXPECT_NEAR(table->y[i], e.y, 2e-4);
    EXPECT_NEAR(table->z[i], e.z, 2e-4);
  }
  EXPECT_EQ(table->x[points.size()], 7.0f);
  EXPECT_EQ(table->z[points.size()], 0.0f);
}

// A helix's steps applied after its last pair, each to the atoms the table
// held at its pair, leave every atom on the same bits as moving the table
// pair by pair; a count past the table's atoms moves only its atoms.
TEST(MoveByStep, StepsAppliedLaterToTheirAtomsMoveEveryAtomTheSame) {
  const std::vector<sd::HelicalValues> steps = {
      {12.0, -21.0, 33.0f, 1.5f, -0.7f, 3.1f}, {0, 0, 36.0f, 0, 0, 3.4f}, {-3.5, 8.25, 31.5f, -0.4f, 0.9f, 2.8f}};
  auto at_once = std::make_unique<sd::AtomTable>();
  auto later = std::make_unique<sd::AtomTable>();
  std::vector<int> counts;
  for (std::size_t pair = 0; pair < steps.size(); ++pair) {
    for (auto* t : {at_once.get(), later.get()}) {
      for (int k = 0; k < 3; ++k) {
        const int i = t->natom++;
        t->x[i] = 1.25f * static_cast<float>(i) - 4.0f;
        t->y[i] = 0.5f * static_cast<float>(k) + static_cast<float>(pair);
        t->z[i] = -2.0f + 0.75f * static_cast<float>(i % 4);
      }
    }
    sd::move_by_step(*at_once, steps[pair]);
    counts.push_back(later->natom);
  }
  for (std::size_t pair = 0; pair < steps.size(); ++pair) sd::move_by_step(*later, steps[pair], counts[pair]);
  for (int i = 0; i < at_once->natom; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(later->x[i], at_once->x[i]);
    EXPECT_EQ(later->y[i], at_once->y[i]);
    EXPECT_EQ(later->z[i], at_once->z[i]);
  }
  later->x[later->natom] = 7.0f;
  sd::move_by_step(*later, steps[0], later->natom + 5);
  EXPECT_EQ(later->x[later->natom], 7.0f);
  sd::move_by_step(*later, steps[0], -1);  // nothing to move
}

TEST(SequencePair, SecondBaseIsTheComplementFromATGC) {
  const struct { char first, second; } cases[] = {{'A', 'T'}, {'T', 'A'}, {'G', 'C'}, {'C', 'G'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const sd::PairLetters l = sd::sequence_pair_letters(c.first);
    EXPECT_EQ(l.b1, c.first);
    EXPECT_EQ(l.b2, c.second);
    EXPECT_EQ(l.edge1, 'W');
    EXPECT_EQ(l.edge2, 'W');
    EXPECT_NE(l.orient, 'T');
  }
  const sd::PairParameters p = sd::sequence_pair_parameters();
  EXPECT_FLOAT_EQ(p.buckle, 0.001f);
  EXPECT_FLOAT_EQ(p.opening, 0.001f);
  EXPECT_FLOAT_EQ(p.propeller, -10.0f);
  EXPECT_FLOAT_EQ(p.stagger, 0.001f);
  EXPECT_FLOAT_EQ(p.shear, 0.001f);
  EXPECT_FLOAT_EQ(p.stretch, 2.8f);
}

sd::BaseAtoms base_atoms(const std::vector<std::string>& names, float x0) {
  sd::BaseAtoms b;
  for (std::size_t j = 0; j < names.size(); ++j) {
    b.x[j] = x0 + static_cast<float>(j);
    b.y[j] = -static_cast<float>(j);
    b.z[j] = 0.5f;
    b.names[j] = sd::FixedText<3>::of(names[j]);
  }
  b.count = static_cast<int>(names.size());
  return b;
}

TEST(AppendPair, FillsTheTableInBuildingOrder) {
  auto table = std::make_unique<sd::AtomTable>();
  sd::append_pair(*table, 1, 'G', base_atoms({"C1'", "N9"}, 10), 'C', base_atoms({"C1'", "N1", "O2"}, 20));
  sd::append_pair(*table, 2, 'A', base_atoms({"N1"}, 30), 'U', base_atoms({"C5"}, 40));
  ASSERT_EQ(table->natom, 7);
  const struct {
    int raw;
    const char* atom;
    const char* residue;
    float x;
  } expected[] = {{1, "C1' ", "   G", 10}, {1, "N9  ", "   G", 11}, {2, "C1' ", "   C", 20}, {2, "N1  ", "   C", 21},
                  {2, "O2  ", "   C", 22}, {3, "N1  ", "   A", 30}, {4, "C5  ", "   U", 40}};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table->raw_residue[i], expected[i].raw);
    EXPECT_EQ(table->atom_name[i].view(), expected[i].atom);
    EXPECT_EQ(table->residue_name[i].view(), expected[i].residue);
    EXPECT_EQ(table->x[i], expected[i].x);
  }
  EXPECT_EQ(table->y[4], -2.0f);
  EXPECT_EQ(table->z[6], 0.5f);
}

// The table holds 10000 atoms: a pair that fills it exactly is taken, the next
// atom is refused with a stop naming the pair, and the table is left as it was.
TEST(AppendPair, RefusesAPairThatWouldOverflowTheTable) {
  auto table = std::make_unique<sd::AtomTable>();
  table->natom = sd::kMaxAtoms - 5;
  sd::append_pair(*table, 6, 'A', base_atoms({"C1'", "N9"}, 0), 'T', base_atoms({"C1'", "N1", "C2"}, 0));
  EXPECT_EQ(table->natom, 10000);
  EXPECT_EQ(table->raw_residue[9999], 12);
  try {
    sd::append_pair(*table, 7, 'A', base_atoms({"C1'"}, 0), 'T', base_atoms({}, 0));
    FAIL() << "no stop";
  } catch (const sd::Stop& stop) {
    EXPECT_EQ(stop.status(), 1);
    EXPECT_EQ(stop.error(), "1\n");
    EXPECT_NE(stop.console().find("7"), std::string::npos) << stop.console();
    EXPECT_NE(stop.console().find("10000"), std::string::npos) << stop.console();
    EXPECT_EQ(stop.console()[0], ' ');
  }
  EXPECT_EQ(table->natom, 10000);
}

// Each atom its own first-strand residue; its three coordinates as written,
// and whether it counts as an atom lost to the columns.
TEST(CoordinateFile, CoordinatesThatDoNotFitAreAsterisksAndCountedPerAtom) {
  const struct {
    float x, y, z;
    std::string fields;  // columns 31-54
    bool lost;
  } cases[] = {
      {0.5f, -1.25f, -0.0004f, "   0.500  -1.250   0.000", false},
      {-999.999f, 9999.999f, 0.0f, "-999.9999999.999   0.000", false},  // both just fit
      {10000.0f, 1.0f, 2.0f, "********   1.000   2.000", true},
      {1.0f, -1000.0f, 2.0f, "   1.000********   2.000", true},
      {1.0f, 2.0f, -999.9996f, "   1.000   2.000********", true},    // rounds to -1000.000
      {-5000.0f, 20000.0f, 3.0f, "****************   3.000", true},  // two fields, one atom
  };
  auto table = std::make_unique<sd::AtomTable>();
  int lost = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    table->x[i] = cases[i].x;
    table->y[i] = cases[i].y;
    table->z[i] = cases[i].z;
    table->raw_residue[i] = 2 * static_cast<int>(i) + 1;
    table->atom_name[i] = sd::FixedText<4>::of("C1' ");
    table->residue_name[i] = sd::FixedText<4>::of("   G");
    lost += cases[i].lost ? 1 : 0;
  }
  table->natom = static_cast<int>(std::size(cases));

  TempDir dir;
  int reported = 0;
  {
    sd::Units units(dir.path());
    reported = sd::write_coordinate_file(units, "out.pdb", *table);
  }
  EXPECT_EQ(reported, lost);
  const std::vector<std::string> lines = lines_of(dir.read("out.pdb"));
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    char head[40];
    std::snprintf(head, sizeof head, "ATOM         C1'   G  %4zu    ", i + 1);
    EXPECT_EQ(lines[i], head + cases[i].fields);
  }
  EXPECT_EQ(lines.back(), "END");
}

// ------------------------------------------------------- end-to-end tests

// The whole two-pair run: console, model and report, byte for byte.
TEST_F(RunDir, TwoPairModelAndReportByteForByte) {
  dir.write("parameter.loc", kTwoPairs);
  const ProgramRun r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, banner_text() + announcement("allatoms.pdb"));
  EXPECT_EQ(dir.read("allatoms.pdb"), kTwoPairModel);
  EXPECT_EQ(dir.read("double.hlx"), kTwoPairReport);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"DataSet.dat", "allatoms.pdb", "double.hlx", "parameter.loc"}));
}

// A helix whose steps are all alike, built from the standard templates.
// Pair k lies one step transform T away from pair k + 1, so every atom of pair
// k is T applied to the same atom of pair k + 1. With no tilt, roll, shift or
// slide T is (x, y, z) -> R_z(-36) (x, y, z) - (0, 0, 3.4) about the z axis.
TEST(Helix, AlikeStepsStackByOneScrewAboutTheZAxis) {
  TempDir dir;
  dir.write("DataSet.dat", simple_templates());
  const int n = 6;
  std::string params = std::to_string(n) + " 0 1\n";
  for (int i = 0; i < n; ++i) params += pair_record("A T W WC", {0, 0, 36, 0, 0, 3.4}, {0, 0, -10, 0, 0, 2.9});
  dir.write("parameter.loc", params);
  const ProgramRun r = run_program(dir.path(), {});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<AtomRecord> atoms = atom_records(dir.read("allatoms.pdb"));

  // Residues 1..n are the pairs' adenines in pair order, n+1..2n the
  // thymines from the last pair to the first; no gap, nothing else.
  std::vector<std::vector<AtomRecord>> residue(2 * n + 1);
  int last = 0;
  for (const AtomRecord& a : atoms) {
    ASSERT_TRUE(a.residue == last || a.residue == last + 1) << a.residue << " after " << last;
    last = a.residue;
    ASSERT_LE(a.residue, 2 * n);
    EXPECT_EQ(a.letter, a.residue <= n ? 'A' : 'T');
    residue[static_cast<std::size_t>(a.residue)].push_back(a);
  }
  ASSERT_EQ(last, 2 * n);
  const std::size_t per_a = residue[1].size(), per_t = residue[2 * n].size();
  EXPECT_EQ(atoms.size(), static_cast<std::size_t>(n) * (per_a + per_t));
  // The second strand's residues list their atoms in reverse template order:
  // the template's first atom (C1') closes each thymine.
  EXPECT_EQ(residue[1].front().name, "C1' ");
  EXPECT_EQ(residue[2 * n].back().name, "C1' ");
  EXPECT_NE(residue[2 * n].front().name, "C1' ");

  auto pair_atoms = [&](int k) {
    std::vector<AtomRecord> all = residue[static_cast<std::size_t>(k)];
    const auto& t = residue[static_cast<std::size_t>(2 * n + 1 - k)];
    all.insert(all.end(), t.begin(), t.end());
    return all;
  };
  const double c = std::cos(36 * kPi / 180), s = std::sin(36 * kPi / 180);
  for (int k = 1; k < n; ++k) {
    const auto lower = pair_atoms(k), upper = pair_atoms(k + 1);
    ASSERT_EQ(lower.size(), upper.size());
    for (std::size_t j = 0; j < lower.size(); ++j) {
      SCOPED_TRACE("pair " + std::to_string(k) + " atom " + std::to_string(j));
      const AtomRecord& u = upper[j];
      EXPECT_EQ(lower[j].name, u.name);
      EXPECT_NEAR(lower[j].x, c * u.x + s * u.y, 0.002);
      EXPECT_NEAR(lower[j].y, -s * u.x + c * u.y, 0.002);
      EXPECT_NEAR(lower[j].z, u.z - 3.4, 0.002);
    }
  }
  // The last pair is one step from its pair frame, where the two C1' atoms
  // lie at (0, +d/2, 0) and (0, -d/2, 0): it is turned by -36 degrees and
  // lowered by 3.4.
  const AtomRecord& c1a = residue[static_cast<std::size_t>(n)].front();
  const AtomRecord& c1t = residue[static_cast<std::size_t>(n + 1)].back();
  EXPECT_NEAR(c1a.z, -3.4, 0.002);
  EXPECT_NEAR(c1t.z, -3.4, 0.002);
  EXPECT_NEAR(std::atan2(c1a.x, c1a.y) * 180 / kPi, 36.0, 0.05);
  EXPECT_NEAR(c1t.x, -c1a.x, 0.002);
  EXPECT_NEAR(c1t.y, -c1a.y, 0.002);
}

// With tilt, roll, shift and slide as well, the axis is no longer z, but
// successive pairs still differ by one and the same rigid motion: the distance
// from any atom of pair k to any atom of pair k + 1 does not depend on k.
TEST(Helix, AlikeStepsStackByOneRigidMotionWhateverTheAxis) {
  TempDir dir;
  dir.write("DataSet.dat", simple_templates());
  const int n = 5;
  std::string params = std::to_string(n) + " 0 1\n";
  for (int i = 0; i < n; ++i)
    params += pair_record("G C W WC", {3, 8, 32, 0.5, -1.5, 3.3}, {4, -3, -12, 0.2, 0.3, 2.9});
  dir.write("parameter.loc", params);
  const ProgramRun r = run_program(dir.path(), {});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<AtomRecord> atoms = atom_records(dir.read("allatoms.pdb"));
  std::vector<std::vector<AtomRecord>> residue(2 * n + 1);
  for (const AtomRecord& a : atoms) residue[static_cast<std::size_t>(a.residue)].push_back(a);
  auto pair_atoms = [&](int k) {
    std::vector<AtomRecord> all = residue[static_cast<std::size_t>(k)];
    const auto& t = residue[static_cast<std::size_t>(2 * n + 1 - k)];
    all.insert(all.end(), t.begin(), t.end());
    return all;
  };
  auto distance = [](const AtomRecord& a, const AtomRecord& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  };
  const auto p1 = pair_atoms(1), p2 = pair_atoms(2);
  ASSERT_FALSE(p1.empty());
  for (int k = 2; k < n; ++k) {
    const auto lower = pair_atoms(k), upper = pair_atoms(k + 1);
    ASSERT_EQ(lower.size(), p1.size());
    for (std::size_t a = 0; a < p1.size(); ++a)
      for (std::size_t b = 0; b < p1.size(); ++b)
        ASSERT_NEAR(distance(lower[a], upper[b]), distance(p1[a], p2[b]), 0.005)
            << "pair " << k << " atoms " << a << ", " << b;
  }
  // ... and the motion is not a plain rise along z.
  EXPECT_GT(std::abs(p1[0].x - p2[0].x) + std::abs(p1[0].y - p2[0].y), 1.0);
}

// N = 0 (and a negative N) builds nothing: the report holds its five fixed
// records and the coordinate file the single record END.
TEST(Helix, NoPairsGiveOnlyTheFixedRecords) {
  const struct {
    const char* what;
    std::string params;
  } cases[] = {
      {"direct mode, N = 0", "0 0 1\n"},
      {"direct mode, N = -2", "-2 0 1\n"},
      {"sequence mode, N = 0", "0 1 1\n" + step_table()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("DataSet.dat", tiny_templates());
    dir.write("parameter.loc", c.params);
    const ProgramRun r = run_program(dir.path(), {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("double.hlx"), kNoPairReport);
    EXPECT_EQ(dir.read("allatoms.pdb"), "END\n");
  }
}

// Sequence mode: the symbol groups hold only bars, the second strand the
// complements, and every group wraps at 80 columns without splitting an item.
// The sequence is ACGT repeated.
TEST(Report, SequenceModeGroupsWrapAt80ColumnsWithoutSplittingItems) {
  const std::string pattern = "ACGT";
  auto letters = [&](int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += pattern[static_cast<std::size_t>(i % 4)];
    return s;
  };
  auto complements = [&](int from, int to) {
    std::string s = letters(from, to);
    for (char& ch : s) ch = ch == 'A' ? 'T' : ch == 'T' ? 'A' : ch == 'G' ? 'C' : 'G';
    return s;
  };
  auto bars = [](int count) { return std::string(static_cast<std::size_t>(count), '|'); };
  const std::string bs = "\\n";
  const struct {
    int n;
    std::vector<std::string> groups;  // records of groups 2 to 5
  } cases[] = {
      // everything on one record each
      {4, {" 5'-ACGT-3'", "    ||||", "    ||||", " 3'-TGCA-5'" + bs}},
      // group 2 exactly 80 columns; group 5 is 80 without its backslash-n
      {73,
       {" 5'-" + letters(0, 73) + "-3'", "    " + bars(73), "    " + bars(73), " 3'-" + complements(0, 73) + "-5'",
        " " + bs}},
      // "-3" fills column 80, the apostrophe starts the next record
      {74,
       {" 5'-" + letters(0, 74) + "-3", " '", "    " + bars(74), "    " + bars(74), " 3'-" + complements(0, 74) + "-5",
        " '" + bs}},
      // one column left after the letters: "-3" and "-5" move whole
      {75,
       {" 5'-" + letters(0, 75), " -3'", "    " + bars(75), "    " + bars(75), " 3'-" + complements(0, 75),
        " -5'" + bs}},
      // letters and bars fill exactly 80 columns
      {76,
       {" 5'-" + letters(0, 76), " -3'", "    " + bars(76), "    " + bars(76), " 3'-" + complements(0, 76),
        " -5'" + bs}},
      // the letters and the symbols themselves wrap
      {77,
       {" 5'-" + letters(0, 76), " " + letters(76, 77) + "-3'", "    " + bars(76), " " + bars(1), "    " + bars(76),
        " " + bars(1), " 3'-" + complements(0, 76), " " + complements(76, 77) + "-5'" + bs}},
      {80,
       {" 5'-" + letters(0, 76), " " + letters(76, 80) + "-3'", "    " + bars(76), " " + bars(4), "    " + bars(76),
        " " + bars(4), " 3'-" + complements(0, 76), " " + complements(76, 80) + "-5'" + bs}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.n));
    TempDir dir;
    dir.write("DataSet.dat", simple_templates());
    dir.write("parameter.loc", std::to_string(c.n) + " 1 1\n" + step_table());
    std::string sequence;  // records of at most 40 letters
    for (int i = 0; i <= c.n; i += 40) sequence += letters(i, std::min(i + 40, c.n + 1)) + "\n";
    dir.write("sequence.ply", sequence);
    const ProgramRun r = run_program(dir.path(), {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> lines = lines_of(dir.read("double.hlx"));
    ASSERT_EQ(lines.size(), 1 + c.groups.size() + 2 * static_cast<std::size_t>(c.n));
    EXPECT_EQ(lines[0], "Sequence of Generated Nucleotides:");
    for (std::size_t g = 0; g < c.groups.size(); ++g) EXPECT_EQ(lines[1 + g], c.groups[g]) << "record " << g + 2;
    // Two C1' atoms per pair, first base then second base.
    const std::string first = letters(0, c.n), second = complements(0, c.n);
    for (int i = 0; i < c.n; ++i) {
      const std::string& a = lines[1 + c.groups.size() + 2 * static_cast<std::size_t>(i)];
      const std::string& b = lines[2 + c.groups.size() + 2 * static_cast<std::size_t>(i)];
      ASSERT_EQ(a.size(), 34u);
      ASSERT_EQ(b.size(), 34u);
      EXPECT_EQ(a[33], first[static_cast<std::size_t>(i)]) << "pair " << i + 1;
      EXPECT_EQ(b[33], second[static_cast<std::size_t>(i)]) << "pair " << i + 1;
    }
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u);
  }
}

// Direct mode: each pair's letters and edge symbols as its label gives them;
// an edge letter without a symbol shows as a blank.
TEST(Report, DirectModeSymbolsFollowTheEdgeLetters) {
  TempDir dir;
  dir.write("DataSet.dat", simple_templates());
  const std::vector<double> step = {0, 0, 36, 0, 0, 3.4}, pair = {0, 0, -10, 0, 0, 2.9};
  dir.write("parameter.loc", "6 0 1\n" + pair_record("A T W HC", step, pair) + pair_record("G C H SC", step, pair) +
                                 pair_record("C G S WC", step, pair) + pair_record("T A X WC", step, pair) +
                                 pair_record("U A W XC", step, pair) + pair_record("G C h sC", step, pair));
  const ProgramRun r = run_program(dir.path(), {});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = lines_of(dir.read("double.hlx"));
  ASSERT_EQ(lines.size(), 5u + 12u);
  EXPECT_EQ(lines[0], "Sequence of Generated Nucleotides:");
  EXPECT_EQ(lines[1], " 5'-AGCTUG-3'");
  EXPECT_EQ(lines[2], "    |*- |*");
  EXPECT_EQ(lines[3], "    *-|| -");
  EXPECT_EQ(lines[4], " 3'-TCGAAC-5'\\n");
  const std::string c1_letters = "ATGCCGTAUAGC";
  for (std::size_t i = 0; i < c1_letters.size(); ++i) {
    ASSERT_EQ(lines[5 + i].size(), 34u);
    EXPECT_EQ(lines[5 + i].substr(30, 3), "   ");
    EXPECT_EQ(lines[5 + i][33], c1_letters[i]) << "C1' record " << i + 1;
  }
}

// Only atoms named exactly C1' are listed: a thymine template naming its sugar
// atom C1* leaves the thymines out (reference atoms C8 and C6, option 0).
TEST(Report, OnlyTheExactNameC1PrimeIsListed) {
  TempDir dir;
  dir.write("DataSet.dat", tiny_templates("C1*"));
  std::string params = kTwoPairs;
  params[4] = '0';  // "2 0 0": the reference-atom option 0
  ASSERT_EQ(params.substr(0, 6), "2 0 0\n");
  dir.write("parameter.loc", params);
  const ProgramRun r = run_program(dir.path(), {});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = lines_of(dir.read("double.hlx"));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], " 5'-AT-3'");
  EXPECT_EQ(lines[4], " 3'-TA-5'\\n");
  EXPECT_EQ(lines[5][33], 'A');
  EXPECT_EQ(lines[6][33], 'A');
  // The C1* atoms are still in the model.
  int starred = 0;
  for (const AtomRecord& a : atom_records(dir.read("allatoms.pdb"))) starred += a.name == "C1* " ? 1 : 0;
  EXPECT_EQ(starred, 2);
}

// A run that stops before the outputs are written leaves existing files as
// they were; a double.hlx that did not exist is left empty, and no coordinate
// file is made.
TEST(RunOrder, EarlyStopLeavesExistingOutputsAlone) {
  const struct {
    const char* what;
    bool templates;
    std::string params;
    std::string last_console;
  } cases[] = {
      {"negative twist in pair 2", true,
       "2 0 1\n" + pair_record("A T W WC", {0, 0, 90, 0, 0, 3}) + pair_record("T A W WC", {0, 0, -36, 0, 0, 3}),
       " This program does not work for negative twist\n"},
      {"no template file", false, kOnePair,
       " Please copy DataSet.dat file at /usr/local/bin before runing the program\n"},
  };
  for (const auto& c : cases) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (existing ? ", with old outputs" : ", no old outputs"));
      TempDir dir;
      if (c.templates) dir.write("DataSet.dat", tiny_templates());
      dir.write("parameter.loc", c.params);
      if (existing) {
        dir.write("double.hlx", kTwoPairReport + "an older report\n");
        dir.write("allatoms.pdb", kTwoPairModel);
      }
      const ProgramRun r = run_program(dir.path(), {});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "1\n");
      EXPECT_EQ(r.out, banner_text() + announcement("allatoms.pdb") + c.last_console);
      if (existing) {
        EXPECT_EQ(dir.read("double.hlx"), kTwoPairReport + "an older report\n");
        EXPECT_EQ(dir.read("allatoms.pdb"), kTwoPairModel);
      } else {
        ASSERT_TRUE(dir.exists("double.hlx"));
        EXPECT_EQ(dir.read("double.hlx"), "");
        EXPECT_FALSE(dir.exists("allatoms.pdb"));
      }
    }
  }
}

// Sequence mode stops in its place: the sixteen step lines, the first pair's
// step line, then the missing template file.
TEST(RunOrder, SequenceModeStopsAtTheFirstPairBuild) {
  TempDir dir;
  dir.write("parameter.loc", "3 1 1\n" + step_table());
  dir.write("sequence.ply", "GATC\n");
  const ProgramRun r = run_program(dir.path(), {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "1\n");
  std::string steps;
  for (char a : std::string("AGCT"))
    for (char b : std::string("AGCT"))
      steps += std::string{a, ' ', b} + "      0.00    0.00   36.00    0.00    0.00    3.40\n";
  EXPECT_EQ(r.out, banner_text() + announcement("allatoms.pdb") + steps +
                       "G A      0.00    0.00   36.00    0.00    0.00    3.40\n"
                       " Please copy DataSet.dat file at /usr/local/bin before runing the program\n");
  EXPECT_EQ(dir.read("double.hlx"), "");
  EXPECT_FALSE(dir.exists("allatoms.pdb"));
}

// Existing, longer output files hold only the new content after a run.
TEST_F(RunDir, LongerOldOutputsAreCutToTheNewContent) {
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += "ATOM         OLD   X  9999    9999.999-999.999 123.456\n";
  dir.write("double.hlx", long_text);
  dir.write("allatoms.pdb", long_text);
  dir.write("parameter.loc", kTwoPairs);
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(dir.read("allatoms.pdb"), kTwoPairModel);
  EXPECT_EQ(dir.read("double.hlx"), kTwoPairReport);
}

TEST_F(RunDir, ASecondRunLeavesOnlyTheSecondModel) {
  dir.write("parameter.loc", kTwoPairs);
  ASSERT_EQ(run({"-inp", "parameter.loc", "-out", "model.pdb"}).status, 0);
  ASSERT_EQ(dir.read("model.pdb"), kTwoPairModel);
  dir.write("parameter.loc", kOnePair);
  ASSERT_EQ(run({"-inp", "parameter.loc", "-out", "model.pdb"}).status, 0);
  EXPECT_EQ(dir.read("model.pdb"), kOnePairModel);
  EXPECT_EQ(dir.read("double.hlx"), kOnePairReport);
}

// An output option names the coordinate file; allatoms.pdb is not made. The
// two-word forms read their parameters from fort.2.
TEST(OutputName, TheNamedFileReceivesTheModel) {
  const struct {
    std::vector<std::string> words;
    const char* parameter_file;
  } cases[] = {
      {{"-out", "model.pdb"}, "fort.2"},
      {{"-pdb", "model.pdb"}, "fort.2"},
      {{"-output", "model.pdb"}, "fort.2"},
      {{"-inp", "parameter.loc", "-out", "model.pdb"}, "parameter.loc"},
      {{"-pdb", "model.pdb", "-par", "parameter.loc"}, "parameter.loc"},
      {{"-inp", "parameter.loc", "-pdb", "sub/model.pdb"}, "parameter.loc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    TempDir dir;
    dir.write("DataSet.dat", tiny_templates());
    dir.write(c.parameter_file, kTwoPairs);
    const std::string& name = c.words[0] == "-inp" ? c.words[3] : c.words[1];
    if (name.find('/') != std::string::npos) std::filesystem::create_directory(dir / "sub");
    const ProgramRun r = run_program(dir.path(), c.words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, banner_text() + announcement(name));
    ASSERT_TRUE(dir.exists(name));
    EXPECT_EQ(dir.read(name), kTwoPairModel);
    EXPECT_EQ(dir.read("double.hlx"), kTwoPairReport);
    EXPECT_FALSE(dir.exists("allatoms.pdb"));
  }
}

// The atom table holds 10000 atoms. With 40 atoms per base, 125 pairs fill it
// exactly; with 126 pairs the run stops at pair 126, naming it, before any
// output is written.
TEST(AtomLimit, PairThatWouldExceedTenThousandAtomsStopsTheRun) {
  auto params = [](int n) {
    std::string s = std::to_string(n) + " 0 1\n";
    for (int i = 0; i < n; ++i) s += pair_record("A T W WC", {0, 0, 36, 0, 0, 3.4});
    return s;
  };
  {
    SCOPED_TRACE("125 pairs");
    TempDir dir;
    dir.write("DataSet.dat", forty_atom_templates());
    dir.write("parameter.loc", params(125));
    const ProgramRun r = run_program(dir.path(), {});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<AtomRecord> atoms = atom_records(dir.read("allatoms.pdb"));
    EXPECT_EQ(atoms.size(), 10000u);
    EXPECT_EQ(atoms.back().residue, 250);
    // Groups 2 to 5 take two records each at 125 pairs.
    EXPECT_EQ(lines_of(dir.read("double.hlx")).size(), 1u + 8u + 250u);
  }
  {
    SCOPED_TRACE("126 pairs");
    TempDir dir;
    dir.write("DataSet.dat", forty_atom_templates());
    dir.write("parameter.loc", params(126));
    const ProgramRun r = run_program(dir.path(), {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "1\n");
    const std::string head = banner_text() + announcement("allatoms.pdb");
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    const std::string message = r.out.substr(head.size());
    EXPECT_EQ(message[0], ' ');
    EXPECT_TRUE(std::regex_search(message, std::regex("\\b126\\b"))) << message;
    EXPECT_TRUE(std::regex_search(message, std::regex("\\b10000\\b"))) << message;
    EXPECT_FALSE(std::regex_search(message, std::regex("\\b125\\b"))) << message;
    EXPECT_EQ(dir.read("double.hlx"), "");
    EXPECT_FALSE(dir.exists("allatoms.pdb"));
  }
}

// A coordinate that does not fit F8.3: the model is still written, with eight
// asterisks in the field and the columns kept, then one line on standard error
// with the number of atoms lost, and exit status 1. Pair 1 lies two rises
// below the pair frame: 2 x 500 gives z = -1000.000 (nine columns), while
// 2 x 499.99 gives -999.980, which fits.
TEST_F(RunDir, CoordinatesBeyondTheColumnsAreWrittenAsAsterisksAndReported) {
  const struct {
    double rise;
    int lost;
  } cases[] = {{500.0, 10}, {499.99, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("rise " + std::to_string(c.rise));
    dir.write("parameter.loc", "2 0 1\n" + pair_record("A T W WC", {0, 0, 90, 0, 0, c.rise}) +
                                   pair_record("T A W WC", {0, 0, 90, 0, 0, c.rise}));
    const ProgramRun r = run();
    EXPECT_EQ(r.out, banner_text() + announcement("allatoms.pdb"));
    const std::vector<std::string> lines = lines_of(dir.read("allatoms.pdb"));
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[20], "END");
    int starred = 0;
    for (std::size_t i = 0; i < 20; ++i) {
      SCOPED_TRACE(lines[i]);
      ASSERT_EQ(lines[i].size(), 54u);
      const int residue = std::stoi(lines[i].substr(22, 4));
      const bool pair_one = residue == 1 || residue == 4;
      const std::string z = lines[i].substr(46, 8);
      if (c.lost > 0 && pair_one) {
        EXPECT_EQ(z, "********");
        ++starred;
      } else {
        EXPECT_NE(z.find('.'), std::string::npos);
      }
      EXPECT_EQ(lines[i][34], '.');  // x and y still written as numbers
      EXPECT_EQ(lines[i][42], '.');
    }
    EXPECT_EQ(starred, c.lost);
    EXPECT_EQ(lines_of(dir.read("double.hlx")).size(), 9u);
    if (c.lost == 0) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 1);
      ASSERT_FALSE(r.err.empty());
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // exactly one line
      EXPECT_NE(r.err, "1\n");
      EXPECT_TRUE(std::regex_search(r.err, std::regex("\\b10\\b"))) << r.err;
    }
  }
}

// An output file that cannot be opened: "cannot open or write file, unit N,
// file F" and exit status 2. The coordinate file (unit 7) fails after the
// report is complete; the report (unit 11) fails at its opening, before the
// parameter file's header is read, so sequence mode prints no step line.
TEST(OutputFailure, AnOutputThatCannotBeOpenedEndsTheRunWithStatus2) {
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::string params;
    const char* directory;  // made before the run
    std::string err;
    std::string announced;
    bool report_written;
  } cases[] = {
      {"coordinate file in a missing directory", {"-inp", "parameter.loc", "-out", "nodir/model.pdb"}, kTwoPairs,
       nullptr, "cannot open or write file, unit 7, file nodir/model.pdb\n", "nodir/model.pdb", true},
      {"coordinate file is a directory", {"-out", "model.pdb", "-inp", "parameter.loc"}, kTwoPairs, "model.pdb",
       "cannot open or write file, unit 7, file model.pdb\n", "model.pdb", true},
      {"default coordinate file is a directory", {}, kTwoPairs, "allatoms.pdb",
       "cannot open or write file, unit 7, file allatoms.pdb\n", "allatoms.pdb", true},
      {"report is a directory, direct mode", {}, kTwoPairs, "double.hlx",
       "cannot open or write file, unit 11, file double.hlx\n", "allatoms.pdb", false},
      {"report is a directory, sequence mode", {}, "2 1 1\n" + step_table(), "double.hlx",
       "cannot open or write file, unit 11, file double.hlx\n", "allatoms.pdb", false},
      // A file is on one unit at a time: the coordinate file may not be the
      // report or the parameter file, which stay as they are.
      {"coordinate file is the report", {"-inp", "parameter.loc", "-out", "double.hlx"}, kTwoPairs, nullptr,
       "cannot open or write file, unit 7, file double.hlx\n", "double.hlx", true},
      {"coordinate file is the parameter file", {"-out", "parameter.loc", "-inp", "parameter.loc"}, kTwoPairs,
       nullptr, "cannot open or write file, unit 7, file parameter.loc\n", "parameter.loc", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("DataSet.dat", tiny_templates());
    dir.write("parameter.loc", c.params);
    if (c.directory) std::filesystem::create_directory(dir / c.directory);
    const ProgramRun r = run_program(dir.path(), c.words);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, banner_text() + announcement(c.announced));
    if (c.report_written) {
      EXPECT_EQ(dir.read("double.hlx"), kTwoPairReport);
    }
    if (std::string(c.directory ? c.directory : "") != "allatoms.pdb") {
      EXPECT_FALSE(dir.exists("allatoms.pdb"));
    }
    EXPECT_FALSE(dir.exists("sequence.ply"));
    EXPECT_EQ(dir.read("parameter.loc"), c.params);
  }
}

// Outputs that are not regular files (a device, a link to one) take what is
// written without being cut, and the run ends normally.
TEST(OutputFailure, OutputsToADeviceAreWrittenNormally) {
  {
    TempDir dir;
    dir.write("DataSet.dat", tiny_templates());
    dir.write("parameter.loc", kTwoPairs);
    const ProgramRun r = run_program(dir.path(), {"-inp", "parameter.loc", "-out", "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("double.hlx"), kTwoPairReport);
  }
  {
    TempDir dir;
    dir.write("DataSet.dat", tiny_templates());
    dir.write("parameter.loc", kTwoPairs);
    std::filesystem::create_symlink("/dev/null", dir / "double.hlx");
    const ProgramRun r = run_program(dir.path(), {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("allatoms.pdb"), kTwoPairModel);
  }
}

}  // namespace
