// Whole runs against their exact expected results: each folder under golden/
// holds a run's input files, its command-line words (file "args", one word a
// line) and under expected/ its standard output (from the empty record before
// the console announcement), standard error, exit status and every file the
// run wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "support/run_program.hpp"

namespace fs = std::filesystem;
using namespace strandor::testing;

namespace {

std::vector<std::string> golden_cases() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(STRANDOR_TEST_DATA) / "golden"))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

// Lays the case's input files out in `dir` (their names into `inputs`) and
// runs it with `extra` words before the case's own.
ProgramRun run_case(const fs::path& source, const TempDir& dir, std::set<std::string>& inputs,
                    std::vector<std::string> words = {}) {
  for (const auto& e : fs::directory_iterator(source)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name != "args") {
      dir.write(name, read_file(e.path()));
      inputs.insert(name);
    }
  }
  std::istringstream args(read_file(source / "args"));
  for (std::string line; std::getline(args, line);) words.push_back(line);
  return run_program(dir.path(), words);
}

TEST_P(Golden, ReproducesEveryByte) {
  const fs::path source = fs::path(STRANDOR_TEST_DATA) / "golden" / GetParam();
  TempDir dir;
  std::set<std::string> inputs;
  const ProgramRun run = run_case(source, dir, inputs);
  const fs::path expected = source / "expected";
  EXPECT_EQ(run.out, banner_text() + read_file(expected / "stdout"));
  EXPECT_EQ(run.err, read_file(expected / "stderr"));
  EXPECT_EQ(std::to_string(run.status) + "\n", read_file(expected / "exit-status"));

  // Every file the run wrote is expected, byte for byte, and no other.
  std::set<std::string> expected_files;
  for (const auto& e : fs::directory_iterator(expected)) {
    const std::string name = e.path().filename().string();
    if (name == "stdout" || name == "stderr" || name == "exit-status") continue;
    expected_files.insert(name);
    ASSERT_TRUE(dir.exists(name)) << name;
    EXPECT_EQ(dir.read(name), read_file(e.path())) << name;
  }
  for (const std::string& name : dir.files()) {
    if (!inputs.count(name)) {
      EXPECT_TRUE(expected_files.count(name)) << "unexpected file " << name;
    }
  }
}

// An atom of a coordinate file: its residue number (legacy numbering: strand
// I from 1 to N, strand II from N + 1 to 2N from its 5' end) and name.
struct PlacedAtom {
  std::string key;
  double x, y, z;
};

std::vector<PlacedAtom> atoms_of(const std::string& text, bool model) {
  std::vector<PlacedAtom> atoms;
  std::istringstream in(text);
  int residues_a = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM", 0) != 0) continue;
    auto trim = [](std::string t) {
      t.erase(0, t.find_first_not_of(' '));
      t.erase(t.find_last_not_of(' ') + 1);
      return t;
    };
    int residue = std::stoi(line.substr(22, 4));
    if (model) {
      if (line[21] == 'A') residues_a = std::max(residues_a, residue);
      else residue += residues_a;  // chain B follows chain A
    }
    atoms.push_back({std::to_string(residue) + " " + trim(line.substr(12, 4)), std::stod(line.substr(30, 8)),
                     std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))});
  }
  return atoms;
}

// The same run with --model: every legacy byte as the run without it writes
// them, and where the run wrote its coordinate file, a model file of the
// same atoms.
TEST_P(Golden, SameWithAModelFile) {
  const fs::path source = fs::path(STRANDOR_TEST_DATA) / "golden" / GetParam();
  TempDir dir;
  std::set<std::string> inputs;
  const ProgramRun run = run_case(source, dir, inputs, {"--model", "golden-model.pdb", "--bases-only"});
  const fs::path expected = source / "expected";
  EXPECT_EQ(run.out, banner_text() + read_file(expected / "stdout"));
  EXPECT_EQ(run.err, read_file(expected / "stderr"));
  EXPECT_EQ(std::to_string(run.status) + "\n", read_file(expected / "exit-status"));
  std::string coordinates;
  for (const auto& e : fs::directory_iterator(expected)) {
    const std::string name = e.path().filename().string();
    if (name == "stdout" || name == "stderr" || name == "exit-status") continue;
    ASSERT_TRUE(dir.exists(name)) << name;
    EXPECT_EQ(dir.read(name), read_file(e.path())) << name;
    if (name.ends_with(".pdb")) coordinates = name;
  }
  ASSERT_EQ(dir.exists("golden-model.pdb"), !coordinates.empty());
  if (coordinates.empty()) return;
  std::vector<PlacedAtom> legacy = atoms_of(dir.read(coordinates), false);
  std::vector<PlacedAtom> model = atoms_of(dir.read("golden-model.pdb"), true);
  ASSERT_EQ(model.size(), legacy.size());
  auto by_key = [](const PlacedAtom& a, const PlacedAtom& b) { return a.key < b.key; };
  std::sort(legacy.begin(), legacy.end(), by_key);
  std::sort(model.begin(), model.end(), by_key);
  for (std::size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(model[i].key, legacy[i].key);
    EXPECT_NEAR(model[i].x, legacy[i].x, 0.0015) << model[i].key;
    EXPECT_NEAR(model[i].y, legacy[i].y, 0.0015) << model[i].key;
    EXPECT_NEAR(model[i].z, legacy[i].z, 0.0015) << model[i].key;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(golden_cases()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
