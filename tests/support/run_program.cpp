/*
 * Runs a test binary as a child process in a chosen directory and returns its output, errors and
 * exit status, and supplies the files such runs read. A test usually makes a TempDir, writes its
 * input there, passes the path to run_program or run_fit_program, then reads the results back
 * through the same object. Both runners share run_built and differ only in the binary they start.
 * Failures of the file helpers and of fork come back as exceptions, while a child that cannot
 * start shows up as status 127.
 */
#include "support/run_program.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace strandor::testing {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  // An empty file sets the fail bit on s here, which does no harm: str() still returns an empty
  // string.
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "strandor-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so path_ can be taken from pattern only
  // after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overloads keep a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  // Undo any permission change a test made so that everything can go.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const { write_file(path_ / name, content); }
std::string TempDir::read(const std::string& name) const { return read_file(path_ / name); }
bool TempDir::exists(const std::string& name) const { return fs::exists(path_ / name); }

std::vector<std::string> TempDir::files() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  // Directory iteration has no specified order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

ProgramRun run_built(const std::string& built, const fs::path& dir, const std::vector<std::string>& words,
                     const fs::path& console) {
  // The captures lie beside dir, not in it, so TempDir::files() doesn't list them: /tmp/x gives
  // /tmp/x.stdout. Two runs at once in one directory would share them.
  const fs::path out_path = dir.parent_path() / (dir.filename().string() + ".stdout");
  const fs::path err_path = dir.parent_path() / (dir.filename().string() + ".stderr");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // All opens come before chdir, so relative paths still resolve against the caller's directory.
    // The console file is opened without O_CREAT and must already exist.
    const int out = console.empty() ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                    : ::open(console.c_str(), O_WRONLY);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or flush twice.
    if (out < 0 || err < 0 || in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    std::string program = built;
    argv.push_back(program.data());
    // execv wants mutable char pointers; copy must not grow once argv points into its strings.
    std::vector<std::string> copy = words;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  // A signal can interrupt the wait, so it is tried again.
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  ProgramRun r;
  if (console.empty()) r.out = read_file(out_path);
  r.err = read_file(err_path);
  fs::remove(out_path);
  fs::remove(err_path);
  // A child killed by a signal reports as a shell would: SIGABRT (6) gives 134.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return r;
}

}  // namespace

ProgramRun run_program(const fs::path& dir, const std::vector<std::string>& words, const fs::path& console) {
  return run_built(STRANDOR_TEST_PROGRAM, dir, words, console);
}

ProgramRun run_fit_program(const fs::path& dir, const std::vector<std::string>& words, const fs::path& console) {
  return run_built(STRANDOR_TEST_FIT_PROGRAM, dir, words, console);
}

// Tests compare this with the start of the output byte for byte, so the single-space lines matter.
std::string banner_text() {
  return "               ______________________________\n"
         "               |                            |\n"
         "               |          Strandor          |\n"
         "               |        Version -1.0        |\n"
         "               |____________________________|\n"
         " \n"
         " Builds all-atom models of DNA and RNA double helices from helical parameters.\n"
         " \n"
         " Released under the MIT licence.\n";
}

std::string simple_templates() { return read_file(fs::path(STRANDOR_TEST_DATA) / "golden/direct-all-parameters/DataSet.dat"); }

std::string real_templates() { return read_file(STRANDOR_REAL_TEMPLATES); }

fs::path examples_dir() { return STRANDOR_EXAMPLES; }

std::string template_block(const std::string& residue, char edge, const std::vector<TemplateAtom>& atoms,
                           std::optional<int> count) {
  char buf[160];
  // A given count replaces only the header's number, so a test can make it disagree with the
  // records that follow.
  std::snprintf(buf, sizeof buf, "COMPND  %-3s %c     %3d  test template\n", residue.c_str(), edge,
                count ? *count : static_cast<int>(atoms.size()));
  std::string s = buf;
  s += "REMARK  TRANSLATION     0.0000000 0.0000000 0.0000000\n";
  s += "REMARK  ROTATION        1.0000000 0.0000000 0.0000000\n";
  s += "REMARK  ROTATION        0.0000000 1.0000000 0.0000000\n";
  s += "REMARK  ROTATION        0.0000000 0.0000000 1.0000000\n";
  int serial = 1;
  for (const TemplateAtom& a : atoms) {
    const std::string& res = a.residue.empty() ? residue : a.residue;
    // Field widths are minimums: a name over four characters, or a coordinate such as -1000.000,
    // pushes the later columns to the right.
    std::snprintf(buf, sizeof buf, "ATOM  %5d  %-4s %-3s A   1   %8.3f%8.3f%8.3f\n", serial++, a.name.c_str(),
                  res.c_str(), a.x, a.y, a.z);
    s += buf;
  }
  return s;
}

}  // namespace strandor::testing
