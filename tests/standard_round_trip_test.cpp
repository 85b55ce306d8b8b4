// The standard reference frame through the two programs: structures
// analysed by strandor-fit --standard against the reference tables, models
// built by strandor --steps measured back, the round trip structure -> file
// -> model, the named pair exemplars rebuilt in both strand orders, either
// base on strand I, and the bases' continuity through propeller 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/reference_table.hpp"
#include "fit/command.hpp"
#include "fit/structure_file.hpp"
#include "model/standard_templates.hpp"
#include "standard/analysis.hpp"
#include "standard/base_frame.hpp"
#include "standard/parameter_file.hpp"
#include "support/run_program.hpp"
#include "textio/units.hpp"

namespace {

using namespace strandor::standard;
using strandor::fit::FileChain;
using strandor::fit::FileResidue;
using strandor::testing::ProgramRun;
using strandor::testing::run_program;
using strandor::testing::TempDir;

const std::string kData = STRANDOR_TEST_DATA;
const std::string kTemplates = STRANDOR_REAL_TEMPLATES;

// ---------------------------------------------------------------------------
// The programs.

// strandor-fit on the words; its standard output and error are dropped.
int fit(const std::vector<std::string>& words) {
  std::ostringstream out, err;
  const int status = strandor::fit::fit_command(words, kTemplates, out, err);
  EXPECT_EQ(status, 0) << err.str();
  return status;
}

// The --standard file of a structure (a pair list's text, if any).
std::string standard_file(const std::string& structure, const std::string& pair_list = "",
                          const std::vector<std::string>& more = {}) {
  TempDir dir;
  std::vector<std::string> words = {"--standard", (dir / "s.par").string()};
  if (!pair_list.empty()) {
    dir.write("p.pairs", pair_list);
    words.insert(words.end(), {"--pairs", (dir / "p.pairs").string()});
  }
  words.insert(words.end(), more.begin(), more.end());
  words.push_back(structure);
  if (fit(words) != 0) return {};
  return dir.read("s.par");
}

// The model strandor --steps builds from the parameter file, bases only,
// as an mmCIF file's text.
std::string steps_model(const std::string& parameters) {
  TempDir dir;
  dir.write("DataSet.dat", strandor::testing::real_templates());
  dir.write("s.par", parameters);
  const ProgramRun run = run_program(dir.path(), {"--steps", "s.par", "--model", "m.cif", "--bases-only"});
  EXPECT_EQ(run.status, 0) << run.err;
  return dir.exists("m.cif") ? dir.read("m.cif") : std::string();
}

// The same model's standard parameter file, its two chains paired
// antiparallel.
std::string measured_back(const std::string& model_cif) {
  TempDir dir;
  dir.write("m.cif", model_cif);
  return standard_file((dir / "m.cif").string());
}

// ---------------------------------------------------------------------------
// Structures and their bases.

std::vector<FileChain> read_chains(const std::string& text, const std::string& name) {
  return strandor::fit::read_first_model(text, name);
}

const FileResidue& residue(const std::vector<FileChain>& chains, const std::string& chain, int number) {
  for (const FileChain& c : chains)
    if (c.name == chain)
      for (const FileResidue& r : c.residues)
        if (r.number == number) return r;
  throw std::runtime_error("no residue " + chain + ":" + std::to_string(number));
}

Residue residue_of(const FileResidue& r) {
  Residue out{r.name, r.name + std::to_string(r.number), {}};
  for (const auto& a : r.atoms) out.atoms.push_back({a.name, a.altloc, {a.x, a.y, a.z}});
  return out;
}

// The atoms of a residue by name: its base heavy atoms and C1' (no
// hydrogen), or its ring atoms alone.
enum class Atoms { kHeavyAndC1, kRing };
std::map<std::string, Eigen::Vector3d> atoms_of(const Residue& r, Atoms which) {
  static const std::vector<std::string> ring = {"C4", "N3", "C2", "N1", "C6", "C5", "N7", "C8", "N9"};
  std::map<std::string, Eigen::Vector3d> out;
  for (const Atom& a : r.atoms) {
    const std::string name = normalised_atom_name(a.name);
    if (name.empty() || name[0] == 'H') continue;
    if (which == Atoms::kRing && std::find(ring.begin(), ring.end(), name) == ring.end()) continue;
    if (name.find('\'') != std::string::npos && name != "C1'") continue;
    if (name[0] == 'P' || name == "OP1" || name == "OP2") continue;
    out.emplace(name, a.xyz);
  }
  return out;
}

// The program's template of a base: its Watson-Crick block of the template
// file, the atoms by name.
std::map<std::string, Eigen::Vector3d> template_atoms(char letter) {
  static std::map<char, std::map<std::string, Eigen::Vector3d>> cache;
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (cache.count(upper)) return cache[upper];
  const std::map<char, std::string> residues = {{'A', "ADE"}, {'G', "GUA"}, {'C', "CYT"}, {'U', "URA"}, {'T', "THY"}};
  std::istringstream in(strandor::testing::real_templates());
  std::map<std::string, Eigen::Vector3d> out;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("COMPND", 0) == 0) inside = line.substr(8, 5) == residues.at(upper) + " W";
    else if (inside && line.rfind("ATOM", 0) == 0)
      out[normalised_atom_name(line.substr(13, 4))] = {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                                       std::stod(line.substr(46, 8))};
  }
  return cache[upper] = out;
}

struct Matched {
  std::vector<Eigen::Vector3d> a, b;
};
void match(const std::map<std::string, Eigen::Vector3d>& a, const std::map<std::string, Eigen::Vector3d>& b,
           Matched& into, Atoms which) {
  static const std::vector<std::string> ring = {"C4", "N3", "C2", "N1", "C6", "C5", "N7", "C8", "N9"};
  for (const auto& [name, xyz] : a) {
    if (name[0] == 'H') continue;
    if (which == Atoms::kRing && std::find(ring.begin(), ring.end(), name) == ring.end()) continue;
    const auto other = b.find(name);
    if (other == b.end()) continue;
    into.a.push_back(xyz);
    into.b.push_back(other->second);
  }
}

double rms(const std::vector<Eigen::Vector3d>& a, const std::vector<Eigen::Vector3d>& b) {
  double sum = 0;
  for (std::size_t k = 0; k < a.size(); ++k) sum += (a[k] - b[k]).squaredNorm();
  return std::sqrt(sum / static_cast<double>(a.size()));
}

// a superposed on b as a whole: the rms distance left.
double superposed_rms(const Matched& m) {
  const Frame f = least_squares_fit(m.a, m.b);
  std::vector<Eigen::Vector3d> moved;
  for (const auto& x : m.a) moved.push_back(f.apply(x));
  return rms(moved, m.b);
}

// The floor of a set of bases: each base's template superposed on its own
// base alone, the rms over all of them.
double floor_rms(const std::vector<std::pair<char, const Residue*>>& bases, Atoms which) {
  double sum = 0;
  std::size_t n = 0;
  for (const auto& [letter, r] : bases) {
    Matched m;
    match(template_atoms(letter), atoms_of(*r, which), m, which);
    const double one = superposed_rms(m);
    sum += one * one * static_cast<double>(m.a.size());
    n += m.a.size();
  }
  return std::sqrt(sum / static_cast<double>(n));
}

// ---------------------------------------------------------------------------
// Reference tables (tests/standard/reference): per pair the residues of
// base I and II, the name and twelve values, "-" for row 1's steps.

using TableRow = strandor::testing::ReferenceRow;

std::vector<TableRow> read_table(const std::string& name) { return strandor::testing::read_reference_table(kData + "/standard/reference/" + name + ".tsv"); }

// The table as a parameter file, its four decimals as they stand.
std::string table_file(const std::vector<TableRow>& rows) {
  ParameterTable t;
  for (const TableRow& row : rows) {
    ParameterRow r;
    r.base1 = row.name[0];
    r.same_way = row.name[1] == '+';
    r.base2 = row.name[2];
    std::copy(row.values.begin(), row.values.begin() + 6, r.pair.begin());
    std::copy(row.values.begin() + 6, row.values.end(), r.step.begin());
    t.rows.push_back(r);
  }
  return write_parameter_file(t, 4);
}

struct Reference {
  const char* table;      // under tests/standard/reference
  const char* structure;  // under tests/
  bool table_pairs;       // paired as the table lists them (else the two chains antiparallel)
};

const Reference kReferences[] = {
    {"fiber-bdna-12", "examples/reference/fiber-bdna-12-base.pdb", false},
    {"fiber-arna-12", "examples/reference/fiber-arna-12-base.pdb", false},
    {"fiber-bdna-20", "examples/reference/fiber-bdna-20-base.pdb", false},
    {"srl-430d", "fit/srl-430d.pdb", true},
};

std::string table_pair_list(const std::vector<TableRow>& rows) {
  std::string text;
  for (const TableRow& r : rows) text += "A:" + std::to_string(r.res1) + " A:" + std::to_string(r.res2) + "\n";
  return text;
}

// Worst differences of a parameter file from a table: lengths, angles.
struct Off {
  double length = 0, angle = 0;
};
Off compare(const ParameterTable& measured, const std::vector<TableRow>& rows, bool case_blind_names) {
  Off off;
  EXPECT_EQ(measured.rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size() && i < measured.rows.size(); ++i) {
    std::string name = measured.rows[i].name(), expected = rows[i].name;
    if (case_blind_names)
      for (std::string* s : {&name, &expected})
        for (char& c : *s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(name, expected) << "pair " << i + 1;
    for (int k = 0; k < 12; ++k) {
      if (i == 0 && k >= 6) continue;
      const double ours = k < 6 ? measured.rows[i].pair[static_cast<std::size_t>(k)]
                                : measured.rows[i].step[static_cast<std::size_t>(k - 6)];
      double& worst = k % 6 >= 3 ? off.angle : off.length;
      worst = std::max(worst, std::abs(ours - rows[i].values[static_cast<std::size_t>(k)]));
    }
  }
  return off;
}

// strandor-fit --standard on each reference structure gives the table's
// values to their printed precision (half the fourth decimal; the
// reference's eigen-solver stops short of the exact rotation by up to 5e-6
// degrees and 4e-7 angstrom).
TEST(StandardThroughThePrograms, ReferenceStructuresGiveTheirTables) {
  for (const Reference& ref : kReferences) {
    SCOPED_TRACE(ref.table);
    const std::vector<TableRow> rows = read_table(ref.table);
    const std::string text = ref.table_pairs ? standard_file(kData + "/" + ref.structure, table_pair_list(rows),
                                                             {"--map", "CBV=C"})
                                             : standard_file(kData + "/" + ref.structure);
    const Off off = compare(read_parameter_file(text, "s.par"), rows, false);
    EXPECT_LE(off.length, 5e-5 + 4e-7);
    EXPECT_LE(off.angle, 5e-5 + 5e-6);
    std::printf("%s through strandor-fit --standard: within %.2e A and %.2e degrees of the table\n", ref.table,
                off.length, off.angle);
  }
}

// A model strandor --steps builds from each table, analysed by
// strandor-fit --standard, gives the table back (to the model file's three
// decimals): 0.005 A and 0.05 degrees. In 430D the A+A pair comes back as
// a '+' pair.
TEST(StandardThroughThePrograms, ModelsBuiltFromTheTablesMeasureBackToThem) {
  for (const Reference& ref : kReferences) {
    SCOPED_TRACE(ref.table);
    const std::vector<TableRow> rows = read_table(ref.table);
    const std::string back = measured_back(steps_model(table_file(rows)));
    // The modified cytidine of 430D is built as C and read back as C.
    const Off off = compare(read_parameter_file(back, "back.par"), rows, true);
    EXPECT_LE(off.length, 0.005);
    EXPECT_LE(off.angle, 0.05);
    std::printf("%s: the model built from the table measures back within %.4f A and %.4f degrees\n", ref.table,
                off.length, off.angle);
  }
}

// ---------------------------------------------------------------------------
// Round trips: structure -> strandor-fit --standard -> strandor --steps ->
// model.

// Every base's fitted frame, in the coordinates of the first pair's frame.
struct BaseFrames {
  std::vector<Frame> frames;  // base I, base II of pair 1, then pair 2 ...
  std::vector<Residue> residues;
  std::vector<char> letters;
};

BaseFrames base_frames(const std::vector<std::pair<Residue, Residue>>& pairs) {
  const ResidueNames names;
  BaseFrames out;
  std::vector<std::pair<BaseFit, BaseFit>> fits;
  for (const auto& [r1, r2] : pairs) {
    fits.emplace_back(fit_base(r1, names), fit_base(r2, names));
    out.residues.push_back(r1);
    out.residues.push_back(r2);
    out.letters.push_back(fits.back().first.letter);
    out.letters.push_back(fits.back().second.letter);
  }
  const Analysis a = analyse(fits, {});
  const Frame first = a.pairs.at(0).frame;
  for (const auto& [b1, b2] : fits)
    for (const Frame& f : {b1.frame, b2.frame})
      out.frames.push_back({first.r.transpose() * f.r, first.r.transpose() * (f.o - first.o)});
  return out;
}

// A model file's pairs: chain A's residue i with chain B's N + 1 - i.
std::vector<std::pair<Residue, Residue>> model_pairs(const std::string& cif) {
  const std::vector<FileChain> chains = read_chains(cif, "m.cif");
  std::vector<std::pair<Residue, Residue>> out;
  const std::size_t n = chains.at(0).residues.size();
  for (std::size_t i = 0; i < n; ++i)
    out.emplace_back(residue_of(chains.at(0).residues[i]), residue_of(chains.at(1).residues[n - 1 - i]));
  return out;
}

double rotation_degrees(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  const Eigen::AngleAxisd turn(a.transpose() * b);
  return std::abs(turn.angle()) * 180.0 / M_PI;
}

// The model strandor --steps computes from a parameter file, before its
// model file rounds the coordinates to three decimals: the same path in
// process (bases only).
std::vector<std::pair<Residue, Residue>> computed_pairs(const std::string& parameters) {
  TempDir dir;
  dir.write("DataSet.dat", strandor::testing::real_templates());
  strandor::Units units(dir.path());
  strandor::TemplateSlots slots;
  strandor::load_templates(units, "DataSet.dat", slots);
  units.close_all_quietly();
  const strandor::model::Model m = strandor::model::standard_model(
      read_parameter_file(parameters, "s.par"), strandor::model::StandardTemplates(slots),
      strandor::model::KindChoice::kAuto);
  auto residue_of_model = [](const strandor::model::ModelResidue& r) {
    Residue out{r.name, r.name, {}};
    for (const auto& a : r.atoms) out.atoms.push_back({a.name, ' ', a.xyz});
    return out;
  };
  std::vector<std::pair<Residue, Residue>> out;
  const std::size_t n = m.chains.at(0).residues.size();
  for (std::size_t i = 0; i < n; ++i)
    out.emplace_back(residue_of_model(m.chains[0].residues[i]), residue_of_model(m.chains[1].residues[n - 1 - i]));
  return out;
}

struct Trip {
  const char* name;
  const char* structure;  // under tests/
  std::string pair_list;  // empty: the two chains antiparallel
};

// The structure's pairs as a trip lists them.
std::vector<std::pair<Residue, Residue>> structure_pairs(const Trip& t) {
  const std::string path = kData + "/" + t.structure;
  const std::vector<FileChain> chains = read_chains(strandor::testing::read_file(path), path);
  std::vector<std::pair<Residue, Residue>> pairs;
  if (t.pair_list.empty()) {
    const std::size_t n = chains.at(0).residues.size();
    for (std::size_t i = 0; i < n; ++i)
      pairs.emplace_back(residue_of(chains.at(0).residues[i]), residue_of(chains.at(1).residues[n - 1 - i]));
  } else {
    std::istringstream in(t.pair_list);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string a, b;
      words >> a >> b;
      pairs.emplace_back(residue_of(residue(chains, "A", std::stoi(a.substr(2)))),
                         residue_of(residue(chains, "A", std::stoi(b.substr(2)))));
    }
  }
  // The modified cytidine is fitted as C either way; the model names it C.
  for (auto& [r1, r2] : pairs)
    for (Residue* r : {&r1, &r2})
      if (r->name == "CBV") r->name = "C";
  return pairs;
}

struct TripOff {
  double origin = 0, axes = 0;  // base frames, in the coordinates of pair 1's frame
  double atoms = 0, floor = 0;  // heavy atoms and C1', the model superposed as a whole; the templates' floor
};

TripOff trip_off(const BaseFrames& structure, const BaseFrames& built) {
  TripOff off;
  EXPECT_EQ(structure.frames.size(), built.frames.size());
  Matched all;
  std::vector<std::pair<char, const Residue*>> bases;
  for (std::size_t k = 0; k < structure.frames.size() && k < built.frames.size(); ++k) {
    off.origin = std::max(off.origin, (structure.frames[k].o - built.frames[k].o).norm());
    off.axes = std::max(off.axes, rotation_degrees(structure.frames[k].r, built.frames[k].r));
    match(atoms_of(built.residues[k], Atoms::kHeavyAndC1), atoms_of(structure.residues[k], Atoms::kHeavyAndC1), all,
          Atoms::kHeavyAndC1);
    bases.emplace_back(structure.letters[k], &structure.residues[k]);
  }
  off.atoms = superposed_rms(all);
  off.floor = floor_rms(bases, Atoms::kHeavyAndC1);
  return off;
}

// Every base of the structure comes back in the model: its frame to 1e-3 A
// and 0.01 degrees (in the coordinates of pair 1's frame); its heavy atoms
// and C1', the model superposed as a whole on the structure, to the floor
// of the program's templates (each superposed on its own base) within
// 0.005 A. In the model file the three decimals of its coordinates move
// each base's fitted frame by up to 0.03 degrees, and a far base's frame by
// a few thousandths of an angstrom in pair 1's coordinates.
TEST(StandardThroughThePrograms, StructureToFileToModelReproducesEveryBase) {
  const std::string stems = strandor::testing::read_file(kData + "/fit/srl-430d.pairs");
  const Trip trips[] = {
      {"fiber-bdna-12", "examples/reference/fiber-bdna-12-base.pdb", ""},
      {"fiber-arna-12", "examples/reference/fiber-arna-12-base.pdb", ""},
      {"fiber-bdna-20", "examples/reference/fiber-bdna-20-base.pdb", ""},
      {"430D stems", "fit/srl-430d.pdb", stems},
  };
  for (const Trip& t : trips) {
    SCOPED_TRACE(t.name);
    const std::string file = standard_file(kData + "/" + t.structure, t.pair_list, {"--map", "CBV=C"});
    const BaseFrames structure = base_frames(structure_pairs(t));
    const TripOff computed = trip_off(structure, base_frames(computed_pairs(file)));
    const TripOff written = trip_off(structure, base_frames(model_pairs(steps_model(file))));
    EXPECT_LE(computed.origin, 1e-3);
    EXPECT_LE(computed.axes, 0.01);
    EXPECT_LE(computed.atoms - computed.floor, 0.005);
    EXPECT_LE(written.origin, 0.01);
    EXPECT_LE(written.axes, 0.05);
    EXPECT_LE(written.atoms - written.floor, 0.005);
    std::printf("%s: base frames back within %.1e A and %.1e degrees (model file: %.1e A, %.4f degrees); heavy "
                "atoms and C1' %.4f A (model file %.4f A) against the templates' floor %.4f A\n",
                t.name, computed.origin, computed.axes, written.origin, written.axes, computed.atoms, written.atoms,
                computed.floor);
  }
}

// ---------------------------------------------------------------------------
// The named pair exemplars (tests/standard/pairs): C1' and base heavy atoms
// of pairs from crystal structures, one chain per exemplar, residue 1 and 2.

struct Exemplar {
  std::string id, type;
};

std::vector<Exemplar> read_exemplars() {
  std::ifstream in(kData + "/standard/pairs/pairs.tsv");
  std::string line;
  std::getline(in, line);
  std::vector<Exemplar> out;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Exemplar e;
    std::getline(fields, e.id, '\t');
    std::getline(fields, e.type, '\t');
    out.push_back(e);
  }
  return out;
}

// Each exemplar, base 1 on strand I and then base 2: analysed by
// strandor-fit --standard, rebuilt by strandor --steps, the model's two
// bases superposed as a whole on the crystal's lands at the floor of the
// two templates (each superposed on its own crystal base): on the ring
// atoms the frames are fitted to, and on the heavy atoms and C1'.
TEST(StandardThroughThePrograms, PairExemplarsLandAtTheirFloorInBothStrandOrders) {
  const std::string cif = kData + "/standard/pairs/pairs.cif";
  const std::vector<FileChain> crystal = read_chains(strandor::testing::read_file(cif), cif);
  const std::vector<Exemplar> exemplars = read_exemplars();
  ASSERT_EQ(exemplars.size(), 49u);
  struct Worst {
    double floor = 0, above = 0;
    std::string where;
    std::string beyond;  // the files more than 0.005 A above the floor
  } worst[2];
  int same_way = 0;
  for (const Exemplar& e : exemplars)
    for (int order = 0; order < 2; ++order) {
      SCOPED_TRACE(e.id + " " + e.type + (order ? " (base 2 on strand I)" : ""));
      const int first = order == 0 ? 1 : 2, second = 3 - first;
      const std::string file = standard_file(
          cif, e.id + ":" + std::to_string(first) + " " + e.id + ":" + std::to_string(second) + "\n");
      const ParameterTable t = read_parameter_file(file, "s.par");
      ASSERT_EQ(t.rows.size(), 1u);
      same_way += t.rows[0].same_way;
      const std::vector<std::pair<Residue, Residue>> built = model_pairs(steps_model(file));
      ASSERT_EQ(built.size(), 1u);
      const Residue c1 = residue_of(residue(crystal, e.id, first)), c2 = residue_of(residue(crystal, e.id, second));
      for (Atoms which : {Atoms::kRing, Atoms::kHeavyAndC1}) {
        Matched m;
        match(atoms_of(built[0].first, which), atoms_of(c1, which), m, which);
        match(atoms_of(built[0].second, which), atoms_of(c2, which), m, which);
        const double floor = floor_rms({{t.rows[0].base1, &c1}, {t.rows[0].base2, &c2}}, which);
        const double above = superposed_rms(m) - floor;
        Worst& w = worst[which == Atoms::kRing ? 0 : 1];
        w.floor = std::max(w.floor, floor);
        if (above > 0.005) w.beyond += " " + e.id + "_" + e.type + (order ? "(reversed)" : "");
        if (above > w.above) {
          w.above = above;
          w.where = e.id + (order ? " reversed" : "");
        }
        EXPECT_LE(above, which == Atoms::kRing ? 0.001 : 0.01);
      }
    }
  std::printf("49 exemplars in both strand orders (%d of the 98 files '+'): ring atoms up to %.4f A above their "
              "floor (at most %.4f A; %s), heavy atoms and C1' up to %.4f A above it (at most %.4f A; %s; more than 0.005 A "
              "above it:%s)\n",
              same_way, worst[0].above, worst[0].floor, worst[0].where.c_str(), worst[1].above, worst[1].floor,
              worst[1].where.c_str(), worst[1].beyond.c_str());
}

// One pair's parameter file: the pair's six parameters, and row 1's step
// placing its pair frame at `frame` in the model's coordinates, at twelve
// decimals.
std::string one_pair_file(const std::string& name, const Six& pair, const Frame& frame) {
  const Six step = relate(Frame{}, frame).p;
  std::string text = "1 base-pair\n0\ntitle\n" + name;
  char number[64];
  for (const Six* six : {&pair, &step})
    for (double v : *six) {
      std::snprintf(number, sizeof number, " %.12f", v);
      text += number;
    }
  return text + "\n";
}

// A pair written either way round, either base on strand I, with the
// parameters each order gives the same placement: the model puts the same
// two bases in the same places (those of the crystal pair), a '+' pair's
// bases with their normals the same way.
TEST(StandardThroughThePrograms, EitherBaseOnStrandIGivesTheSameTwoBases) {
  const std::string cif = kData + "/standard/pairs/pairs.cif";
  const std::vector<FileChain> crystal = read_chains(strandor::testing::read_file(cif), cif);
  const ResidueNames names;
  int same_way = 0;
  for (const char* id : {"D01", "D07", "D15", "D41", "D45", "D46", "D49"}) {
    SCOPED_TRACE(id);
    const Residue c1 = residue_of(residue(crystal, id, 1)), c2 = residue_of(residue(crystal, id, 2));
    const BaseFit f1 = fit_base(c1, names), f2 = fit_base(c2, names);
    const PairRelation forward = relate_pair(f1.frame, f2.frame), backward = relate_pair(f2.frame, f1.frame);
    ASSERT_EQ(forward.same_way, backward.same_way);
    same_way += forward.same_way;
    const char mark = forward.same_way ? '+' : '-';
    const std::string one = one_pair_file(std::string{f1.letter, mark, f2.letter}, forward.p, forward.frame);
    const std::string other = one_pair_file(std::string{f2.letter, mark, f1.letter}, backward.p, backward.frame);
    // As computed: base 1 of the first model is base II of the other.
    const auto a = computed_pairs(one), b = computed_pairs(other);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    double apart = 0;
    for (const auto& [x, y] : {std::pair{&a[0].first, &b[0].second}, std::pair{&a[0].second, &b[0].first}}) {
      ASSERT_EQ(x->atoms.size(), y->atoms.size());
      for (std::size_t k = 0; k < x->atoms.size(); ++k) {
        EXPECT_EQ(x->atoms[k].name, y->atoms[k].name);
        apart = std::max(apart, (x->atoms[k].xyz - y->atoms[k].xyz).norm());
      }
    }
    EXPECT_LT(apart, 1e-9);
    // Each base's fitted frame is the crystal base's: the pair stands where
    // the crystal's does, its normals as they are there.
    const BaseFit m1 = fit_base(a[0].first, names), m2 = fit_base(a[0].second, names);
    EXPECT_LT((m1.frame.o - f1.frame.o).norm() + (m2.frame.o - f2.frame.o).norm(), 1e-9);
    EXPECT_LT((m1.frame.r - f1.frame.r).norm() + (m2.frame.r - f2.frame.r).norm(), 1e-9);
    EXPECT_EQ(m1.frame.z().dot(m2.frame.z()) >= 0, forward.same_way);
    // Through the model files: the same to their three decimals.
    const auto fa = model_pairs(steps_model(one)), fb = model_pairs(steps_model(other));
    double file_apart = 0;
    for (const auto& [x, y] : {std::pair{&fa[0].first, &fb[0].second}, std::pair{&fa[0].second, &fb[0].first}})
      for (const auto& [name, xyz] : atoms_of(*x, Atoms::kHeavyAndC1))
        file_apart = std::max(file_apart, (xyz - atoms_of(*y, Atoms::kHeavyAndC1).at(name)).norm());
    EXPECT_LE(file_apart, 1.8e-3);
  }
  EXPECT_GE(same_way, 2);
}

// The bases move continuously as propeller passes through 0 with buckle
// and opening not zero: between models a step of propeller apart, no atom
// moves by more than half the step's turn at its distance from the pair's
// origin (each base turns by half of it), and the steps across 0 move the
// atoms as much as those beside them.
TEST(StandardThroughThePrograms, BasesMoveContinuouslyThroughPropellerZero) {
  const double propellers[] = {-1.0, -0.5, 0.0, 0.5, 1.0};
  for (const auto& [buckle, opening] : {std::pair{-30.0, -20.0}, std::pair{10.0, 15.0}, std::pair{30.0, 40.0}}) {
    SCOPED_TRACE("buckle " + std::to_string(buckle) + ", opening " + std::to_string(opening));
    std::vector<std::vector<Eigen::Vector3d>> models;
    double reach = 0;
    for (double propeller : propellers) {
      const std::string file = one_pair_file("G-C", {0.3, -0.2, 0.1, buckle, propeller, opening}, Frame{});
      const auto pairs = model_pairs(steps_model(file));
      std::vector<Eigen::Vector3d> atoms;
      for (const Residue* r : {&pairs.at(0).first, &pairs.at(0).second})
        for (const Atom& a : r->atoms) {
          atoms.push_back(a.xyz);
          reach = std::max(reach, a.xyz.norm());
        }
      models.push_back(atoms);
    }
    std::vector<double> moved;
    for (std::size_t k = 0; k + 1 < models.size(); ++k) {
      double most = 0;
      for (std::size_t j = 0; j < models[k].size(); ++j) most = std::max(most, (models[k + 1][j] - models[k][j]).norm());
      moved.push_back(most);
      EXPECT_LE(most, 0.5 * 0.5 * M_PI / 180.0 * reach + 1e-3) << "step " << k;
    }
    // The two steps across 0 against the two beside them.
    EXPECT_NEAR(moved[1], moved[0], 0.1 * moved[0] + 1e-3);
    EXPECT_NEAR(moved[2], moved[3], 0.1 * moved[3] + 1e-3);
    std::printf("buckle %g, opening %g: propeller -1 to 1 by 0.5, atoms move up to %.4f %.4f %.4f %.4f A\n", buckle,
                opening, moved[0], moved[1], moved[2], moved[3]);
  }
}

}  // namespace
