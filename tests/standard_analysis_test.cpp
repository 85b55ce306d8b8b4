// Structures analysed in the standard reference frame: the fibre duplexes and
// 430D against their reference tables (tests/standard/reference), and the
// named non-canonical pairs of tests/standard/pairs, analysed and rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/reference_table.hpp"
#include "fit/structure_file.hpp"
#include "standard/analysis.hpp"
#include "standard/rebuild.hpp"

namespace {

using namespace strandor::standard;

const std::string kData = std::string(STRANDOR_TEST_DATA);

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first model's residues, keyed by chain and number (read by gemmi
// through the fit's reader, which keeps gemmi's headers to itself).
std::map<std::pair<std::string, int>, Residue> read_residues(const std::string& path) {
  std::map<std::pair<std::string, int>, Residue> out;
  for (const strandor::fit::FileChain& chain : strandor::fit::read_first_model(read_text(path), path))
    for (const strandor::fit::FileResidue& r : chain.residues) {
      Residue residue{r.name, chain.name + ":" + std::to_string(r.number), {}};
      for (const strandor::fit::FileAtom& a : r.atoms) residue.atoms.push_back({a.name, a.altloc, {a.x, a.y, a.z}});
      out.emplace(std::make_pair(chain.name, r.number), residue);
    }
  return out;
}

// A reference table: rows "pair res1 res2 name" and twelve values, "-" for
// the first row's step columns.
using TableRow = strandor::testing::ReferenceRow;

std::vector<TableRow> read_table(const std::string& path) { return strandor::testing::read_reference_table(path); }

struct Structure {
  const char* table;  // under tests/standard/reference
  const char* file;   // under tests/
};

void PrintTo(const Structure& s, std::ostream* os) { *os << s.table; }

class ReferenceTable : public ::testing::TestWithParam<Structure> {
 protected:
  Analysis analyse_structure(const AnalysisOptions& options = {}) {
    const auto residues = read_residues(kData + "/" + GetParam().file);
    // Residue numbers are unique across the chains of these files.
    std::map<int, Residue> by_number;
    for (const auto& [key, residue] : residues) by_number[key.second] = residue;
    rows = read_table(kData + "/standard/reference/" + GetParam().table + ".tsv");
    std::vector<PairInput> pairs;
    for (const TableRow& row : rows) pairs.push_back({by_number.at(row.res1), by_number.at(row.res2), false});
    return analyse(pairs, ResidueNames(), options);
  }
  std::vector<TableRow> rows;
};

// Every pair and step parameter to the table's four decimals. The
// reference's eigen-solver stops short of the exact rotation by up to
// 5e-6 degrees and 4e-7 angstrom in the parameters, which can move a value
// across a rounding boundary.
TEST_P(ReferenceTable, GivesEveryParameterToItsFourDecimals) {
  const Analysis a = analyse_structure();
  ASSERT_EQ(a.pairs.size(), rows.size());
  EXPECT_FALSE(a.z_form);
  double worst_length = 0, worst_angle = 0;
  int values = 0, same_print = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(a.pairs[i].name(), rows[i].name) << "pair " << i + 1;
    for (int k = 0; k < 12; ++k) {
      if (i == 0 && k >= 6) continue;
      const double ours = k < 6 ? a.pairs[i].p[k] : a.steps[i - 1].step.p[k - 6];
      const bool angle = k % 6 >= 3;
      const double off = std::abs(ours - rows[i].values[k]);
      (angle ? worst_angle : worst_length) = std::max(angle ? worst_angle : worst_length, off);
      EXPECT_LE(off, 5e-5 + (angle ? 5e-6 : 4e-7)) << "pair " << i + 1 << " column " << k + 1;
      char printed[32];
      std::snprintf(printed, sizeof printed, "%.4f", ours == 0.0 ? 0.0 : ours);
      const double reprinted = std::stod(printed);
      values += 1;
      same_print += reprinted == rows[i].values[k] || (reprinted == 0.0 && rows[i].values[k] == 0.0);
    }
  }
  std::printf("%s: largest difference from the table %.2e angstrom, %.2e degrees; %d of %d values print the same "
              "to four decimals\n",
              GetParam().table, worst_length, worst_angle, same_print, values);
}

// A written line with every rounded negative zero ("-0.00") unsigned.
std::string without_signed_zeros(std::string line) {
  for (std::size_t at = line.find(" -0.00"); at != std::string::npos; at = line.find(" -0.00", at))
    line.replace(at, 6, "  0.00");
  return line;
}

// The parameter file at two decimals is the reference's own, number for
// number but the sign of a rounded zero (the two solvers differ below 3e-8).
TEST_P(ReferenceTable, WritesTheReferenceParameterFile) {
  const Analysis a = analyse_structure();
  const std::string ours = a.parameter_file();
  const std::string theirs = read_text(kData + "/standard/reference/" + GetParam().table + ".par");
  std::istringstream o(ours), t(theirs);
  std::string ol, tl;
  int line = 0, signed_zeros = 0;
  while (std::getline(t, tl)) {
    ++line;
    ASSERT_TRUE(std::getline(o, ol)) << "line " << line;
    if (ol == tl) continue;
    const std::string unsigned_o = without_signed_zeros(ol), unsigned_t = without_signed_zeros(tl);
    EXPECT_EQ(unsigned_o, unsigned_t) << "line " << line;
    for (std::size_t k = 0; k < ol.size() && k < tl.size(); ++k) signed_zeros += ol[k] != tl[k];
  }
  EXPECT_FALSE(std::getline(o, ol));
  std::printf("%s: the two-decimal file as the reference's but %d signed zeros\n", GetParam().table, signed_zeros);
}

// Rebuilt from its own parameters, every pair frame of the structure comes
// back in the coordinates of pair 1 (to 1e-9), and so do the fitted base
// frames.
TEST_P(ReferenceTable, RebuildsItsOwnPairAndBaseFrames) {
  const Analysis a = analyse_structure();
  ParameterTable table = a.table();
  table.rows[0].step = Six{};
  const Rebuilt rebuilt = rebuild(table, ZFormBases::kNever);
  const Frame first = a.pairs[0].frame;
  const Eigen::Matrix3d back = first.r.transpose();
  for (std::size_t i = 0; i < a.pairs.size(); ++i) {
    if (std::string(GetParam().table) == "srl-430d" && i == 7) continue;  // the A+A pair: see below
    const Frame expected{back * a.pairs[i].frame.r, back * (a.pairs[i].frame.o - first.o)};
    EXPECT_LT((rebuilt.pairs[i].frame.r - expected.r).norm(), 1e-9) << "pair " << i + 1;
    EXPECT_LT((rebuilt.pairs[i].frame.o - expected.o).norm(), 1e-9) << "pair " << i + 1;
    const Frame base1{back * a.pairs[i].base1.frame.r, back * (a.pairs[i].base1.frame.o - first.o)};
    EXPECT_LT((rebuilt.pairs[i].base1.r - base1.r).norm(), 1e-9) << "pair " << i + 1;
    EXPECT_LT((rebuilt.pairs[i].base1.o - base1.o).norm(), 1e-9) << "pair " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Standard, ReferenceTable,
                         ::testing::Values(Structure{"fiber-bdna-12", "examples/reference/fiber-bdna-12-base.pdb"},
                                           Structure{"fiber-arna-12", "examples/reference/fiber-arna-12-base.pdb"},
                                           Structure{"fiber-bdna-20", "examples/reference/fiber-bdna-20-base.pdb"},
                                           Structure{"srl-430d", "fit/srl-430d.pdb"}),
                         [](const auto& info) {
                           std::string name = info.param.table;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

class Srl430d : public ReferenceTable {};

// The A+A pair (pair 8) points against its neighbours: the B-Z junction rule
// turns its frame for steps 7 and 8. Without the rule step 8 is measured
// from the frame as it stands; rebuilding from the file with the rule puts
// that pair turned 180 degrees about its y axis.
TEST_P(Srl430d, TurnsTheAPlusAPairAtTheJunctionOnlyWithTheRule) {
  const Analysis with = analyse_structure();
  AnalysisOptions off;
  off.z_adjust = false;
  const Analysis without = analyse_structure(off);
  const Six expected_with = {-0.91, -0.30, 3.16, -1.30, 2.56, 88.10};
  const Six expected_without = {-2.17, 2.30, -0.95, -123.15, -127.31, -53.72};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(with.steps[7].step.p[k], expected_with[k], 0.005) << k;
    EXPECT_NEAR(without.steps[7].step.p[k], expected_without[k], 0.005) << k;
  }
  // Steps 1-6 and 9-11 do not touch the pair: the same either way.
  for (std::size_t s : {0, 5, 9, 10})
    for (int k = 0; k < 6; ++k) EXPECT_EQ(with.steps[s].step.p[k], without.steps[s].step.p[k]);

  ParameterTable table = with.table();
  const Rebuilt rebuilt = rebuild(table, ZFormBases::kNever);
  const Eigen::Matrix3d back = with.pairs[0].frame.r.transpose();
  const Eigen::Matrix3d measured = back * with.pairs[7].frame.r;
  const Eigen::Matrix3d turn = measured.transpose() * rebuilt.pairs[7].frame.r;
  EXPECT_LT((turn - Eigen::Vector3d(-1, 1, -1).asDiagonal().toDenseMatrix()).norm(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Standard, Srl430d, ::testing::Values(Structure{"srl-430d", "fit/srl-430d.pdb"}),
                         [](const auto&) { return std::string("srl_430d"); });

// ---------------------------------------------------------------------------
// Named pair exemplars from crystals.

struct Exemplar {
  std::string id, type;
  Six p;                 // the table's parameters, two decimals
  Frame frame;           // the table's pair frame, four decimals
};

std::vector<Exemplar> read_exemplars() {
  std::ifstream in(kData + "/standard/pairs/pairs.tsv");
  std::string line;
  std::getline(in, line);
  std::vector<Exemplar> out;
  auto split = [](const std::string& s, char c) {
    std::vector<std::string> parts;
    std::stringstream ss(s);
    for (std::string part; std::getline(ss, part, c);) parts.push_back(part);
    return parts;
  };
  auto vec = [&](const std::string& s) {
    const auto p = split(s, ',');
    return Eigen::Vector3d(std::stod(p[0]), std::stod(p[1]), std::stod(p[2]));
  };
  while (std::getline(in, line)) {
    const auto f = split(line, '\t');
    Exemplar e;
    e.id = f[0];
    e.type = f[1];
    for (int k = 0; k < 6; ++k) e.p[k] = std::stod(f[18 + k]);
    e.frame.o = vec(f[25]);
    e.frame.r.col(0) = vec(f[26]);
    e.frame.r.col(1) = vec(f[27]);
    e.frame.r.col(2) = vec(f[28]);
    out.push_back(e);
  }
  return out;
}

// The atoms a residue shares with its standard base: the ring atoms the
// frames are fitted to, or every base heavy atom (C1' left out).
enum class Atoms { kRing, kHeavy };
struct Matched {
  std::vector<Eigen::Vector3d> standard, observed;
};
Matched matched_atoms(const Residue& residue, char letter, Atoms atoms) {
  static const std::vector<std::string_view> ring = {"C4", "N3", "C2", "N1", "C6", "C5", "N7", "C8", "N9"};
  Matched m;
  for (const StandardAtom& s : standard_base(letter)->atoms) {
    if (s.name == "C1'") continue;
    if (atoms == Atoms::kRing && std::find(ring.begin(), ring.end(), s.name) == ring.end()) continue;
    for (const Atom& a : residue.atoms)
      if (normalised_atom_name(a.name) == s.name) {
        m.standard.push_back(s.xyz());
        m.observed.push_back(a.xyz);
        break;
      }
  }
  return m;
}

double rms(const std::vector<Eigen::Vector3d>& a, const std::vector<Eigen::Vector3d>& b) {
  double sum = 0;
  for (std::size_t k = 0; k < a.size(); ++k) sum += (a[k] - b[k]).squaredNorm();
  return std::sqrt(sum / static_cast<double>(a.size()));
}

struct CrystalPair {
  const Residue *r1, *r2;
  char l1, l2;
  CrystalPair swapped() const { return {r2, r1, l2, l1}; }
};

// The two standard bases placed by the inverse from the pair's parameters,
// superposed as a whole on the crystal pair: the rms distance.
double rebuilt_rms(const CrystalPair& c, const Six& p, bool same_way, Atoms atoms) {
  const PairBases bases = place_pair(p, same_way);
  const Matched m1 = matched_atoms(*c.r1, c.l1, atoms), m2 = matched_atoms(*c.r2, c.l2, atoms);
  std::vector<Eigen::Vector3d> built, observed = m1.observed;
  observed.insert(observed.end(), m2.observed.begin(), m2.observed.end());
  for (const auto& s : m1.standard) built.push_back(bases.base1.apply(s));
  for (const auto& s : m2.standard) built.push_back(bases.base2.apply(s));
  const Frame fit = least_squares_fit(built, observed);
  for (auto& b : built) b = fit.apply(b);
  return rms(built, observed);
}

// The floor: each base's standard shape superposed on its own.
double floor_rms(const CrystalPair& c, Atoms atoms) {
  std::vector<Eigen::Vector3d> placed, observed;
  for (const auto& [r, l] : {std::pair{c.r1, c.l1}, std::pair{c.r2, c.l2}}) {
    const Matched m = matched_atoms(*r, l, atoms);
    const Frame fit = least_squares_fit(m.standard, m.observed);
    for (const auto& s : m.standard) placed.push_back(fit.apply(s));
    observed.insert(observed.end(), m.observed.begin(), m.observed.end());
  }
  return rms(placed, observed);
}

class PairExemplars : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    exemplars_ = new std::vector<Exemplar>(read_exemplars());
    residues_ = new std::map<std::pair<std::string, int>, Residue>(read_residues(kData + "/standard/pairs/pairs.cif"));
  }
  static void TearDownTestSuite() {
    delete exemplars_;
    delete residues_;
  }
  static const Residue& residue(const Exemplar& e, int number) { return residues_->at({e.id, number}); }
  static std::vector<Exemplar>* exemplars_;
  static std::map<std::pair<std::string, int>, Residue>* residues_;
};
std::vector<Exemplar>* PairExemplars::exemplars_ = nullptr;
std::map<std::pair<std::string, int>, Residue>* PairExemplars::residues_ = nullptr;

// Residue 1 as base I, residue 2 as base II: the table's six parameters
// (two decimals) and pair frame (four decimals).
TEST_F(PairExemplars, GiveTheirTableParametersAndPairFrame) {
  ASSERT_EQ(exemplars_->size(), 49u);
  const ResidueNames names;
  double worst_parameter = 0, worst_frame = 0;
  for (const Exemplar& e : *exemplars_) {
    SCOPED_TRACE(e.id + " " + e.type);
    const PairRelation pair = relate_pair(fit_base(residue(e, 1), names).frame, fit_base(residue(e, 2), names).frame);
    for (int k = 0; k < 6; ++k) {
      worst_parameter = std::max(worst_parameter, std::abs(pair.p[k] - e.p[k]));
      EXPECT_NEAR(pair.p[k], e.p[k], 0.005 + 5e-6) << "parameter " << k + 1;
    }
    const double frame_off =
        std::max((pair.frame.r - e.frame.r).cwiseAbs().maxCoeff(), (pair.frame.o - e.frame.o).cwiseAbs().maxCoeff());
    worst_frame = std::max(worst_frame, frame_off);
    EXPECT_LE(frame_off, 5e-5 + 1e-7);
  }
  std::printf("49 exemplars: parameters within %.4f of the table, pair frames within %.1e\n", worst_parameter,
              worst_frame);
}

// Rebuilt from its parameters and superposed on the crystal, each pair
// lands at its floor: on the ring atoms that define the frames exactly with
// its own parameters (either strand order: other parameters, the same
// placement), within 0.005 A with the table's two-decimal ones; on every
// base heavy atom the exocyclic atoms, not fitted, add up to 0.007 A.
TEST_F(PairExemplars, RebuildAtTheirFloorInEitherStrandOrder) {
  const ResidueNames names;
  struct Worst {
    double floor = 0, own = 0, table = 0;
  } worst[2];
  for (const Exemplar& e : *exemplars_) {
    SCOPED_TRACE(e.id + " " + e.type);
    const BaseFit b1 = fit_base(residue(e, 1), names), b2 = fit_base(residue(e, 2), names);
    const CrystalPair crystal{&residue(e, 1), &residue(e, 2), b1.letter, b2.letter};
    const PairRelation forward = relate_pair(b1.frame, b2.frame), backward = relate_pair(b2.frame, b1.frame);
    // The other order reads the other base turned over: shear and buckle
    // change sign, the rest stay ('+' pairs: all six change sign).
    ASSERT_EQ(forward.same_way, backward.same_way);
    for (int k = 0; k < 6; ++k) {
      const bool negated = forward.same_way || k == pair_index::kShear || k == pair_index::kBuckle;
      EXPECT_NEAR(backward.p[k], negated ? -forward.p[k] : forward.p[k], 1e-9) << "parameter " << k + 1;
    }
    for (Atoms atoms : {Atoms::kRing, Atoms::kHeavy}) {
      Worst& w = worst[atoms == Atoms::kRing ? 0 : 1];
      const double floor = floor_rms(crystal, atoms);
      w.floor = std::max(w.floor, floor);
      const double own = rebuilt_rms(crystal, forward.p, forward.same_way, atoms) - floor;
      const double own_swapped = rebuilt_rms(crystal.swapped(), backward.p, backward.same_way, atoms) - floor;
      const double table = rebuilt_rms(crystal, e.p, forward.same_way, atoms) - floor;
      w.own = std::max({w.own, own, own_swapped});
      w.table = std::max(w.table, table);
      EXPECT_NEAR(own, own_swapped, 1e-9);
      EXPECT_GE(own, -1e-12);
      EXPECT_LE(own, atoms == Atoms::kRing ? 1e-9 : 0.01);
      EXPECT_LE(table, atoms == Atoms::kRing ? 0.005 : 0.01);
    }
  }
  for (int k = 0; k < 2; ++k)
    std::printf("%s: floor up to %.4f A; rebuilt above it by up to %.1e A (own parameters, both orders), %.1e A "
                "(table's)\n",
                k == 0 ? "ring atoms" : "base heavy atoms", worst[k].floor, worst[k].own, worst[k].table);
}

}  // namespace
