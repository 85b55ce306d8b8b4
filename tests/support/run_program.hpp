// Running the built program in a directory of its own, as a user would, and
// reading back what it wrote.
#pragma once

#include <filesystem>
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
ProgramRun run_program(const std::filesystem::path& dir, const std::vector<std::string>& words);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// The banner and the credit and licence lines: everything the program writes
// before the console announcement.
std::string banner_text();

// The template file of the golden cases: standard base geometry, no hydrogens.
std::string simple_templates();

// The program's own template data file.
std::string real_templates();

// The folder of the bundled examples.
std::filesystem::path examples_dir();

}  // namespace strandor::testing
