// Models built through the program with its own template data file: the
// pairs that come out must have the chemistry of real base pairs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"

using namespace strandor::testing;

namespace {

struct Point {
  double x = 0, y = 0, z = 0;
};
Point operator-(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point cross(const Point& a, const Point& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const Point& a) { return std::sqrt(dot(a, a)); }
double distance(const Point& a, const Point& b) { return length(a - b); }

// One residue of a written model: its atoms by name, in file order.
struct Residue {
  char letter = ' ';
  std::map<std::string, Point> atoms;
  const Point& at(const std::string& name) const {
    auto it = atoms.find(name);
    if (it == atoms.end()) throw std::runtime_error("no atom " + name);
    return it->second;
  }
};

// Residues by number, from the ATOM records of a coordinate file.
std::map<int, Residue> read_model(const std::string& pdb) {
  std::map<int, Residue> model;
  std::istringstream in(pdb);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM", 0) != 0) continue;
    std::string name = line.substr(13, 4);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const int number = std::stoi(line.substr(22, 4));
    Residue& r = model[number];
    r.letter = line[19];
    r.atoms[name] = {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))};
  }
  return model;
}

bool is_purine(char b) { return b == 'A' || b == 'G'; }

// The normal of a base's face, from its own ring atoms.
Point face_normal(const Residue& r) {
  if (is_purine(r.letter)) {
    const Point& n9 = r.at("N9");
    return cross(r.at("C4") - n9, r.at("C8") - n9);
  }
  const Point& n1 = r.at("N1");
  return cross(r.at("C2") - n1, r.at("C6") - n1);
}

bool is_hydrogen(const std::string& name) { return name[0] == 'H'; }

// A direct-mode record: step of a B-DNA helix, the pair parameters all zero
// but for stretch.
std::string pair_record(char b1, char b2, char e1, char e2, char orient, double stretch) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%c %c %c %c%c  %8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f%8.2f\n", b1, b2,
                e1, e2, orient, 0.0, 0.0, 36.0, 0.0, 0.0, 3.38, 0.0, 0.0, 0.0, 0.0, 0.0, stretch);
  return buf;
}

struct Built {
  ProgramRun run;
  std::map<int, Residue> model;
};

Built build(const std::string& parameters, const std::string& sequence = "") {
  TempDir dir;
  dir.write("DataSet.dat", real_templates());
  dir.write("parameter.loc", parameters);
  if (!sequence.empty()) dir.write("sequence.ply", sequence);
  Built b;
  b.run = run_program(dir.path(), {});
  if (dir.exists("allatoms.pdb")) b.model = read_model(dir.read("allatoms.pdb"));
  return b;
}

// The Watson-Crick hydrogen bonds of a pair, by the purine's and the
// pyrimidine's atom names, with the distance range each must fall in.
struct Bond {
  const char* purine_atom;
  const char* pyrimidine_atom;
  double low, high;
};

std::vector<Bond> watson_crick_bonds(char purine, double low, double high) {
  if (purine == 'A') return {{"N1", "N3", low, high}, {"N6", "O4", low, high}};
  return {{"N1", "N3", low, high}, {"O6", "N4", low, high}, {"N2", "O2", 2.55, 3.0}};
}

TEST(RealTemplates, WatsonCrickPairsHaveTheirHydrogenBonds) {
  const std::vector<std::pair<char, char>> pairs = {{'A', 'T'}, {'T', 'A'}, {'A', 'U'},
                                                    {'U', 'A'}, {'G', 'C'}, {'C', 'G'}};
  for (const auto& [b1, b2] : pairs) {
    SCOPED_TRACE((std::string{b1, '-', b2}));
    const Built b = build("1 0 1\n" + pair_record(b1, b2, 'W', 'W', 'C', 2.9));
    ASSERT_EQ(b.run.status, 0) << b.run.out << b.run.err;
    const Residue& first = b.model.at(1);
    const Residue& second = b.model.at(2);
    const Residue& purine = is_purine(b1) ? first : second;
    const Residue& pyrimidine = is_purine(b1) ? second : first;
    for (const Bond& bond : watson_crick_bonds(purine.letter, 2.85, 2.95)) {
      const double d = distance(purine.at(bond.purine_atom), pyrimidine.at(bond.pyrimidine_atom));
      EXPECT_GE(d, bond.low) << bond.purine_atom << "-" << bond.pyrimidine_atom;
      EXPECT_LE(d, bond.high) << bond.purine_atom << "-" << bond.pyrimidine_atom;
    }
    const double c1c1 = distance(first.at("C1'"), second.at("C1'"));
    EXPECT_GE(c1c1, 10.3);
    EXPECT_LE(c1c1, 10.8);
    for (const auto& [n1, p1] : first.atoms)
      for (const auto& [n2, p2] : second.atoms)
        if (!is_hydrogen(n1) && !is_hydrogen(n2)) {
          EXPECT_GE(distance(p1, p2), 2.5) << n1 << "-" << n2;
        }
  }
}

// The twelve edge/orientation families. In real structures cis W/W, trans
// W/H, cis W/S, cis H/H, trans H/S and cis S/S join antiparallel strands: the
// two bases show opposite faces (their ring normals point opposite ways); the
// other six join parallel strands.
TEST(RealTemplates, EveryFamilyHasParallelPlanesAndItsStrandOrientation) {
  struct Family {
    char e1, e2, orient;
    bool antiparallel;
  };
  const Family families[] = {
      {'W', 'W', 'C', true},  {'W', 'W', 'T', false}, {'W', 'H', 'C', false}, {'W', 'H', 'T', true},
      {'W', 'S', 'C', true},  {'W', 'S', 'T', false}, {'H', 'H', 'C', true},  {'H', 'H', 'T', false},
      {'H', 'S', 'C', false}, {'H', 'S', 'T', true},  {'S', 'S', 'C', true},  {'S', 'S', 'T', false},
  };
  // Purine and pyrimidine partners, both ways round.
  const std::pair<char, char> bases[] = {{'G', 'C'}, {'C', 'A'}, {'A', 'G'}, {'U', 'T'}};
  std::string records;
  int n = 0;
  for (const Family& f : families)
    for (const auto& [b1, b2] : bases) {
      records += pair_record(b1, b2, f.e1, f.e2, f.orient, 3.0);
      ++n;
    }
  const Built b = build(std::to_string(n) + " 0 1\n" + records);
  ASSERT_EQ(b.run.status, 0) << b.run.out << b.run.err;
  int i = 0;
  for (const Family& f : families)
    for (const auto& [b1, b2] : bases) {
      ++i;
      SCOPED_TRACE((std::string{b1, '-', b2, ' ', f.orient, f.e1, f.e2}));
      // Pair i: first base residue i, second base residue 2n + 1 - i.
      const Residue& first = b.model.at(i);
      const Residue& second = b.model.at(2 * n + 1 - i);
      ASSERT_EQ(first.letter, b1);
      ASSERT_EQ(second.letter, b2);
      const Point u = face_normal(first);
      const Point w = face_normal(second);
      const double cosine = dot(u, w) / (length(u) * length(w));
      EXPECT_GT(std::fabs(cosine), 0.995) << "base planes not parallel";
      EXPECT_EQ(cosine < 0, f.antiparallel) << "cosine of the face normals " << cosine;
    }
}

TEST(RealTemplates, SequenceModeDodecamerHasWatsonCrickDistances) {
  std::string parameters = "12 1 1\n";
  const char letters[] = "AGCT";
  for (char a : std::string(letters, 4))
    for (char c : std::string(letters, 4)) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "%c %c      %8.2f%8.2f%8.2f%8.2f%8.2f%8.2f\n", a, c, 0.0, 0.0, 36.0, 0.0, 0.0,
                    3.38);
      parameters += buf;
    }
  const Built b = build(parameters, "CGCGAATTCGCG\nA\n");
  ASSERT_EQ(b.run.status, 0) << b.run.out << b.run.err;
  ASSERT_EQ(b.model.size(), 24u);
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE("pair " + std::to_string(i));
    const Residue& first = b.model.at(i);
    const Residue& second = b.model.at(25 - i);
    const Residue& purine = is_purine(first.letter) ? first : second;
    const Residue& pyrimidine = is_purine(first.letter) ? second : first;
    for (const Bond& bond : watson_crick_bonds(purine.letter, 2.7, 3.1)) {
      if (std::string(bond.purine_atom) == "N2") continue;
      const double d = distance(purine.at(bond.purine_atom), pyrimidine.at(bond.pyrimidine_atom));
      EXPECT_GE(d, bond.low) << bond.purine_atom << "-" << bond.pyrimidine_atom;
      EXPECT_LE(d, bond.high) << bond.purine_atom << "-" << bond.pyrimidine_atom;
    }
  }
}

// Every atom the templates hold reaches the model, hydrogens included, and
// the report lists one C1' per base.
TEST(RealTemplates, ModelsCarryEveryTemplateAtom) {
  const Built b = build("2 0 1\n" + pair_record('G', 'C', 'W', 'W', 'C', 2.9) + pair_record('A', 'T', 'W', 'W', 'C', 2.9));
  ASSERT_EQ(b.run.status, 0) << b.run.out << b.run.err;
  const std::map<char, std::vector<std::string>> expected = {
      {'G', {"C1'", "N9", "C8", "N7", "C5", "C6", "O6", "N1", "C2", "N2", "N3", "C4", "H8", "H1", "H21", "H22"}},
      {'C', {"C1'", "N1", "C2", "O2", "N3", "C4", "N4", "C5", "C6", "H41", "H42", "H5", "H6"}},
      {'A', {"C1'", "N9", "C8", "N7", "C5", "C6", "N6", "N1", "C2", "N3", "C4", "H2", "H8", "H61", "H62"}},
      {'T', {"C1'", "N1", "C2", "O2", "N3", "C4", "O4", "C5", "C7", "C6", "H3", "H6", "H71", "H72", "H73"}},
  };
  for (const auto& [number, residue] : b.model) {
    SCOPED_TRACE("residue " + std::to_string(number));
    const std::vector<std::string>& names = expected.at(residue.letter);
    EXPECT_EQ(residue.atoms.size(), names.size());
    for (const std::string& name : names) EXPECT_TRUE(residue.atoms.count(name)) << name;
  }
}

}  // namespace

namespace {

// The bundled examples run as docs/file-formats.md shows: the console lists
// the steps (sequence mode), the report the two strands and one C1' per
// base, and the model every base of every pair.
TEST(RealTemplates, BundledExamplesRunAsDocumented) {
  struct Example {
    const char* folder;
    int pairs;
    bool sequence_mode;
    const char* first_strand;
    const char* symbols1;
    const char* symbols2;
    const char* second_strand;
  };
  const Example examples[] = {
      {"bdna", 12, true, "CGCGAATTCGCG", "||||||||||||", "||||||||||||", "GCGCTTAAGCGC"},
      {"arna", 12, false, "CGCGAAUUCGCG", "||||||||||||", "||||||||||||", "GCGCUUAAGCGC"},
      {"noncanonical", 7, false, "CAGUGGC", "|*|||||", "|-|*|||", "GGCACUG"},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.folder);
    TempDir dir;
    for (const auto& f : std::filesystem::directory_iterator(examples_dir() / e.folder))
      dir.write(f.path().filename().string(), read_file(f.path()));
    dir.write("DataSet.dat", real_templates());
    const ProgramRun run = run_program(dir.path(), {});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::string announcement =
        " \n         Coordinates of the generated model are storedin : allatoms.pdb \n \n"
        "           ==================OOO=================\n \n";
    ASSERT_EQ(run.out.substr(0, banner_text().size() + announcement.size()), banner_text() + announcement);
    const std::string listing = run.out.substr(banner_text().size() + announcement.size());
    const long lines = std::count(listing.begin(), listing.end(), '\n');
    EXPECT_EQ(lines, e.sequence_mode ? 16 + e.pairs : 0) << listing;

    const std::string n = std::to_string(e.pairs);
    std::istringstream report(dir.read("double.hlx"));
    std::vector<std::string> records;
    for (std::string line; std::getline(report, line);) records.push_back(line);
    ASSERT_EQ(records.size(), 5u + 2u * static_cast<unsigned>(e.pairs));
    EXPECT_EQ(records[0], "Sequence of Generated Nucleotides:");
    EXPECT_EQ(records[1], std::string(" 5'-") + e.first_strand + "-3'");
    EXPECT_EQ(records[2], std::string("    ") + e.symbols1);
    EXPECT_EQ(records[3], std::string("    ") + e.symbols2);
    EXPECT_EQ(records[4], std::string(" 3'-") + e.second_strand + "-5'\\n");

    const std::map<int, Residue> model = read_model(dir.read("allatoms.pdb"));
    ASSERT_EQ(model.size(), 2u * static_cast<unsigned>(e.pairs));
    for (int i = 1; i <= e.pairs; ++i) {
      EXPECT_EQ(model.at(i).letter, e.first_strand[i - 1]);
      EXPECT_EQ(model.at(2 * e.pairs + 1 - i).letter, e.second_strand[i - 1]);
      // The report lists pair i's two C1' atoms as records 6 + 2(i-1) and
      // 7 + 2(i-1), with the coordinates the model gives them.
      for (int b = 0; b < 2; ++b) {
        const Residue& r = model.at(b == 0 ? i : 2 * e.pairs + 1 - i);
        const Point& c1 = r.at("C1'");
        char expected[64];
        std::snprintf(expected, sizeof expected, "%10.3f%10.3f%10.3f   %c", c1.x, c1.y, c1.z, r.letter);
        EXPECT_EQ(records[static_cast<std::size_t>(5 + 2 * (i - 1) + b)], expected);
      }
    }
  }
}

}  // namespace
