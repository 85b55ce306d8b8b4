// Running the built program in a directory of its own, as a user would, and
// reading back what it wrote.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace strandor::testing {

struct ProgramRun {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The names of the files in the directory, sorted.
  std::vector<std::string> files() const;

 private:
  std::filesystem::path path_;
};

// Runs the program built for the tests (it reads its template file
// "DataSet.dat" from the directory it runs in) with the words, in `dir`.
// With `console`, standard output goes to that file instead of being
// captured (the result's `out` is then empty).
ProgramRun run_program(const std::filesystem::path& dir, const std::vector<std::string>& words,
                       const std::filesystem::path& console = {});
// The same with strandor-fit built for the tests (its template file too is
// "DataSet.dat" in the directory it runs in).
ProgramRun run_fit_program(const std::filesystem::path& dir, const std::vector<std::string>& words,
                           const std::filesystem::path& console = {});

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// The banner and the credit and licence lines: everything the program writes
// before the console announcement.
std::string banner_text();

// The template file of the golden cases: standard base geometry, no hydrogens.
std::string simple_templates();

// The program's own template data file.
std::string real_templates();

// An atom of a template block written by a test.
struct TemplateAtom {
  std::string name;
  double x, y, z;
  std::string residue = "";  // empty: the block's residue name
};

// One template block in the data file's layout: header (residue name in
// columns 9-11, edge letter in 13, count in 19-21), translation record, three
// rotation records (the identity), then the atom records (name in columns
// 14-17, residue 19-21, x y z in 31-54). The count is the number of atoms
// unless given.
std::string template_block(const std::string& residue, char edge, const std::vector<TemplateAtom>& atoms,
                           std::optional<int> count = std::nullopt);

// The folder of the bundled examples.
std::filesystem::path examples_dir();

}  // namespace strandor::testing
