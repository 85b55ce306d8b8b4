// Whole runs against their exact expected results: each folder under golden/
// holds a run's input files, its command-line words (file "args", one word a
// line) and under expected/ its standard output (from the empty record before
// the console announcement), standard error, exit status and every file the
// run wrote.
#include <gtest/gtest.h>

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

TEST_P(Golden, ReproducesEveryByte) {
  const fs::path source = fs::path(STRANDOR_TEST_DATA) / "golden" / GetParam();
  TempDir dir;
  std::set<std::string> inputs;
  for (const auto& e : fs::directory_iterator(source)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name != "args") {
      dir.write(name, read_file(e.path()));
      inputs.insert(name);
    }
  }
  std::vector<std::string> words;
  std::istringstream args(read_file(source / "args"));
  for (std::string line; std::getline(args, line);) words.push_back(line);

  const ProgramRun run = run_program(dir.path(), words);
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

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(golden_cases()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
