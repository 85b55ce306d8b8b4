// Checks of the committed template file data/DataSet.dat: its record layout,
// and for each of the fifteen templates the geometry the base-pair builder
// relies on (rigid copy of the standard base, plane z = 0, pairing atoms on
// the x axis, ring on +y, hydrogens, plane-fit order), and the strand
// orientation the templates give the twelve edge/orientation families.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "template_file.hpp"
#include "vec3.hpp"

namespace dataset_test {
namespace {

const TemplateFile& dataset() {
  static const TemplateFile file = read_template_file(DATASET_FILE);
  return file;
}

struct BaseFacts {
  char letter;
  const char* residue;
  bool purine;
  std::vector<std::string> hydrogens;
};

const std::vector<BaseFacts>& bases() {
  static const std::vector<BaseFacts> table = {
      {'A', "ADE", true, {"H2", "H8", "H61", "H62"}},
      {'G', "GUA", true, {"H1", "H8", "H21", "H22"}},
      {'C', "CYT", false, {"H41", "H42", "H5", "H6"}},
      {'U', "URA", false, {"H3", "H5", "H6"}},
      {'T', "THY", false, {"H3", "H6", "H71", "H72", "H73"}},
  };
  return table;
}

const BaseFacts& base_facts(char letter) {
  for (const BaseFacts& b : bases())
    if (b.letter == letter) return b;
  throw std::logic_error("no such base");
}

const std::vector<std::string> kPurineRing = {"N1", "C2", "N3", "C4", "C5", "C6", "N7", "C8", "N9"};
const std::vector<std::string> kPyrimidineRing = {"N1", "C2", "N3", "C4", "C5", "C6"};
constexpr char kEdges[] = {'W', 'H', 'S'};

// The two pairing atoms of an edge, in the order the builder takes them.
std::pair<std::string, std::string> pairing_atoms(char base, char edge) {
  const bool purine = base_facts(base).purine;
  const std::string keto = (base == 'A') ? "N6" : (base == 'G') ? "O6" : (base == 'C') ? "N4" : "O4";
  switch (edge) {
    case 'W': return {purine ? "N1" : "N3", keto};
    case 'H': return {purine ? "N7" : "C5", keto};
    default: return {"C1'", purine ? "N3" : "O2"};
  }
}

const TemplateBlock* find_block(char base, char edge) {
  for (const TemplateBlock& b : dataset().blocks)
    if (b.residue == base_facts(base).residue && b.edge == edge) return &b;
  return nullptr;
}

bool is_hydrogen(const std::string& name) { return !name.empty() && name[0] == 'H'; }
bool in_plane_fit(const std::string& name) { return name != "C1'" && !is_hydrogen(name); }

// Sign of the ring's face: +1 when the ring N1 -> C2 -> N3 turns
// counter-clockwise seen from +z.
double face(const Vec3& n1, const Vec3& c2, const Vec3& n3) {
  return cross(c2 - n1, n3 - n1).z > 0.0 ? 1.0 : -1.0;
}

std::vector<StandardAtom> standard(char base) { return read_standard_base(STANDARD_BASES_FILE, base); }

Vec3 standard_atom(const std::vector<StandardAtom>& atoms, const std::string& name) {
  for (const StandardAtom& a : atoms)
    if (a.name == name) return a.p;
  throw std::runtime_error("standard base lacks " + name);
}

// ---------------------------------------------------------------------------
// The file as records.

const std::regex kF10_7{R"(^ *-?[0-9]+\.[0-9]{7}$)"};
const std::regex kF8_3{R"(^ *-?[0-9]+\.[0-9]{3}$)"};
const std::regex kNegativeZero{R"(^ *-0\.0+$)"};
const std::regex kInteger{R"(^ *-?[0-9]+$)"};

std::string cols(const std::string& s, std::size_t first, std::size_t last) {
  return s.size() < last ? std::string() : s.substr(first - 1, last - first + 1);
}

void expect_real_field(const std::string& field, const std::regex& form, const std::string& where) {
  EXPECT_TRUE(std::regex_match(field, form)) << where << ": '" << field << "'";
  EXPECT_FALSE(std::regex_match(field, kNegativeZero)) << where << ": negative zero '" << field << "'";
}

TEST(TemplateFileLayout, OpensWithCitingRemarksThenHoldsFifteenBlocksInSlotOrder) {
  const TemplateFile& file = dataset();
  ASSERT_FALSE(file.preamble.empty());
  std::string text;
  for (const std::string& line : file.preamble) {
    EXPECT_EQ(line.substr(0, 6), "REMARK") << line;
    EXPECT_LE(line.size(), 80u) << line;
    text += line + "\n";
  }
  EXPECT_NE(text.find("Olson et al. (2001)"), std::string::npos);
  EXPECT_NE(text.find("Clowney et al."), std::string::npos);
  EXPECT_NE(text.find("template = R * standard + t"), std::string::npos);

  ASSERT_EQ(file.blocks.size(), 15u);
  std::size_t k = 0;
  for (const BaseFacts& b : bases())
    for (char edge : kEdges) {
      EXPECT_EQ(file.blocks[k].residue, b.residue) << "block " << k + 1;
      EXPECT_EQ(file.blocks[k].edge, edge) << "block " << k + 1;
      ++k;
    }
}

TEST(TemplateFileLayout, EveryRecordHasItsFieldsInTheirColumns) {
  const TemplateFile& file = dataset();
  std::size_t i = file.preamble.size();
  for (const TemplateBlock& block : file.blocks) {
    const std::string label = block.residue + " " + block.edge;
    const std::string& header = file.lines.at(i++);
    EXPECT_EQ(cols(header, 1, 8), "COMPND  ") << label;
    EXPECT_EQ(cols(header, 12, 12), " ") << label;
    EXPECT_EQ(cols(header, 14, 18), "     ") << label;
    EXPECT_TRUE(std::regex_match(cols(header, 19, 21), kInteger)) << label << ": " << header;
    EXPECT_GE(block.count, 4) << label;
    EXPECT_LE(block.count, 40) << label;

    for (int r = 0; r < 4; ++r) {
      const std::string& rec = file.lines.at(i++);
      EXPECT_EQ(cols(rec, 1, 23), r == 0 ? "REMARK  TRANSLATION    " : "REMARK  ROTATION       ")
          << label << ": " << rec;
      EXPECT_EQ(rec.size(), 53u) << label << ": " << rec;
      for (std::size_t f = 0; f < 3; ++f)
        expect_real_field(cols(rec, 24 + 10 * f, 33 + 10 * f), kF10_7, label);
    }
    for (int n = 0; n < block.count; ++n) {
      const std::string& rec = file.lines.at(i++);
      EXPECT_EQ(cols(rec, 1, 4), "ATOM") << label << ": " << rec;
      EXPECT_TRUE(std::regex_match(cols(rec, 5, 11), kInteger)) << label << ": " << rec;
      EXPECT_EQ(cols(rec, 12, 13), "  ") << label << ": " << rec;
      EXPECT_EQ(cols(rec, 18, 18), " ") << label << ": " << rec;
      EXPECT_EQ(cols(rec, 19, 21), block.residue) << label << ": " << rec;
      EXPECT_EQ(rec.size(), 54u) << label << ": " << rec;
      for (std::size_t f = 0; f < 3; ++f)
        expect_real_field(cols(rec, 31 + 8 * f, 38 + 8 * f), kF8_3, label);
    }
  }
  EXPECT_EQ(i, file.lines.size()) << "records after the last block";
}

// ---------------------------------------------------------------------------
// Each template.

struct TemplateKey {
  char base;
  char edge;
};

std::vector<TemplateKey> all_templates() {
  std::vector<TemplateKey> keys;
  for (const BaseFacts& b : bases())
    for (char e : kEdges) keys.push_back({b.letter, e});
  return keys;
}

void PrintTo(const TemplateKey& key, std::ostream* os) { *os << key.base << " " << key.edge; }

class EachTemplate : public ::testing::TestWithParam<TemplateKey> {
 protected:
  void SetUp() override {
    block_ = find_block(GetParam().base, GetParam().edge);
    ASSERT_NE(block_, nullptr) << "no block for " << GetParam().base << " " << GetParam().edge;
    facts_ = &base_facts(GetParam().base);
    standard_ = standard(GetParam().base);
    ASSERT_FALSE(standard_.empty());
  }
  const Vec3& at(const std::string& name) const { return block_->at(name); }
  const std::vector<std::string>& ring() const { return facts_->purine ? kPurineRing : kPyrimidineRing; }

  const TemplateBlock* block_ = nullptr;
  const BaseFacts* facts_ = nullptr;
  std::vector<StandardAtom> standard_;
};

TEST_P(EachTemplate, HoldsTheStandardAtomsFirstThenTheBaseHydrogens) {
  std::vector<std::string> heavy, hydrogens;
  for (const TemplateAtom& a : block_->atoms) {
    EXPECT_EQ(a.residue, block_->residue) << a.name;
    if (is_hydrogen(a.name)) {
      hydrogens.push_back(a.name);
    } else {
      EXPECT_TRUE(hydrogens.empty()) << a.name << " follows a hydrogen";
      heavy.push_back(a.name);
    }
  }
  std::vector<std::string> expected_heavy;
  for (const StandardAtom& s : standard_) expected_heavy.push_back(s.name);
  std::sort(heavy.begin(), heavy.end());
  std::sort(expected_heavy.begin(), expected_heavy.end());
  EXPECT_EQ(heavy, expected_heavy);
  std::vector<std::string> expected_h = facts_->hydrogens;
  std::sort(hydrogens.begin(), hydrogens.end());
  std::sort(expected_h.begin(), expected_h.end());
  EXPECT_EQ(hydrogens, expected_h);
  EXPECT_NE(block_->find("C1'"), nullptr);
  EXPECT_EQ(static_cast<std::size_t>(block_->count), block_->atoms.size());
  EXPECT_LE(block_->atoms.size(), 40u);
}

TEST_P(EachTemplate, IsTheRecordedRigidMotionOfItsStandardBase) {
  std::vector<Vec3> from, to;
  for (const StandardAtom& s : standard_) {
    from.push_back(s.p);
    to.push_back(at(s.name));
  }
  EXPECT_LE(superposed_rmsd(to, from), 0.002);

  // The TRANSLATION and ROTATION records: template = R * standard + t.
  const auto& r = block_->rotation;
  const Vec3 rows[3] = {{r[0][0], r[0][1], r[0][2]}, {r[1][0], r[1][1], r[1][2]}, {r[2][0], r[2][1], r[2][2]}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(dot(rows[i], rows[j]), i == j ? 1.0 : 0.0, 1e-6);
  EXPECT_NEAR(dot(cross(rows[0], rows[1]), rows[2]), 1.0, 1e-6) << "not a proper rotation";
  const Vec3 t{block_->translation[0], block_->translation[1], block_->translation[2]};
  for (const StandardAtom& s : standard_) {
    const Vec3 moved = Vec3{dot(rows[0], s.p), dot(rows[1], s.p), dot(rows[2], s.p)} + t;
    EXPECT_LE(distance(moved, at(s.name)), 0.001) << s.name;
  }
}

TEST_P(EachTemplate, LiesInThePlaneZ0ExceptTheTwoMethylHydrogensOutOfIt) {
  for (const TemplateAtom& a : block_->atoms) {
    const bool out_of_plane = block_->residue == "THY" && (a.name == "H72" || a.name == "H73");
    if (out_of_plane) {
      EXPECT_GT(std::abs(a.p.z), 0.8) << a.name;
    } else {
      EXPECT_LE(std::abs(a.p.z), 0.001 + 1e-9) << a.name;
    }
  }
}

TEST_P(EachTemplate, HasItsEdgesPairingAtomsOnTheXAxisFirstAtTheOrigin) {
  const auto [first, second] = pairing_atoms(GetParam().base, GetParam().edge);
  const Vec3 p1 = at(first);
  const Vec3 p2 = at(second);
  EXPECT_LE(norm(p1), 1e-9) << first;
  EXPECT_LE(std::abs(p2.y), 1e-9) << second;
  EXPECT_LE(std::abs(p2.z), 0.001 + 1e-9) << second;
  EXPECT_GT(p2.x, 2.0) << second;
}

TEST_P(EachTemplate, HasItsRingOnThePlusYSide) {
  double y = 0.0;
  for (const std::string& n : ring()) {
    EXPECT_GE(at(n).y, 0.0) << n << " below the pairing line";
    y += at(n).y;
  }
  EXPECT_GT(y / static_cast<double>(ring().size()), 1.0);
}

TEST_P(EachTemplate, KeepsConsecutivePlaneAtomsOffOneLineSoThePlaneNormalIsZ) {
  std::vector<Vec3> plane;
  std::vector<std::string> names;
  for (const TemplateAtom& a : block_->atoms)
    if (in_plane_fit(a.name)) {
      plane.push_back(a.p);
      names.push_back(a.name);
    }
  ASSERT_GE(plane.size(), 4u);
  for (std::size_t i = 0; i + 2 < plane.size(); ++i)
    EXPECT_GE(smallest_height(plane[i], plane[i + 1], plane[i + 2]), 0.3)
        << names[i] << " " << names[i + 1] << " " << names[i + 2];

  // The builder's plane normal: the running mean of the normals of
  // consecutive triples, each turned to agree with the mean so far.
  auto triple_normal = [&](std::size_t k) {
    const Vec3 n = cross(plane[k] - plane[k + 1], plane[k] - plane[k + 2]);
    return (1.0 / norm(n)) * n;
  };
  Vec3 mean = triple_normal(0);
  for (std::size_t k = 1; k + 2 < plane.size(); ++k) {
    Vec3 n = triple_normal(k);
    if (dot(mean, n) < 0.0) n = -1.0 * n;
    mean = mean + n;
    mean = (1.0 / norm(mean)) * mean;
  }
  EXPECT_GT(std::abs(mean.z), 0.99999);
}

// How a hydrogen sits on its parent atom.
enum class Placement {
  RingBisector,  // along the exterior bisector of the ring angle a-parent-b
  Amino,         // H-N-a 120 degrees, on the side of the N-a line where b lies
  Methyl,        // H-C7-a tetrahedral
};

struct HydrogenCase {
  char base;
  const char* name;
  const char* parent;
  Placement placement;
  const char* a;
  const char* b;
  double bond;
};

constexpr double kNH = 1.01, kCH = 1.08, kCH3 = 1.09;
constexpr double kTetrahedral = 109.47122063449069;  // acos(-1/3) in degrees

const HydrogenCase kHydrogenCases[] = {
    {'A', "H2", "C2", Placement::RingBisector, "N1", "N3", kCH},
    {'A', "H8", "C8", Placement::RingBisector, "N7", "N9", kCH},
    {'A', "H61", "N6", Placement::Amino, "C6", "N1", kNH},
    {'A', "H62", "N6", Placement::Amino, "C6", "N7", kNH},
    {'G', "H1", "N1", Placement::RingBisector, "C2", "C6", kNH},
    {'G', "H8", "C8", Placement::RingBisector, "N7", "N9", kCH},
    {'G', "H21", "N2", Placement::Amino, "C2", "N3", kNH},
    {'G', "H22", "N2", Placement::Amino, "C2", "N1", kNH},
    {'C', "H41", "N4", Placement::Amino, "C4", "N3", kNH},
    {'C', "H42", "N4", Placement::Amino, "C4", "C5", kNH},
    {'C', "H5", "C5", Placement::RingBisector, "C4", "C6", kCH},
    {'C', "H6", "C6", Placement::RingBisector, "C5", "N1", kCH},
    {'U', "H3", "N3", Placement::RingBisector, "C2", "C4", kNH},
    {'U', "H5", "C5", Placement::RingBisector, "C4", "C6", kCH},
    {'U', "H6", "C6", Placement::RingBisector, "C5", "N1", kCH},
    {'T', "H3", "N3", Placement::RingBisector, "C2", "C4", kNH},
    {'T', "H6", "C6", Placement::RingBisector, "C5", "N1", kCH},
    {'T', "H71", "C7", Placement::Methyl, "C5", "C4", kCH3},
    {'T', "H72", "C7", Placement::Methyl, "C5", "C4", kCH3},
    {'T', "H73", "C7", Placement::Methyl, "C5", "C4", kCH3},
};

// Side of q relative to the line from p through r, seen from +z.
double side(Vec3 p, Vec3 r, Vec3 q) { return cross(r - p, q - p).z; }

TEST_P(EachTemplate, PlacesEachHydrogenAtItsBondLengthAndAngles) {
  constexpr double kAngleTolerance = 0.25;  // degrees; coordinates are rounded to 0.001
  int seen = 0;
  for (const HydrogenCase& h : kHydrogenCases) {
    if (h.base != GetParam().base) continue;
    ++seen;
    SCOPED_TRACE(h.name);
    const Vec3 hp = at(h.name), parent = at(h.parent), a = at(h.a), b = at(h.b);
    EXPECT_NEAR(distance(hp, parent), h.bond, 0.002);
    switch (h.placement) {
      case Placement::RingBisector: {
        const double to_a = angle_deg(a, parent, hp);
        const double to_b = angle_deg(b, parent, hp);
        EXPECT_NEAR(to_a, to_b, kAngleTolerance);
        EXPECT_NEAR(to_a + to_b + angle_deg(a, parent, b), 360.0, kAngleTolerance) << "not exterior";
        break;
      }
      case Placement::Amino:
        EXPECT_NEAR(angle_deg(a, parent, hp), 120.0, kAngleTolerance);
        EXPECT_GT(side(a, parent, hp) * side(a, parent, b), 0.0) << "not on the " << h.b << " side";
        break;
      case Placement::Methyl:
        EXPECT_NEAR(angle_deg(a, parent, hp), kTetrahedral, kAngleTolerance);
        for (const char* other : {"H71", "H72", "H73"}) {
          if (std::string(other) == h.name) continue;
          EXPECT_NEAR(angle_deg(at(other), parent, hp), kTetrahedral, kAngleTolerance) << other;
        }
        break;
    }
  }
  EXPECT_EQ(static_cast<std::size_t>(seen), facts_->hydrogens.size());
}

INSTANTIATE_TEST_SUITE_P(AllFifteen, EachTemplate, ::testing::ValuesIn(all_templates()),
                         [](const ::testing::TestParamInfo<TemplateKey>& info) {
                           return std::string(base_facts(info.param.base).residue) + "_" +
                                  info.param.edge;
                         });

// The thymine methyl group: H71 in the base plane, anti to C4 (eclipsing
// C5-C6); H72 and H73 turned by +120 and -120 degrees about C5->C7.
TEST(ThymineTemplates, PutH71InThePlaneAntiToC4AndH72H73OnOppositeFaces) {
  for (char edge : kEdges) {
    SCOPED_TRACE(std::string("THY ") + edge);
    const TemplateBlock* t = find_block('T', edge);
    ASSERT_NE(t, nullptr);
    const Vec3 c4 = t->at("C4"), c5 = t->at("C5"), c7 = t->at("C7");
    const Vec3 h71 = t->at("H71"), h72 = t->at("H72"), h73 = t->at("H73");
    EXPECT_NEAR(std::abs(dihedral_deg(c4, c5, c7, h71)), 180.0, 0.5);
    EXPECT_LE(std::abs(h71.z - c7.z), 0.001 + 1e-9);
    EXPECT_NEAR(std::abs(dihedral_deg(h71, c5, c7, h72)), 120.0, 0.5);
    EXPECT_NEAR(std::abs(dihedral_deg(h71, c5, c7, h73)), 120.0, 0.5);
    EXPECT_LT(h72.z * h73.z, 0.0);
  }
}

// ---------------------------------------------------------------------------
// Pairs.
//
// The builder takes the first base from its template as it stands and the
// second from its template by a half-turn about x, (x, y, z) -> (x, -y, -z),
// in a cis pair, and by a half-turn about z, (x, y, z) -> (-x, -y, z), in a
// trans pair. Two bases run antiparallel when they show opposite faces to +z
// (as in the ideal Watson-Crick pair, whose partner base is the half-turn
// about x of its standard base), parallel when they show the same face. The
// pair is cis when the two glycosidic bonds point to the same side of the
// line joining the bases (the y axis), trans otherwise.

struct Family {
  char edge1;
  char edge2;
  bool trans;
  bool parallel;
};

// Local strand orientation of the twelve families (Leontis & Westhof 2001).
constexpr Family kFamilies[] = {
    {'W', 'W', false, false}, {'W', 'W', true, true},  {'W', 'H', false, true},
    {'W', 'H', true, false},  {'W', 'S', false, false}, {'W', 'S', true, true},
    {'H', 'H', false, false}, {'H', 'H', true, true},  {'H', 'S', false, true},
    {'H', 'S', true, false},  {'S', 'S', false, false}, {'S', 'S', true, true},
};

// Face relative to the standard base: +1 when the template shows the face
// the standard base shows to +z.
double relative_face(const TemplateBlock& block, char base) {
  const std::vector<StandardAtom> s = standard(base);
  return face(block.at("N1"), block.at("C2"), block.at("N3")) *
         face(standard_atom(s, "N1"), standard_atom(s, "C2"), standard_atom(s, "N3"));
}

// x component of the glycosidic bond, from the base's N9 or N1 to C1'.
double glycosidic_x(const TemplateBlock& block, char base) {
  const char* n = base_facts(base).purine ? "N9" : "N1";
  return block.at("C1'").x - block.at(n).x;
}

TEST(PairsFromTheTemplates, GiveTheTwelveFamiliesTheirStrandOrientationAndCisTrans) {
  for (const Family& f : kFamilies) {
    for (const BaseFacts& b1 : bases()) {
      for (const BaseFacts& b2 : bases()) {
        const TemplateBlock* t1 = find_block(b1.letter, f.edge1);
        const TemplateBlock* t2 = find_block(b2.letter, f.edge2);
        ASSERT_NE(t1, nullptr);
        ASSERT_NE(t2, nullptr);
        SCOPED_TRACE(std::string(f.trans ? "t" : "c") + f.edge1 + f.edge2 + " " + b1.letter +
                     b2.letter);
        const double face1 = relative_face(*t1, b1.letter);
        const double face2 = relative_face(*t2, b2.letter) * (f.trans ? 1.0 : -1.0);
        EXPECT_EQ(face1 == face2, f.parallel) << (f.parallel ? "expected parallel" : "expected antiparallel");

        const double g1 = glycosidic_x(*t1, b1.letter);
        const double g2 = glycosidic_x(*t2, b2.letter) * (f.trans ? -1.0 : 1.0);
        EXPECT_GT(std::abs(g1), 0.3);
        EXPECT_EQ(g1 * g2 > 0.0, !f.trans) << (f.trans ? "expected trans" : "expected cis");
      }
    }
  }
}

}  // namespace
}  // namespace dataset_test
