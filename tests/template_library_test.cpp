// The nucleotide template library: loading the template data file into the
// fifteen slots, the header and edge-letter rules, and the ways a bad file
// stops the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "basepair/template_library.hpp"
#include "support/run_program.hpp"
#include "textio/stop.hpp"
#include "textio/units.hpp"

using namespace strandor;
using strandor::testing::TempDir;

namespace {

const char* const kResidues[5] = {"ADE", "GUA", "CYT", "URA", "THY"};
constexpr char kCanonicalEdge[3] = {'W', 'H', 'S'};

struct Atom {
  std::string name;     // up to 4 characters
  std::string residue;  // 3 characters
  float x, y, z;
};

// Text `s` placed so that its first character is in column `col` (from 1).
void put(std::string& record, int col, const std::string& s) {
  const auto at = static_cast<std::size_t>(col - 1);
  if (record.size() < at + s.size()) record.resize(at + s.size(), ' ');
  record.replace(at, s.size(), s);
}

std::string header(const std::string& residue, char edge, const std::string& count_field) {
  std::string r = "COMPND";
  put(r, 9, residue);
  put(r, 13, std::string(1, edge));
  put(r, 19, count_field);
  put(r, 24, "test block");
  return r + "\n";
}

std::string count3(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%3d", n);
  return b;
}

// Records inside a block are never examined as headers, so their ignored
// columns may look like headers: a loader that lost its place in the file
// would take them as blocks (and fail on the atom records' residue names,
// which then stand in the count columns).
constexpr const char* kMotionPrefix = "COMPND  GUA H       0  ";  // 23 columns
constexpr const char* kAtomPrefix = "COMPND  GUA S";            // 13 columns

std::string motion(float a, float b, float c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s%10.7f%10.7f%10.7f\n", kMotionPrefix, a, b, c);
  return buf;
}

std::string atom_record(const Atom& a) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s%-4s %-3s A   1   %8.3f%8.3f%8.3f\n", kAtomPrefix, a.name.c_str(),
                a.residue.c_str(), a.x, a.y, a.z);
  return buf;
}

struct Block {
  std::string residue;
  char edge;
  std::array<float, 3> transl{};
  std::array<float, 9> rot{};
  std::vector<Atom> atoms;
};

std::string block_text(const Block& b, std::optional<std::string> count_field = std::nullopt) {
  std::string s = header(b.residue, b.edge, count_field ? *count_field : count3(static_cast<int>(b.atoms.size())));
  s += motion(b.transl[0], b.transl[1], b.transl[2]);
  for (int r = 0; r < 3; ++r) s += motion(b.rot[3 * r], b.rot[3 * r + 1], b.rot[3 * r + 2]);
  for (const Atom& a : b.atoms) s += atom_record(a);
  return s;
}

// A block with values that tell it apart from every other made with another
// `tag`: `count` atoms named <letter><i>.
Block tagged_block(const std::string& residue, char edge, int tag, int count) {
  Block b{residue, edge, {}, {}, {}};
  b.transl = {0.1f * static_cast<float>(tag), -0.25f, 0.5f + 0.01f * static_cast<float>(tag)};
  for (int j = 0; j < 9; ++j) b.rot[static_cast<std::size_t>(j)] = 0.01f * static_cast<float>(tag) + 0.001f * static_cast<float>(j);
  for (int i = 1; i <= count; ++i) {
    const std::string name = std::string(1, static_cast<char>('a' + tag % 26)) + std::to_string(i);
    b.atoms.push_back({name, residue, 10.0f * static_cast<float>(tag) + static_cast<float>(i) + 0.125f,
                       -static_cast<float>(tag) - 0.5f * static_cast<float>(i), 0.25f * static_cast<float>(i)});
  }
  return b;
}

// The block filed in slot k (0-based) of the standard fixture: k + 1 tags it,
// 1 + k % 4 atoms.
Block slot_block(int k) {
  return tagged_block(kResidues[k / 3], kCanonicalEdge[k % 3], k + 1, 1 + k % 4);
}

// All fifteen slots, written in reverse slot order.
std::string fifteen_slot_file() {
  std::string s = "REMARK  fifteen templates\n";
  for (int k = 14; k >= 0; --k) s += block_text(slot_block(k));
  return s;
}

void expect_slot_holds(const TemplateSlots& slots, int k, const Block& b) {
  SCOPED_TRACE("slot " + std::to_string(k + 1));
  const auto K = static_cast<std::size_t>(k);
  ASSERT_EQ(slots.natmbase[K], static_cast<int>(b.atoms.size()));
  for (std::size_t i = 0; i < b.atoms.size(); ++i) {
    std::string name = b.atoms[i].name;
    name.resize(4, ' ');
    EXPECT_EQ(slots.atomnm[K][i].view(), name);
    EXPECT_EQ(slots.residue[K][i].view(), b.atoms[i].residue);
    EXPECT_FLOAT_EQ(slots.xyzbase[K][i].x, b.atoms[i].x);
    EXPECT_FLOAT_EQ(slots.xyzbase[K][i].y, b.atoms[i].y);
    EXPECT_FLOAT_EQ(slots.xyzbase[K][i].z, b.atoms[i].z);
  }
  for (std::size_t j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(slots.transl[K][j], b.transl[j]);
  // Which element of the matrix each rotation number fills is the loader's
  // business; the nine numbers must all be there.
  std::array<float, 9> got = slots.rotmats[K], want = b.rot;
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  for (std::size_t j = 0; j < 9; ++j) EXPECT_NEAR(got[j], want[j], 1e-7);
}

bool same_slot(const TemplateSlots& a, const TemplateSlots& b, std::size_t k) {
  if (a.natmbase[k] != b.natmbase[k] || a.transl[k] != b.transl[k] || a.rotmats[k] != b.rotmats[k]) return false;
  for (std::size_t i = 0; i < kMaxTemplateAtoms; ++i) {
    if (!(a.atomnm[k][i] == b.atomnm[k][i]) || !(a.residue[k][i] == b.residue[k][i])) return false;
    if (a.xyzbase[k][i].x != b.xyzbase[k][i].x || a.xyzbase[k][i].y != b.xyzbase[k][i].y ||
        a.xyzbase[k][i].z != b.xyzbase[k][i].z)
      return false;
  }
  return true;
}

// Loads `content` as the template file; the stop it ends with, if any.
std::optional<Stop> load(const std::string& content, TemplateSlots& slots) {
  TempDir dir;
  dir.write("DataSet.dat", content);
  Units units(dir.path());
  try {
    load_templates(units, "DataSet.dat", slots);
  } catch (const Stop& s) {
    return s;
  }
  return std::nullopt;
}

TemplateSlots loaded(const std::string& content) {
  TemplateSlots slots;
  const std::optional<Stop> stop = load(content, slots);
  EXPECT_FALSE(stop.has_value()) << (stop ? stop->console() + stop->error() : "");
  return slots;
}

TEST(TemplateLibrary, EveryOneOfTheFifteenSlotsLoadsItsOwnBlock) {
  const TemplateSlots slots = loaded(fifteen_slot_file());
  for (int k = 0; k < kSlotCount; ++k) expect_slot_holds(slots, k, slot_block(k));
}

TEST(TemplateLibrary, FieldsWithoutADecimalPointTakeTheirImpliedDecimals) {
  // Translation and rotation numbers have seven implied decimals, coordinates
  // three.
  std::string s = header("ADE", 'W', "  1");
  s += std::string(kMotionPrefix) + "   1234567  -2500000         5\n";
  for (int r = 0; r < 3; ++r) s += std::string(kMotionPrefix) + "  10000000         0         0\n";
  s += std::string(kAtomPrefix) + "N1   ADE A   1       1234   -2500      50\n";
  const TemplateSlots slots = loaded(s);
  ASSERT_EQ(slots.natmbase[0], 1);
  EXPECT_FLOAT_EQ(slots.transl[0][0], 0.1234567f);
  EXPECT_FLOAT_EQ(slots.transl[0][1], -0.25f);
  EXPECT_FLOAT_EQ(slots.transl[0][2], 5e-7f);
  EXPECT_FLOAT_EQ(slots.xyzbase[0][0].x, 1.234f);
  EXPECT_FLOAT_EQ(slots.xyzbase[0][0].y, -2.5f);
  EXPECT_FLOAT_EQ(slots.xyzbase[0][0].z, 0.05f);
}

TEST(TemplateLibrary, AtomNamesKeepFourCharactersAndAtomsTheirOwnResidueName) {
  Block b = tagged_block("CYT", 'H', 3, 2);
  b.atoms[0].name = "HO5'";
  b.atoms[1].residue = "XYZ";
  const TemplateSlots slots = loaded(block_text(b));
  EXPECT_EQ(slots.atomnm[7][0].view(), "HO5'");
  EXPECT_EQ(slots.residue[7][0].view(), "CYT");
  EXPECT_EQ(slots.residue[7][1].view(), "XYZ");
}

TEST(TemplateLibrary, ALaterBlockForTheSameSlotWins) {
  // "ADE w" files the same slot as "ADE W".
  const Block first = tagged_block("ADE", 'W', 5, 4);
  const Block later = tagged_block("ADE", 'w', 9, 2);
  const TemplateSlots slots = loaded(block_text(first) + "REMARK between\n" + block_text(later));
  expect_slot_holds(slots, 0, later);
  // Atoms beyond the new count are left as they were (never read out).
  EXPECT_FLOAT_EQ(slots.xyzbase[0][2].x, first.atoms[2].x);
  EXPECT_EQ(slots.atomnm[0][3].view(), "f4  ");
}

TEST(TemplateLibrary, SlotsKeepTheirValuesFromLoadToLoad) {
  TempDir dir;
  Units units(dir.path());
  TemplateSlots slots;
  dir.write("DataSet.dat", fifteen_slot_file());
  load_templates(units, "DataSet.dat", slots);
  const TemplateSlots first = slots;

  // A second file with one block only: that slot changes, no other does.
  const Block cyt_s = tagged_block("CYT", 's', 20, 3);
  dir.write("DataSet.dat", "REMARK one block\n" + block_text(cyt_s));
  load_templates(units, "DataSet.dat", slots);
  expect_slot_holds(slots, 8, cyt_s);
  for (std::size_t k = 0; k < kSlotCount; ++k) {
    if (k != 8) {
      EXPECT_TRUE(same_slot(slots, first, k)) << "slot " << k + 1;
    }
  }

  // A file without any block header changes nothing.
  const TemplateSlots second = slots;
  dir.write("DataSet.dat", "REMARK nothing\nATOM      1  N1   ADE A   1       1.000   2.000   3.000\n");
  load_templates(units, "DataSet.dat", slots);
  for (std::size_t k = 0; k < kSlotCount; ++k) EXPECT_TRUE(same_slot(slots, second, k)) << "slot " << k + 1;
}

TEST(TemplateLibrary, AFileWithoutBlocksLeavesTheStartingSlotsEmpty) {
  const TemplateSlots slots = loaded("REMARK no templates\n\n COMPND  ADE W      3\ncompnd  ADE W       3\n");
  for (int n : slots.natmbase) EXPECT_EQ(n, 0);
}

// The residue-name and edge-letter table of block headers.
std::optional<int> documented_slot(const std::string& residue, char edge) {
  const char* const accepted[5][3] = {
      {"W+w", "Hhg", "Ssz"}, {"Ww", "Hhg", "Ssz"}, {"W+w", "Hhg", "Ssz"}, {"Ww", "Hhg", "Ssz"}, {"Ww", "H", "Ss"},
  };
  for (int b = 0; b < 5; ++b) {
    if (residue != kResidues[b]) continue;
    for (int e = 0; e < 3; ++e)
      if (edge != '\0' && std::string(accepted[b][e]).find(edge) != std::string::npos) return 3 * b + e;
  }
  return std::nullopt;
}

TEST(TemplateLibrary, HeaderResidueAndEdgeLetterSelectTheDocumentedSlot) {
  const std::vector<std::string> residues = {"ADE", "GUA", "CYT", "URA", "THY", "ade", "Ade", "AD ", " AD", "DNA", "   "};
  for (const std::string& r : residues) {
    for (int c = 0; c < 256; ++c) {
      const char edge = static_cast<char>(c);
      SCOPED_TRACE("residue \"" + r + "\" edge code " + std::to_string(c));
      EXPECT_EQ(slot_of_header(r, edge), documented_slot(r, edge));
    }
  }
}

// Header variants, each loaded after the fifteen-slot file: the slot the
// header files (if any) takes the block, every other slot keeps its values,
// and the block that follows still loads (the file stayed in step).
TEST(TemplateLibrary, HeaderVariantsFillOnlyTheSlotTheyName) {
  struct Case {
    const char* what;
    std::string header;       // the variant's header record
    int atoms_following;      // atom records written after its four records
    std::optional<int> slot;  // 0-based slot it files, if any
    int count;                // the count that slot then holds
  };
  auto at_columns = [](int residue_col, const std::string& residue, int edge_col, char edge, const std::string& count) {
    std::string r = "COMPND";
    put(r, residue_col, residue);
    put(r, edge_col, std::string(1, edge));
    put(r, 19, count);
    return r + "\n";
  };
  const std::vector<Case> cases = {
      {"recognised header", header("GUA", 'h', "  2"), 2, 4, 2},
      {"residue in lower case", header("ade", 'W', "  2"), 2, std::nullopt, 0},
      {"residue one column to the right", at_columns(10, "ADE", 14, 'W', "  2"), 2, std::nullopt, 0},
      {"residue one column to the left", at_columns(8, "ADE", 12, 'W', "  2"), 2, std::nullopt, 0},
      {"name in place, edge letter one column off", at_columns(9, "ADE", 14, 'W', "  2"), 2, std::nullopt, 0},
      {"THY does not take g", header("THY", 'g', "  2"), 2, std::nullopt, 0},
      {"THY does not take z", header("THY", 'z', "  2"), 2, std::nullopt, 0},
      {"THY does not take h", header("THY", 'h', "  2"), 2, std::nullopt, 0},
      {"THY takes s", header("THY", 's', "  2"), 2, 14, 2},
      {"ADE takes g for Hoogsteen", header("ADE", 'g', "  2"), 2, 1, 2},
      {"URA takes z for sugar", header("URA", 'z', "  2"), 2, 11, 2},
      {"CYT takes +", header("CYT", '+', "  2"), 2, 6, 2},
      {"GUA does not take +", header("GUA", '+', "  2"), 2, std::nullopt, 0},
      {"unknown residue", header("DNA", 'W', "  3"), 3, std::nullopt, 0},
      {"count 0: no atom records", header("URA", 'H', "  0"), 0, 10, 0},
      {"blank count: no atom records", header("CYT", 'S', "   "), 0, 8, 0},
      {"negative count: no atom records", header("ADE", 'S', " -1"), 0, 2, -1},
      {"unrecognised, count 0", header("XYZ", 'W', "  0"), 0, std::nullopt, 0},
  };
  const TemplateSlots baseline = loaded(fifteen_slot_file());
  const Block follower = tagged_block("THY", 'W', 25, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = "REMARK variant\n" + c.header;
    file += motion(7.5f, 7.25f, 7.125f);
    for (int r = 0; r < 3; ++r) file += motion(6.5f, 6.25f, 6.125f);
    std::vector<Atom> atoms;
    for (int i = 0; i < c.atoms_following; ++i) {
      std::string name = "Z";
      name += std::to_string(i + 1);
      atoms.push_back({name, "ZZZ", 90.0f + static_cast<float>(i), 91.0f, 92.0f});
      file += atom_record(atoms.back());
    }
    file += block_text(follower);

    TemplateSlots slots = baseline;
    const std::optional<Stop> stop = load(file, slots);
    ASSERT_FALSE(stop.has_value()) << stop->console() << stop->error();
    expect_slot_holds(slots, 12, follower);
    for (std::size_t k = 0; k < kSlotCount; ++k) {
      if (k == 12) continue;
      if (c.slot && static_cast<std::size_t>(*c.slot) == k) {
        EXPECT_EQ(slots.natmbase[k], c.count);
        EXPECT_FLOAT_EQ(slots.transl[k][0], 7.5f);
        for (std::size_t i = 0; i < atoms.size(); ++i) {
          EXPECT_EQ(slots.atomnm[k][i].trimmed(), atoms[i].name);
          EXPECT_FLOAT_EQ(slots.xyzbase[k][i].x, atoms[i].x);
        }
      } else {
        EXPECT_TRUE(same_slot(slots, baseline, k)) << "slot " << k + 1 << " changed";
      }
    }
  }
}

TEST(TemplateLibrary, OnlyTheFirst80ColumnsOfARecordAreExamined) {
  // A long header line whose columns from 81 on look like another header:
  // it is one record, so those columns are not a block of their own.
  std::string long_header = header("ADE", 'W', "  1");
  long_header.pop_back();
  long_header.resize(80, '.');
  long_header += "COMPND  GUA W       0  more text beyond the examined columns\n";
  std::string file = long_header;
  file += motion(1.5f, 2.5f, 3.5f);
  for (int r = 0; r < 3; ++r) file += motion(0.5f, 0.5f, 0.5f);
  file += atom_record({"N1", "ADE", 1.0f, 2.0f, 3.0f});
  const Block follower = tagged_block("GUA", 'W', 4, 2);
  file += block_text(follower);
  const TemplateSlots slots = loaded(file);
  ASSERT_EQ(slots.natmbase[0], 1);
  EXPECT_FLOAT_EQ(slots.transl[0][0], 1.5f);
  EXPECT_FLOAT_EQ(slots.xyzbase[0][0].z, 3.0f);
  expect_slot_holds(slots, 3, follower);
}

TEST(TemplateLibrary, ACountUpTo40Loads) {
  const Block b = tagged_block("URA", 'S', 7, 40);
  const TemplateSlots slots = loaded(block_text(b));
  expect_slot_holds(slots, 11, b);
}

TEST(TemplateLibrary, BadFilesStopTheRun) {
  const std::string eof = "end-of-file during read, unit 1, file DataSet.dat\n";
  const std::string bad = "input conversion error, unit 1, file DataSet.dat\n";
  const std::string good_block = block_text(tagged_block("ADE", 'W', 1, 2));
  const std::string full_motion = motion(1, 2, 3) + motion(1, 0, 0) + motion(0, 1, 0) + motion(0, 0, 1);
  struct Case {
    const char* what;
    std::string file;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"file ends right after a header", good_block + header("GUA", 'W', "  2"), 24, eof},
      {"file ends inside the rotation records", good_block + header("GUA", 'W', "  2") + motion(1, 2, 3) + motion(1, 0, 0),
       24, eof},
      {"file ends inside the atom records", header("GUA", 'W', "  3") + full_motion + atom_record({"N1", "GUA", 1, 2, 3}),
       24, eof},
      {"file ends inside an unrecognised block", header("THY", 'g', "  2") + full_motion, 24, eof},
      {"file ends after the four records of a count-2 block", header("CYT", 'W', "  2") + full_motion, 24, eof},
      {"letters in a translation field", header("ADE", 'W', "  0") + std::string(kMotionPrefix) + "   1.0abc\n" +
                                             motion(1, 0, 0) + motion(0, 1, 0) + motion(0, 0, 1),
       64, bad},
      {"letters in a coordinate field",
       header("ADE", 'W', "  1") + full_motion + std::string(kAtomPrefix) + "N1   ADE A   1      1.0x0   2.000   3.000\n", 64,
       bad},
      {"count field not a number", good_block + header("ADE", 'H', " x2") + full_motion, 64, bad},
      {"count field of an unrecognised header not a number", header("DNA", 'Q', "1-2") + full_motion, 64, bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemplateSlots slots;
    const std::optional<Stop> stop = load(c.file, slots);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status(), c.status);
    EXPECT_EQ(stop->error(), c.error);
    EXPECT_EQ(stop->console(), "");
  }
}

TEST(TemplateLibrary, ACountAbove40StopsNamingTheRecordOfItsHeader) {
  struct Case {
    const char* what;
    std::string file;
    int header_record;
  };
  const std::string full_motion = motion(1, 2, 3) + motion(1, 0, 0) + motion(0, 1, 0) + motion(0, 0, 1);
  // Records 1 (remark), 2-8 (a block of two atoms), 9 (remark).
  const std::string before = "REMARK first\n" + block_text(tagged_block("ADE", 'W', 1, 2)) + "REMARK ninth\n";
  const std::vector<Case> cases = {
      {"first record", header("ADE", 'W', " 41") + full_motion, 1},
      {"after a block and remarks", before + header("GUA", 'W', " 41") + full_motion, 10},
      {"after two empty records", before + "\n\n" + header("CYT", 'S', " 41"), 12},
      {"an unrecognised header", before + header("THY", 'g', " 41") + full_motion, 10},
      // A large record number and the largest count still make one record.
      {"far down a long file", std::string(123455, '\n') + header("URA", 'H', "999") + full_motion, 123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemplateSlots slots;
    const std::optional<Stop> stop = load(c.file, slots);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->status(), 1);
    EXPECT_EQ(stop->error(), "1\n");
    const std::string& line = stop->console();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line[0], ' ');
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one console record: " << line;
    EXPECT_TRUE(std::regex_search(line, std::regex("(^|[^0-9])" + std::to_string(c.header_record) + "([^0-9]|$)")))
        << line;
  }
}

const char* const kMissingFileRecord =
    " Please copy DataSet.dat file at /usr/local/bin before runing the program\n";

TEST(TemplateLibrary, AMissingDataFileStopsWithCode1) {
  TempDir dir;
  Units units(dir.path());
  TemplateSlots slots;
  try {
    load_templates(units, "DataSet.dat", slots);
    FAIL() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.console(), kMissingFileRecord);
    EXPECT_EQ(s.error(), "1\n");
    EXPECT_EQ(s.status(), 1);
  }
  // A directory of that name cannot be read as the file either.
  std::filesystem::create_directory(dir / "DataSet.dat");
  try {
    load_templates(units, "DataSet.dat", slots);
    FAIL() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.console(), kMissingFileRecord);
    EXPECT_EQ(s.status(), 1);
  }
}

TEST(TemplateLibrary, AMissingDataFileStopsTheProgramBeforeAnyPairIsBuilt) {
  TempDir dir;
  dir.write("parameter.loc",
            "1 0 1\nG C W WC      0.00    0.00   36.00    0.00    0.00    3.38    0.00    0.00  -10.00    0.00    0.00"
            "    2.90\n");
  const auto run = strandor::testing::run_program(dir.path(), {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "1\n");
  const std::string tail = std::string("==================OOO=================\n \n") + kMissingFileRecord;
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
  EXPECT_EQ(run.out.rfind(strandor::testing::banner_text(), 0), 0u);
  EXPECT_FALSE(dir.exists("allatoms.pdb"));
  EXPECT_FALSE(dir.exists("fort.40"));
  EXPECT_EQ(dir.read("double.hlx"), "");
}

}  // namespace

namespace {

// One load of a sequence: what the file holds at that load (nothing: no
// file). The loads of one sequence share their slots, as the pairs of a run do.
struct Load {
  const char* what;
  std::optional<std::string> content;
};

bool same_slots(const TemplateSlots& a, const TemplateSlots& b) {
  for (std::size_t k = 0; k < kSlotCount; ++k)
    if (!same_slot(a, b, k)) return false;
  return true;
}

}  // namespace

// The loader with a cache against the loader without one, over files that
// change, vanish and break between loads: after every load the same stop (or
// none) and the same slots. The broken files stop after they have changed
// some slots, so a cache that still trusted its bytes afterwards would skip
// the reload that repairs them.
TEST(TemplateLibrary, ACacheGivesWhatParsingGivesForEveryChangeOfTheFile) {
  const std::string full = fifteen_slot_file();
  const std::string other = "REMARK another ADE\n" + block_text(tagged_block("ADE", 'W', 30, 4)) +
                            block_text(tagged_block("THY", 'S', 31, 2));
  // The first block changes slot 1, then the file ends inside the second
  // block, or the second holds a bad number.
  const std::string cut = block_text(tagged_block("ADE", 'W', 40, 3)) + header("GUA", 'W', "  2") + motion(1, 2, 3);
  std::string bad = block_text(tagged_block("ADE", 'W', 41, 2)) + block_text(tagged_block("CYT", 'H', 42, 2));
  bad.replace(bad.rfind("   0.250"), 8, "   0.2x0");
  const std::string crlf = std::regex_replace(full, std::regex("\n"), "\r\n");
  const std::string no_final_line_feed = full.substr(0, full.size() - 1);
  const std::string remark = "REMARK " + std::string(kMaxCachedTemplateBytes / 2, 'r') + "\n";
  const std::string large = remark + other + remark;
  const std::string long_record = other + "REMARK " + std::string(kMaxRecordLength, 'r') + "\n" + full;

  const std::vector<std::vector<Load>> sequences = {
      {{"full", full}, {"full", full}, {"full", full}},
      {{"full", full}, {"other", other}, {"other", other}, {"full", full}, {"other", other}},
      {{"full", full}, {"cut", cut}, {"full", full}, {"full", full}},
      {{"full", full}, {"bad", bad}, {"bad", bad}, {"full", full}},
      {{"full", full}, {"missing", std::nullopt}, {"full", full}, {"full", full}},
      {{"full", full}, {"crlf", crlf}, {"no final line feed", no_final_line_feed}, {"full", full}},
      {{"empty", ""}, {"empty", ""}, {"other", other}, {"empty", ""}},
      // Too large to keep: parsed at every load.
      {{"full", full}, {"large", large}, {"large", large}, {"full", full}},
      {{"full", full}, {"long record", long_record}, {"full", full}},
  };
  for (const std::vector<Load>& loads : sequences) {
    TempDir dir;
    Units cached_units(dir.path()), plain_units(dir.path());
    TemplateSlots cached_slots, plain_slots;
    TemplateCache cache;
    std::string trace;
    for (const Load& l : loads) {
      trace += std::string(trace.empty() ? "" : ", ") + l.what;
      SCOPED_TRACE(trace);
      std::filesystem::remove(dir / "DataSet.dat");
      if (l.content) dir.write("DataSet.dat", *l.content);
      auto attempt = [&](Units& units, TemplateSlots& slots, TemplateCache* c) -> std::optional<Stop> {
        try {
          load_templates(units, "DataSet.dat", slots, c);
          units.close(kTemplateUnit);
        } catch (const Stop& s) {
          units.close_all_quietly();
          return s;
        }
        return std::nullopt;
      };
      const std::optional<Stop> with_cache = attempt(cached_units, cached_slots, &cache);
      const std::optional<Stop> without = attempt(plain_units, plain_slots, nullptr);
      ASSERT_EQ(with_cache.has_value(), without.has_value());
      if (without) {
        EXPECT_EQ(with_cache->console(), without->console());
        EXPECT_EQ(with_cache->error(), without->error());
        EXPECT_EQ(with_cache->status(), without->status());
      }
      EXPECT_TRUE(same_slots(cached_slots, plain_slots));
    }
  }
}

// The cache skips only what it may: a second load of the same bytes finds
// the parse done, a load of other bytes parses them.
TEST(TemplateLibrary, ACacheKeepsTheBytesOfTheLastFileThatLoaded) {
  TempDir dir;
  Units units(dir.path());
  TemplateSlots slots;
  TemplateCache cache;
  const std::string full = fifteen_slot_file();
  dir.write("DataSet.dat", full);
  load_templates(units, "DataSet.dat", slots, &cache);
  EXPECT_TRUE(cache.valid);
  EXPECT_EQ(cache.bytes, full);
  // Same bytes: nothing is parsed, so slots changed behind the cache's back
  // stay changed (the caller's promise is that they never are).
  slots.natmbase[0] = 99;
  load_templates(units, "DataSet.dat", slots, &cache);
  EXPECT_EQ(slots.natmbase[0], 99);
  // One byte more: parsed again.
  dir.write("DataSet.dat", full + "\n");
  load_templates(units, "DataSet.dat", slots, &cache);
  EXPECT_EQ(slots.natmbase[0], 1);
  EXPECT_EQ(cache.bytes, full + "\n");
  // A stop leaves the cache empty.
  dir.write("DataSet.dat", full + header("ADE", 'W', "  1"));
  EXPECT_THROW(load_templates(units, "DataSet.dat", slots, &cache), Stop);
  EXPECT_FALSE(cache.valid);
}
