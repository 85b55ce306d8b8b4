// The base-pair builder: the base-plane normal and its failure path, the
// assembly of one pair from two templates and six pair parameters, and the
// pair reference frame it is returned in.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "basepair/base_pair.hpp"
#include "geometry/planeb.hpp"
#include "support/run_program.hpp"
#include "textio/stop.hpp"
#include "textio/units.hpp"

using namespace strandor;
using strandor::testing::TempDir;

namespace {

// ---------------------------------------------------------------------------
// Template fixtures in the data file's layout.

using Atom = strandor::testing::TemplateAtom;

std::string block(const std::string& residue, char edge, const std::vector<Atom>& atoms,
                  std::optional<int> count = std::nullopt) {
  return strandor::testing::template_block(residue, edge, atoms, count);
}

// Template text `all` with the block of one residue and edge replaced by
// `replacement`.
std::string replace_block(const std::string& all, const std::string& residue, char edge,
                          const std::string& replacement) {
  const std::string head = "COMPND  " + residue + " " + std::string(1, edge);
  const std::size_t start = all.find(head);
  EXPECT_NE(start, std::string::npos) << head;
  std::size_t end = all.find("\nCOMPND", start + 1);
  end = end == std::string::npos ? all.size() : end + 1;
  return all.substr(0, start) + replacement + all.substr(end);
}

// The block of one residue and edge in template text `all`.
std::string block_of(const std::string& all, const std::string& residue, char edge) {
  const std::size_t start = all.find("COMPND  " + residue + " " + std::string(1, edge));
  std::size_t end = all.find("\nCOMPND", start + 1);
  end = end == std::string::npos ? all.size() : end + 1;
  return all.substr(start, end - start);
}

// The standard test templates with one block replaced.
std::string simple_with(const std::string& residue, char edge, const std::string& replacement) {
  return replace_block(strandor::testing::simple_templates(), residue, edge, replacement);
}

// ---------------------------------------------------------------------------
// Building pairs in-process.

struct Pair {
  BaseAtoms first, second;
};

class Bench {
 public:
  explicit Bench(const std::string& templates) { dir_.write("DataSet.dat", templates); }
  void templates(const std::string& t) { dir_.write("DataSet.dat", t); }

  Pair build(const char* letters, PairParameters& p, int nyopt = 1, int pair_number = 1) {
    Pair pair;
    builder_.genbp(letters_of(letters), p, pair.first, pair.second, nyopt, pair_number);
    return pair;
  }
  Pair build(const char* letters, const PairParameters& p, int nyopt = 1, int pair_number = 1) {
    PairParameters copy = p;
    return build(letters, copy, nyopt, pair_number);
  }
  // The stop a build ends with (and the files it leaves, written out).
  std::optional<Stop> stop_of(const char* letters, PairParameters p, int nyopt = 1, int pair_number = 1) {
    try {
      build(letters, p, nyopt, pair_number);
    } catch (const Stop& s) {
      units_.close_all_quietly();
      return s;
    }
    return std::nullopt;
  }

  // Five letters: B1, B2, EDGE1, EDGE2, ORIENT.
  static PairLetters letters_of(const char* l) { return {l[0], l[1], l[2], l[3], l[4]}; }

  const TempDir& dir() const { return dir_; }
  Units& units() { return units_; }
  PairBuilder& builder() { return builder_; }

 private:
  TempDir dir_;
  Units units_{dir_.path()};
  PairBuilder builder_{units_, "DataSet.dat"};
};

const PairParameters kSequencePair{0.001f, 0.001f, -10.0f, 0.001f, 0.001f, 2.8f};
const PairParameters kSomePair{6.0f, -4.0f, -12.0f, 0.2f, 0.3f, 2.85f};

struct Point {
  float x, y, z;
};

// The last atom of that name.
Point atom(const BaseAtoms& b, const std::string& name) {
  for (int i = b.count - 1; i >= 0; --i)
    if (b.names[static_cast<std::size_t>(i)].trimmed() == name) {
      const auto a = static_cast<std::size_t>(i);
      return {b.x[a], b.y[a], b.z[a]};
    }
  ADD_FAILURE() << "no atom " << name;
  return {NAN, NAN, NAN};
}

void expect_near(const Point& p, double x, double y, double z, double tol, const std::string& what) {
  EXPECT_NEAR(p.x, x, tol) << what;
  EXPECT_NEAR(p.y, y, tol) << what;
  EXPECT_NEAR(p.z, z, tol) << what;
}

void expect_same(const BaseAtoms& a, const BaseAtoms& b) {
  ASSERT_EQ(a.count, b.count);
  for (std::size_t i = 0; i < static_cast<std::size_t>(a.count); ++i) {
    EXPECT_EQ(a.names[i], b.names[i]);
    EXPECT_EQ(a.x[i], b.x[i]) << i;
    EXPECT_EQ(a.y[i], b.y[i]) << i;
    EXPECT_EQ(a.z[i], b.z[i]) << i;
  }
}

// b is a turned by half a turn about y: x and z change sign.
void expect_half_turned(const BaseAtoms& a, const BaseAtoms& b) {
  ASSERT_EQ(a.count, b.count);
  for (std::size_t i = 0; i < static_cast<std::size_t>(a.count); ++i) {
    EXPECT_NEAR(b.x[i], -a.x[i], 1e-5) << i;
    EXPECT_NEAR(b.y[i], a.y[i], 1e-5) << i;
    EXPECT_NEAR(b.z[i], -a.z[i], 1e-5) << i;
  }
}

bool names_number(const std::string& text, int n) {
  return std::regex_search(text, std::regex("(^|[^0-9])" + std::to_string(n) + "([^0-9]|$)"));
}

// A refusal: one free-form console record (it starts with a blank).
void expect_one_record(const std::string& text) {
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], ' ') << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_EQ(text.back(), '\n') << text;
}

// ---------------------------------------------------------------------------
// The base-plane normal.

TEST(Planeb, NormalOfTheSelectedAtoms) {
  struct Case {
    const char* what;
    std::vector<Point> points;
    std::vector<int> selection;
    int n;
    std::optional<std::array<double, 3>> normal;  // nothing: too few atoms
    int selected;
  };
  const std::vector<Point> square = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const std::vector<Point> square_and_more = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}};
  const double r = std::sqrt(0.5);
  const std::vector<Case> cases = {
      {"square, first triple counter-clockwise", square, {1, 2, 3, 4}, 4, {{0, 0, 1}}, 4},
      {"square, first triple clockwise", square, {1, 3, 2, 4}, 4, {{0, 0, -1}}, 4},
      {"zeros in the list are skipped", square, {0, 1, 0, 2, 0, 0, 3, 4}, 8, {{0, 0, 1}}, 4},
      {"entries beyond N are not used", square_and_more, {1, 2, 3, 4, 5}, 4, {{0, 0, 1}}, 4},
      {"m = 4 averages exactly one further triple", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}}, {1, 2, 3, 4}, 4,
       {{0.5, 0.5, r}}, 4},
      {"a triple facing away is turned over before it is averaged", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 1}},
       {1, 2, 3, 4}, 4, {{-0.32505758, -0.32505758, 0.88807383}}, 4},
      {"three zeros and three atoms", square, {1, 0, 2, 0, 3, 0}, 6, std::nullopt, 3},
      {"N = 3", square, {1, 2, 3, 4}, 3, std::nullopt, 3},
      {"N = 0", square, {1, 2, 3, 4}, 0, std::nullopt, 0},
      {"N negative", square, {1, 2, 3, 4}, -2, std::nullopt, 0},
      // A collinear triple contributes nothing.
      {"collinear later triple", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 2, 0}}, {1, 2, 3, 4}, 4, {{0, 0, 1}}, 4},
      {"collinear first triple: the next one sets the sign (+z)",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}}, {1, 2, 3, 4, 5}, 5, {{0, 0, 1}}, 5},
      {"collinear first triple: the next one sets the sign (-z)", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, -1, 0}},
       {1, 2, 3, 4}, 4, {{0, 0, -1}}, 4},
      {"all atoms on one line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {1, 2, 3, 4, 5}, 5,
       {{0, 0, 0}}, 5},
      // The cross product's length, held in single precision, is 0 for this
      // tiny first triple: it counts as collinear.
      {"first triple too small for single precision", {{0, 0, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 0}, {1, 1, 0}},
       {1, 2, 3, 4}, 4, {{0, 0, -1}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> xyz;
    for (const Point& p : c.points) xyz.insert(xyz.end(), {p.x, p.y, p.z});
    std::vector<int> list(kPlaneListSize, 0);
    std::copy(c.selection.begin(), c.selection.end(), list.begin());
    const PlaneNormal got = planeb(xyz, c.n, list);
    EXPECT_EQ(got.selected, c.selected);
    ASSERT_EQ(got.normal.has_value(), c.normal.has_value());
    if (!c.normal) continue;
    EXPECT_NEAR(got.normal->x, (*c.normal)[0], 1e-6);
    EXPECT_NEAR(got.normal->y, (*c.normal)[1], 1e-6);
    EXPECT_NEAR(got.normal->z, (*c.normal)[2], 1e-6);
  }
}

// The diagnostic list of a base with too few plane atoms: m, N, NP(N),
// " nx=", then all 9999 entries of the list, as free-form integers.
std::string expected_fort40(int m, int n, int last, const std::vector<int>& leading) {
  std::vector<int> list(kPlaneListSize, 0);
  std::copy(leading.begin(), leading.end(), list.begin());
  auto i12 = [](int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%12d", v);
    return std::string(b);
  };
  std::string s = i12(m) + i12(n) + i12(last) + "  nx=" + i12(list[0]) + i12(list[1]) + i12(list[2]) + "\n";
  for (std::size_t i = 3; i < list.size(); i += 6) {
    for (std::size_t j = i; j < i + 6; ++j) s += i12(list[j]);
    s += "\n";
  }
  return s;
}

std::string pair_record(const std::string& label, const std::vector<float>& values) {
  std::string s = label;
  s.resize(10, ' ');
  char b[16];
  for (float v : values) {
    std::snprintf(b, sizeof b, "%8.2f", v);
    s += b;
  }
  return s + "\n";
}

const std::vector<float> kRecordValues = {0, 0, 36, 0, 0, 3.38f, 6, -4, -12, 0.2f, 0.3f, 2.85f};

TEST(Planeb, TooFewPlaneAtomsWriteTheListToFort40AndStopTheProgram) {
  struct Case {
    const char* what;
    std::string templates;
    std::string parameters;
    int m;
    std::string fort40;
  };
  const std::string ura_w_four = block("URA", 'W', {{"N1", -1.255f, 1.952f, 0}, {"C2", -1.248f, 0.572f, 0},
                                                    {"N3", 0, 0, 0}, {"C1'", -2.556f, 2.638f, 0}});
  const std::string ade_w_hydrogens =
      block("ADE", 'W', {{"C1'", -1.001f, 5.045f, 0}, {"H2", -2.0f, 0.2f, 0}, {"H8", 1.9f, 5.1f, 0}, {"N1", 0, 0, 0},
                         {"C2", -1.147f, 0.687f, 0}, {"H61", 3.1f, 0.4f, 0}, {"N3", -1.343f, 2.004f, 0}});
  const std::vector<Case> cases = {
      // Pair 1's second base (T) had ten plane atoms; pair 2's second base
      // (U) has three, its C1' last. Only its own entries are listed.
      {"second base of the second pair", simple_with("URA", 'W', ura_w_four),
       "2 0 1\n" + pair_record("A T W WC", kRecordValues) + pair_record("A U W WC", kRecordValues), 3,
       expected_fort40(3, 4, 0, {1, 2, 3})},
      // Hydrogens and C1' are never plane atoms.
      {"first base with hydrogens", simple_with("ADE", 'W', ade_w_hydrogens),
       "1 0 0\n" + pair_record("A U W WC", kRecordValues), 3, expected_fort40(3, 7, 7, {0, 0, 0, 4, 5, 0, 7})},
      // A negative template count: no atoms, and the third number is 0.
      {"second base with a negative count", simple_with("CYT", 'W', block("CYT", 'W', {}, -2)),
       "1 0 1\n" + pair_record("G C W WC", kRecordValues), 0, expected_fort40(0, -2, 0, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("DataSet.dat", c.templates);
    dir.write("parameter.loc", c.parameters);
    const auto run = strandor::testing::run_program(dir.path(), {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "1\n");
    char line[80];
    std::snprintf(line, sizeof line, "BAD Selection of BASE, only%3d atoms found in PLANEB\n", c.m);
    const std::string tail = std::string("==================OOO=================\n \n") + line;
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    ASSERT_TRUE(dir.exists("fort.40"));
    const std::string fort40 = dir.read("fort.40");
    EXPECT_EQ(std::count(fort40.begin(), fort40.end(), '\n'), 1667);
    EXPECT_EQ(fort40, c.fort40);
    EXPECT_FALSE(dir.exists("allatoms.pdb"));
  }
}

// ---------------------------------------------------------------------------
// Pair assembly.

// Templates laid out so that the construction is easy to follow: bases in
// the plane z = 0, C1' at (0, 5, 0), the pairing atoms at the origin.
std::string symmetric_templates() {
  return block("GUA", 'W',
               {{"C1'", 0, 5, 0}, {"N1", 0, 0, 0}, {"O6", 2, 0, 0}, {"C5", 2, 2, 0}, {"C4", -1, 3, 0}, {"C8", 1, 4, 0}}) +
         block("CYT", 'W',
               {{"C1'", 0, 5, 0}, {"N3", 0, 0, 0}, {"C2", 2, 0, 0}, {"C4", 2, 2, 0}, {"C5", -1, 3, 0}, {"C6", 1, 4, 0}});
}

TEST(PairAssembly, SequenceModePairTurnsTheBasesFiveDegreesEachAboutY) {
  // Hinge angle 10 degrees about y (both axis angles 0), stretch 2.8: the
  // first base turns by -5 degrees about y and moves 1.4 along +y, the second
  // turns by +5 degrees and moves 1.4 along -y. The frame then puts the C1'
  // atoms on its y axis.
  Bench bench(symmetric_templates());
  PairParameters p = kSequencePair;
  const Pair pair = bench.build("GCWWC", p);
  const double c = std::cos(5.0 * M_PI / 180.0), s = std::sin(5.0 * M_PI / 180.0);
  const double tol = 2e-3;
  // First base: template (x, y, 0) -> (x cos 5, y + 1.4, x sin 5).
  expect_near(atom(pair.first, "C1'"), 0, 6.4, 0, tol, "first C1'");
  expect_near(atom(pair.first, "N1"), 0, 1.4, 0, tol, "N1");
  expect_near(atom(pair.first, "O6"), 2 * c, 1.4, 2 * s, tol, "O6");
  expect_near(atom(pair.first, "C5"), 2 * c, 3.4, 2 * s, tol, "first C5");
  expect_near(atom(pair.first, "C4"), -c, 4.4, -s, tol, "first C4");
  // Second base: the half-turn (x, -y, 0), then (x cos 5, -y - 1.4, -x sin 5).
  expect_near(atom(pair.second, "C1'"), 0, -6.4, 0, tol, "second C1'");
  expect_near(atom(pair.second, "N3"), 0, -1.4, 0, tol, "N3");
  expect_near(atom(pair.second, "C2"), 2 * c, -1.4, -2 * s, tol, "C2");
  expect_near(atom(pair.second, "C6"), c, -5.4, -s, tol, "C6");
  // The C1' atoms lie on the y axis (to rounding), symmetric about the origin.
  const Point c1 = atom(pair.first, "C1'"), c2 = atom(pair.second, "C1'");
  EXPECT_NEAR(c1.x, 0, 1e-5);
  EXPECT_NEAR(c1.z, 0, 1e-5);
  EXPECT_NEAR(c2.x, 0, 1e-5);
  EXPECT_NEAR(c2.z, 0, 1e-5);
  EXPECT_NEAR(c1.y, -c2.y, 1e-5);
  // Negative propeller: buckle keeps its sign; nothing else changes.
  EXPECT_EQ(p.buckle, 0.001f);
  EXPECT_EQ(p.opening, 0.001f);
  EXPECT_EQ(p.propeller, -10.0f);
  EXPECT_EQ(p.stagger, 0.001f);
  EXPECT_EQ(p.shear, 0.001f);
  EXPECT_EQ(p.stretch, 2.8f);
}

TEST(PairAssembly, TransPairTurnsTheSecondTemplateAboutZ) {
  // The second template turned about z, (x, y, 0) -> (-x, -y, 0), then the
  // same hinge as for cis. The frame's x follows the reversed pairing
  // direction, so the whole pair comes out as (-x, y, -z) of the cis layout.
  Bench bench(symmetric_templates());
  const Pair pair = bench.build("GCWWT", kSequencePair);
  const double c = std::cos(5.0 * M_PI / 180.0), s = std::sin(5.0 * M_PI / 180.0);
  const double tol = 2e-3;
  expect_near(atom(pair.first, "C1'"), 0, 6.4, 0, tol, "first C1'");
  expect_near(atom(pair.first, "O6"), -2 * c, 1.4, -2 * s, tol, "O6");
  expect_near(atom(pair.first, "C4"), c, 4.4, s, tol, "first C4");
  expect_near(atom(pair.second, "C1'"), 0, -6.4, 0, tol, "second C1'");
  expect_near(atom(pair.second, "C2"), 2 * c, -1.4, -2 * s, tol, "C2");
  expect_near(atom(pair.second, "C6"), c, -5.4, -s, tol, "C6");
  expect_near(atom(pair.second, "C5"), -c, -4.4, s, tol, "C5");
}

TEST(PairAssembly, PropellerExactlyZeroCountsAsPositive) {
  const std::string t = strandor::testing::simple_templates();
  PairParameters zero{4.0f, 6.0f, 0.0f, 0.3f, 0.2f, 2.9f};
  const Pair from_zero = Bench(t).build("GCWWC", zero);
  EXPECT_EQ(zero.propeller, 0.001f);
  EXPECT_EQ(zero.buckle, -4.0f);  // negated as for a positive propeller
  EXPECT_EQ(zero.opening, 6.0f);

  // The same pair as with a propeller of +0.001, not as with -0.001.
  const Pair from_plus = Bench(t).build("GCWWC", PairParameters{4.0f, 6.0f, 0.001f, 0.3f, 0.2f, 2.9f});
  expect_same(from_zero.first, from_plus.first);
  expect_same(from_zero.second, from_plus.second);
  const Pair from_minus = Bench(t).build("GCWWC", PairParameters{4.0f, 6.0f, -0.001f, 0.3f, 0.2f, 2.9f});
  bool differs = false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(from_zero.first.count); ++i)
    differs = differs || std::fabs(from_zero.first.z[i] - from_minus.first.z[i]) > 1e-3;
  EXPECT_TRUE(differs);
}

TEST(PairAssembly, TheCallerHoldsThePreparedParametersAfterEachCall) {
  struct Case {
    const char* what;
    const char* letters;
    PairParameters given, after_first, after_second;
  };
  const std::vector<Case> cases = {
      {"trans flips buckle, opening, stagger and shear each time", "CGWWT", kSomePair,
       {-6.0f, 4.0f, -12.0f, -0.2f, -0.3f, 2.85f}, kSomePair},
      {"a positive propeller flips buckle each time", "GCWWC", {3.0f, 5.0f, 8.0f, 0.1f, -0.2f, 2.9f},
       {-3.0f, 5.0f, 8.0f, 0.1f, -0.2f, 2.9f}, {3.0f, 5.0f, 8.0f, 0.1f, -0.2f, 2.9f}},
      {"trans with a positive propeller", "CGWWT", {3.0f, 5.0f, 8.0f, 0.1f, -0.2f, 2.9f},
       {3.0f, -5.0f, 8.0f, -0.1f, 0.2f, 2.9f}, {3.0f, 5.0f, 8.0f, 0.1f, -0.2f, 2.9f}},
      {"lower-case t is cis", "CGWWt", kSomePair, kSomePair, kSomePair},
      {"zeros become 0.001 except stretch", "GCWWC", {0.0f, 0.0f, -10.0f, 0.0f, -0.0f, 0.0f},
       {0.001f, 0.001f, -10.0f, 0.001f, 0.001f, 0.0f}, {0.001f, 0.001f, -10.0f, 0.001f, 0.001f, 0.0f}},
  };
  auto expect_params = [](const PairParameters& got, const PairParameters& want, const char* when) {
    EXPECT_EQ(got.buckle, want.buckle) << when;
    EXPECT_EQ(got.opening, want.opening) << when;
    EXPECT_EQ(got.propeller, want.propeller) << when;
    EXPECT_EQ(got.stagger, want.stagger) << when;
    EXPECT_EQ(got.shear, want.shear) << when;
    EXPECT_EQ(got.stretch, want.stretch) << when;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench(strandor::testing::simple_templates());
    PairParameters p = c.given;
    bench.build(c.letters, p);
    expect_params(p, c.after_first, "after the first call");
    bench.build(c.letters, p);
    expect_params(p, c.after_second, "after the second call");
  }
}

// Templates in which every slot holds a different number of atoms (slot K:
// K + 4), the first atom named after the slot.
std::string counted_templates() {
  const char* residues[5] = {"ADE", "GUA", "CYT", "URA", "THY"};
  std::string s;
  for (int k = 1; k <= 15; ++k) {
    std::vector<Atom> atoms;
    char name[8];
    std::snprintf(name, sizeof name, "Q%02d", k);
    atoms.push_back({name, 1.0f, 1.0f, 0});
    atoms.push_back({"C1'", 0, 5, 0});
    for (int i = 0; i < k + 2; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(k + 2);
      char ring[8];
      std::snprintf(ring, sizeof ring, "R%d", i);
      atoms.push_back({ring, 1.5f * std::cos(a), 2.5f + 1.5f * std::sin(a), 0});
    }
    s += block(residues[(k - 1) / 3], "WHS"[(k - 1) % 3], atoms);
  }
  return s;
}

TEST(PairAssembly, LettersChooseTheTwoTemplates) {
  struct Case {
    const char* letters;
    int k1, k2;  // slots, from 1
  };
  const std::vector<Case> cases = {
      {"ACWWC", 1, 7},  {"GUHHC", 5, 11}, {"TASSC", 15, 3}, {"CGw+C", 7, 4},  {"UT+wC", 10, 13},
      {"AAggC", 3, 1},  {"GGzzC", 6, 4},  {"CChsC", 8, 9},  {"TTxHT", 15, 14}, {"AG  C", 3, 4},
  };
  Bench bench(counted_templates());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    const Pair pair = bench.build(c.letters, kSequencePair);
    EXPECT_EQ(pair.first.count, c.k1 + 4);
    EXPECT_EQ(pair.second.count, c.k2 + 4);
    char n1[8], n2[8];
    std::snprintf(n1, sizeof n1, "Q%02d", c.k1);
    std::snprintf(n2, sizeof n2, "Q%02d", c.k2);
    EXPECT_EQ(pair.first.names[0].trimmed(), n1);
    EXPECT_EQ(pair.second.names[0].trimmed(), n2);
  }
}

TEST(PairAssembly, HandsOverThreeCharacterNamesAndLeavesTheRestOfTheListsAlone) {
  const std::string t =
      block("ADE", 'W', {{"C1'", 0, 5, 0}, {"N1", 0, 0, 0}, {"C2AB", 2, 0, 0}, {"HO5'", 2, 2, 0}, {"N3", -1, 3, 0},
                         {"C6", 1, 4, 0}}) +
      block("URA", 'W', {{"C1'", 0, 5, 0}, {"N3", 0, 0, 0}, {"C2", 2, 0, 0}, {"C4", 2, 2, 0}, {"C5", -1, 3, 0}});
  Bench bench(t);
  Pair pair;
  for (BaseAtoms* b : {&pair.first, &pair.second}) {
    b->x.fill(99);
    b->y.fill(98);
    b->z.fill(97);
    b->names.fill(FixedText<3>::of("ZZZ"));
  }
  PairParameters p = kSomePair;
  bench.builder().genbp(Bench::letters_of("AUWWC"), p, pair.first, pair.second, 1, 1);
  EXPECT_EQ(pair.first.count, 6);
  EXPECT_EQ(pair.second.count, 5);
  const char* names[6] = {"C1'", "N1 ", "C2A", "HO5", "N3 ", "C6 "};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(pair.first.names[i].view(), names[i]);
  for (std::size_t i = 6; i < kMaxTemplateAtoms; ++i) {
    EXPECT_EQ(pair.first.x[i], 99);
    EXPECT_EQ(pair.first.z[i], 97);
    EXPECT_EQ(pair.first.names[i].view(), "ZZZ");
  }
  for (std::size_t i = 5; i < kMaxTemplateAtoms; ++i) {
    EXPECT_EQ(pair.second.y[i], 98);
    EXPECT_EQ(pair.second.names[i].view(), "ZZZ");
  }
  // The template file is closed at the end of every call.
  EXPECT_FALSE(bench.units().is_open(kTemplateUnit));
}

bool same_atoms(const BaseAtoms& a, const BaseAtoms& b) {
  return a.count == b.count && a.x == b.x && a.y == b.y && a.z == b.z && a.names == b.names;
}

TEST(PairAssembly, EveryCallReadsTheTemplateFileAgain) {
  Bench bench(symmetric_templates());
  const Pair before = bench.build("GCWWC", kSequencePair);
  // The G template moves its C1' further out; the C template is not in the
  // new file and keeps what the first call loaded.
  const std::string moved_g =
      block("GUA", 'W', {{"C1'", 0, 7, 0}, {"N1", 0, 0, 0}, {"O6", 2, 0, 0}, {"C5", 2, 2, 0}, {"C4", -1, 3, 0}});
  bench.templates(moved_g);
  const Pair after = bench.build("GCWWC", kSequencePair);
  EXPECT_EQ(before.first.count, 6);
  EXPECT_EQ(after.first.count, 5);
  EXPECT_EQ(after.second.count, 6);
  // C1' to C1' grows from 12.8 to 14.8.
  EXPECT_NEAR(atom(before.first, "C1'").y - atom(before.second, "C1'").y, 12.8, 2e-3);
  EXPECT_NEAR(atom(after.first, "C1'").y - atom(after.second, "C1'").y, 14.8, 2e-3);

  // Back and forth between the two files, the same file twice in a row:
  // every call builds from what the file holds at that call.
  bench.templates(symmetric_templates());
  for (int repeat = 0; repeat < 2; ++repeat) {
    const Pair again = bench.build("GCWWC", kSequencePair);
    EXPECT_TRUE(same_atoms(again.first, before.first) && same_atoms(again.second, before.second));
  }
  bench.templates(moved_g);
  const Pair moved_again = bench.build("GCWWC", kSequencePair);
  EXPECT_TRUE(same_atoms(moved_again.first, after.first) && same_atoms(moved_again.second, after.second));

  // A file that goes away, or breaks, stops the call that finds it so.
  std::filesystem::remove(bench.dir() / "DataSet.dat");
  std::optional<Stop> stop = bench.stop_of("GCWWC", kSequencePair);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->console(), " Please copy DataSet.dat file at /usr/local/bin before runing the program\n");
  bench.templates(std::regex_replace(moved_g, std::regex("   7\\.000"), "   7.0x0"));
  stop = bench.stop_of("GCWWC", kSequencePair);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->error(), "input conversion error, unit 1, file DataSet.dat\n");
}

// ---------------------------------------------------------------------------
// The pair frame.

TEST(PairFrame, ReferenceAtomsLieOnTheYAxisSymmetricAboutTheOrigin) {
  struct Case {
    const char* letters;
    int nyopt;
    const char* ref1;
    const char* ref2;
    PairParameters p;
  };
  const PairParameters positive{-3.0f, 5.0f, 8.0f, -0.1f, 0.4f, 3.0f};
  const std::vector<Case> cases = {
      {"GCWWC", 1, "C1'", "C1'", kSequencePair}, {"ATWWC", 1, "C1'", "C1'", kSomePair},
      {"CGWWC", 7, "C1'", "C1'", positive},       {"GCWWC", 0, "C8", "C6", kSequencePair},
      {"UAWWC", 0, "C6", "C8", kSomePair},        {"TGWWC", -1, "C6", "C8", positive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letters) + " option " + std::to_string(c.nyopt));
    Bench bench(strandor::testing::simple_templates());
    const Pair pair = bench.build(c.letters, PairParameters(c.p), c.nyopt);
    const Point r1 = atom(pair.first, c.ref1), r2 = atom(pair.second, c.ref2);
    EXPECT_NEAR(r1.x, 0, 1e-5);
    EXPECT_NEAR(r1.z, 0, 1e-5);
    EXPECT_NEAR(r2.x, 0, 1e-5);
    EXPECT_NEAR(r2.z, 0, 1e-5);
    EXPECT_GT(r1.y, 3.0f);
    EXPECT_NEAR(r1.y, -r2.y, 1e-5);
    if (c.nyopt <= 0) {  // the C1' atoms are then off the axis
      const Point c1 = atom(pair.first, "C1'");
      EXPECT_GT(std::hypot(c1.x, c1.z), 0.5);
    }
  }
}

TEST(PairFrame, OfSeveralQualifyingAtomsTheLastIsTheReferenceAtom) {
  // The C template holds two C1' atoms; the later one, at (0, 5, 0), is the
  // reference atom.
  const std::string t = block("GUA", 'W', {{"C1'", 0, 5, 0}, {"N1", 0, 0, 0}, {"O6", 2, 0, 0}, {"C5", 2, 2, 0},
                                           {"C4", -1, 3, 0}}) +
                        block("CYT", 'W', {{"C1'", 1.5f, 2, 0}, {"N3", 0, 0, 0}, {"C2", 2, 0, 0}, {"C4", 2, 2, 0},
                                           {"C5", -1, 3, 0}, {"C1'", 0, 5, 0}});
  Bench bench(t);
  const Pair pair = bench.build("GCWWC", kSequencePair);
  expect_near(atom(pair.second, "C1'"), 0, -6.4, 0, 2e-3, "later C1'");
  expect_near(atom(pair.first, "C1'"), 0, 6.4, 0, 2e-3, "first base's C1'");
}

TEST(PairFrame, ReferenceAtomFollowsTheResidueNameItsAtomCarries) {
  // The A template's atoms carry the residue name CYT: C6 is its reference
  // atom then, not C8.
  const std::string ade_block = std::regex_replace(
      block_of(strandor::testing::simple_templates(), "ADE", 'W'), std::regex(" ADE A "), " CYT A ");
  ASSERT_NE(ade_block.find("C6   CYT"), std::string::npos);
  Bench bench(simple_with("ADE", 'W', ade_block));
  const Pair pair = bench.build("AUWWC", kSomePair, 0);
  const Point c6 = atom(pair.first, "C6");
  EXPECT_NEAR(c6.x, 0, 1e-5);
  EXPECT_NEAR(c6.z, 0, 1e-5);
  EXPECT_NEAR(c6.y, -atom(pair.second, "C6").y, 1e-5);
  const Point c8 = atom(pair.first, "C8");
  EXPECT_GT(std::hypot(c8.x, c8.z), 0.2);
}

TEST(PairFrame, FinalHalfTurnForTransPairsWithAPurineSecondBase) {
  struct Case {
    const char* with;     // letters of the pair
    const char* without;  // the same pair, letters that leave out the half-turn
    bool turned;          // whether `with` is the half-turn of `without`
  };
  const std::vector<Case> cases = {
      {"AGHWT", "AGhWT", true},   // "h" selects the Hoogsteen edge and points too
      {"GAWHT", "GAWhT", true},   {"CGWWT", "CGwWT", true},
      {"ACHWT", "AChWT", false},  // pyrimidine second base
      {"AGHWC", "AGhWC", false},  // cis
      {"AGHWt", "AGhWt", false},  // lower-case t is cis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.with) + " / " + c.without);
    const std::string t = strandor::testing::simple_templates();
    const Pair with = Bench(t).build(c.with, kSomePair);
    const Pair without = Bench(t).build(c.without, kSomePair);
    if (c.turned) {
      expect_half_turned(without.first, with.first);
      expect_half_turned(without.second, with.second);
    } else {
      expect_same(with.first, without.first);
      expect_same(with.second, without.second);
    }
  }
}

// Pairing-point templates: the first base's pairing atoms lie so that its
// own points run towards -x; the pair frame orients x along the points it
// uses, so the atoms named by the points come out running towards +x. The
// two priming pairs (G seen from its Watson-Crick and from its sugar edge)
// leave points behind that run towards +x, one pair on each side.
std::string pairing_point_templates() {
  auto first = [](const std::string& res, char edge, const char* ref, const char* yo, const char* yp) {
    return block(res, edge, {{ref, 0, 5, 0}, {yo, 1, 1, 0}, {yp, -1, 1, 0}, {"Q2", 2, 3, 0}, {"Q4", -2, 3.5f, 0}});
  };
  return block("GUA", 'W', {{"C8", 0, 5, 0}, {"N1", -5, 1, 0}, {"O6", -3, 1, 0}, {"Q2", 2, 3, 0}, {"Q4", -2, 3.5f, 0}}) +
         block("GUA", 'S', {{"C8", 0, 5, 0}, {"C1'", 3, 1, 0}, {"N3", 5, 1, 0}, {"Q2", 2, 3, 0}, {"Q4", -2, 3.5f, 0}}) +
         // Of two atoms that name the same point, the later one counts.
         block("THY", 'S', {{"C6", 0, 5, 0}, {"C1'", -4, 1, 0}, {"O2", 4, 1.5f, 0}, {"O2", -1, 1, 0}, {"C1*", 1, 1, 0},
                            {"Q2", 2, 3, 0}, {"Q4", -2, 3.5f, 0}}) +
         block("URA", 'W', {{"C6", 0, 5, 0}, {"N3", 0, 0, 0}, {"C2", 2, 0, 0}, {"C4", -1, 2, 0}, {"C5", 1, 3, 0}}) +
         first("ADE", 'W', "C8", "N1", "N6") + first("ADE", 'H', "C8", "N7", "N6") + first("ADE", 'S', "C8", "C1'", "N3") +
         first("CYT", 'W', "C6", "N3", "N4") + first("CYT", 'H', "C6", "C5", "N4") + first("CYT", 'S', "C6", "C1*", "O2") +
         first("THY", 'W', "C6", "N3", "O4") + first("THY", 'H', "C6", "C5", "O4") +
         // G seen from the Hoogsteen edge has no atom of its pairing points.
         block("GUA", 'H', {{"C8", 0, 5, 0}, {"Q1", 1, 1, 0}, {"Q3", -1, 1, 0}, {"Q2", 2, 3, 0}, {"Q4", -2, 3.5f, 0}});
}

TEST(PairFrame, EveryFirstEdgeLetterSelectsThePairingPointsOfItsEdge) {
  struct Case {
    const char* letters;
    const char* yo;
    const char* yp;
  };
  const std::vector<Case> cases = {
      {"AUWWC", "N1", "N6"},  {"AUwWC", "N1", "N6"},  {"AU+WC", "N1", "N6"},  {"AUHWC", "N7", "N6"},
      {"AUhWC", "N7", "N6"},  {"AUSWC", "C1'", "N3"}, {"AUsWC", "C1'", "N3"}, {"AUgWC", "C1'", "N3"},
      {"AUzWC", "C1'", "N3"}, {"AUxWC", "C1'", "N3"}, {"AU WC", "C1'", "N3"}, {"AU-WC", "C1'", "N3"},
      {"CUWWC", "N3", "N4"},  {"CUwWC", "N3", "N4"},  {"CU+WC", "N3", "N4"},  {"CUhWC", "C5", "N4"},
      {"CUSWC", "C1*", "O2"}, {"CUzWC", "C1*", "O2"}, {"TUwWC", "N3", "O4"},  {"TUhWC", "C5", "O4"},
      {"TUSWC", "C1*", "O2"},
  };
  for (const Case& c : cases) {
    for (const char* priming : {"GUWWC", "GUSWC"}) {
      SCOPED_TRACE(std::string(c.letters) + " after " + priming);
      Bench bench(pairing_point_templates());
      bench.build(priming, kSequencePair, 0);
      const Pair pair = bench.build(c.letters, kSequencePair, 0);
      EXPECT_GT(atom(pair.first, c.yp).x - atom(pair.first, c.yo).x, 1.5f);
    }
  }
}

TEST(PairFrame, PairingPointsThatNoAtomSelectsKeepThePreviousPairs) {
  // The G Hoogsteen template has no N7, N6 or O6: the frame takes its x
  // direction from the points the previous pair left (as that pair's atoms
  // were handed over, before its own frame). The G Watson-Crick template
  // leaves points running towards +x, the A Watson-Crick one towards -x.
  const std::string t = pairing_point_templates();
  Bench after_g(t);
  after_g.build("GUWWC", kSequencePair, 0);
  const Pair a = after_g.build("GUHWC", kSequencePair, 0);
  Bench after_a(t);
  after_a.build("AUWWT", kSequencePair, 0);  // a trans pair keeps its points unreversed
  const Pair b = after_a.build("GUHWC", kSequencePair, 0);
  EXPECT_LT(atom(a.first, "Q3").x - atom(a.first, "Q1").x, -1.5f);
  expect_half_turned(a.first, b.first);
  expect_half_turned(a.second, b.second);
}

// ---------------------------------------------------------------------------
// Refusals.

TEST(PairAssembly, UndefinedPairParametersStopNamingThePair) {
  struct Case {
    const char* what;
    const char* letters;
    PairParameters p;
  };
  const std::vector<Case> cases = {
      {"sin^2(buckle/2) + sin^2(opening/2) above 1", "GCWWC", {100, 100, -10, 0, 0, 2.9f}},
      {"the same with a positive propeller", "GCWWC", {100, 100, 10, 0, 0, 2.9f}},
      {"the same for a trans pair", "GCWWT", {-100, -100, -10, 0, 0, 2.9f}},
      {"negative radicand in the axis angles", "GCWWC", {70, 70, -10, 0, 0, 2.9f}},
      {"negative radicand, opening alone large", "GCWWC", {30, 120, -10, 0, 0, 2.9f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench(strandor::testing::simple_templates());
    const std::optional<Stop> stop = bench.stop_of(c.letters, c.p, 1, 7);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status(), 1);
    EXPECT_EQ(stop->error(), "1\n");
    expect_one_record(stop->console());
    EXPECT_TRUE(names_number(stop->console(), 7)) << stop->console();
    EXPECT_FALSE(bench.dir().exists("fort.40"));
  }
  // Large but defined values build.
  Bench bench(strandor::testing::simple_templates());
  const Pair pair = bench.build("GCWWC", PairParameters{50, 50, -10, 0, 0, 2.9f});
  for (std::size_t i = 0; i < static_cast<std::size_t>(pair.first.count); ++i)
    EXPECT_TRUE(std::isfinite(pair.first.x[i]) && std::isfinite(pair.first.y[i]) && std::isfinite(pair.first.z[i]));
}

TEST(PairFrame, ABaseWithoutAReferenceAtomStopsNamingThePair) {
  const std::string no_c1_ura = block("URA", 'W', {{"N1", -1.255f, 1.952f, 0}, {"C2", -1.248f, 0.572f, 0},
                                                   {"N3", 0, 0, 0}, {"C4", 1.107f, 0.729f, 0}, {"C6", -0.1f, 2.7f, 0}});
  // C8 of a residue named URA is no reference atom, and there is no C6.
  std::string ade_as_ura = block_of(strandor::testing::simple_templates(), "ADE", 'W');
  ade_as_ura = std::regex_replace(ade_as_ura, std::regex("C8   ADE"), "C8   URA");
  ade_as_ura = std::regex_replace(ade_as_ura, std::regex("[^\n]*C6   ADE[^\n]*\n"), "");
  ade_as_ura = std::regex_replace(ade_as_ura, std::regex("ADE W      11"), "ADE W      10");
  const std::string no_c1_ade = block("ADE", 'W', {{"N1", 0, 0, 0}, {"C2", -1.147f, 0.687f, 0}, {"N3", -1.343f, 2.004f, 0},
                                                   {"C4", -0.168f, 2.655f, 0}, {"C8", 1.395f, 4.194f, 0}});
  const std::string ade_w_three =
      block("ADE", 'W', {{"N1", 0, 0, 0}, {"C2", -1.147f, 0.687f, 0}, {"N3", -1.343f, 2.004f, 0}, {"C1'", -1, 5, 0}});
  // U without C1' (it has C6), A with three plane atoms and no C8.
  const std::string both = replace_block(simple_with("URA", 'W', no_c1_ura), "ADE", 'W', ade_w_three);
  struct Case {
    const char* what;
    std::string templates;
    const char* letters;
    int nyopt;
    bool plane_failure;  // the plane fit stops first
  };
  const std::vector<Case> cases = {
      {"second base without C1'", simple_with("URA", 'W', no_c1_ura), "AUWWC", 1, false},
      {"first base without C1'", simple_with("ADE", 'W', no_c1_ade), "AUWWC", 2, false},
      {"purine C8 under another residue name", simple_with("ADE", 'W', ade_as_ura), "AUWWC", 0, false},
      {"first base without reference atom, second with too few plane atoms", both, "UAWWC", 1, true},
      {"second base with too few plane atoms and no reference atom", both, "UAWWC", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench(c.templates);
    const std::optional<Stop> stop = bench.stop_of(c.letters, kSomePair, c.nyopt, 5);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status(), 1);
    EXPECT_EQ(stop->error(), "1\n");
    if (c.plane_failure) {
      EXPECT_EQ(stop->console(), "BAD Selection of BASE, only  3 atoms found in PLANEB\n");
      EXPECT_TRUE(bench.dir().exists("fort.40"));
    } else {
      expect_one_record(stop->console());
      EXPECT_TRUE(names_number(stop->console(), 5)) << stop->console();
      EXPECT_FALSE(bench.dir().exists("fort.40"));
    }
  }
}

TEST(PairAssembly, ABadBaseLetterStopsTheProgramWhenThePairRecordIsRead) {
  struct Case {
    const char* what;
    std::string parameters;
    bool templates;          // whether the template file is there
    std::string message;     // what the last console record must contain
    int pair;                // the pair it names, 0: the negative-twist record
  };
  std::vector<float> negative = kRecordValues;
  negative[2] = -36;
  const std::vector<Case> cases = {
      {"second base X in the second pair",
       "2 0 1\n" + pair_record("G C W WC", kRecordValues) + pair_record("A X W WC", kRecordValues), true, "X", 2},
      {"lower-case first base, before the template file is opened", "1 0 1\n" + pair_record("g C W WC", kRecordValues),
       false, "g", 1},
      {"blank second base in the third pair",
       "3 0 1\n" + pair_record("G C W WC", kRecordValues) + pair_record("C G W WC", kRecordValues) +
           pair_record("A   W WC", kRecordValues),
       true, "", 3},
      {"a negative twist is reported first", "1 0 1\n" + pair_record("Q C W WC", negative), true,
       " This program does not work for negative twist", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.templates) dir.write("DataSet.dat", strandor::testing::simple_templates());
    dir.write("parameter.loc", c.parameters);
    const auto run = strandor::testing::run_program(dir.path(), {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "1\n");
    const std::string marker = "==================OOO=================\n \n";
    const std::size_t at = run.out.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string message = run.out.substr(at + marker.size());
    expect_one_record(message);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    if (c.pair > 0) {
      EXPECT_TRUE(names_number(message, c.pair)) << message;
    } else {
      EXPECT_EQ(message, c.message + "\n");
    }
    EXPECT_FALSE(dir.exists("allatoms.pdb"));
    EXPECT_EQ(dir.read("double.hlx"), "");
  }
}

}  // namespace
