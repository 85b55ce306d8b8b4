// The programs' files end to end: each case a run of the built program in a
// fresh directory laid out for it (links to each input and to the outputs,
// dangling links, hard links, devices, directories), then every entry of
// the directory compared with what it was: refused runs change nothing,
// written ones change the files the names reach and leave links links.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using strandor::testing::ProgramRun;
using strandor::testing::read_file;
using strandor::testing::run_fit_program;
using strandor::testing::TempDir;
using strandor::testing::write_file;

const std::string kStructure =
    std::string(STRANDOR_TEST_DATA) + "/examples/reference/fiber-bdna-12-base.pdb";

// A directory's entries, each a name and what to make of it: "/" a
// directory, "->X" a link to X, "=X" a hard link to X, "(null)" a character
// device like /dev/null, "(full)" one like /dev/full; anything else is a
// regular file's content.
using Layout = std::vector<std::pair<std::string, std::string>>;

void lay_out(const fs::path& root, const Layout& layout) {
  for (const auto& [name, what] : layout) {
    const fs::path path = root / name;
    if (what == "/") {
      fs::create_directories(path);
    } else if (what.rfind("->", 0) == 0) {
      fs::create_symlink(what.substr(2), path);
    } else if (what.rfind("=", 0) == 0) {
      fs::create_hard_link(root / what.substr(1), path);
    } else if (what == "(null)" || what == "(full)") {
      const dev_t device = what == "(null)" ? makedev(1, 3) : makedev(1, 7);
      ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, device), 0) << std::strerror(errno);
    } else {
      write_file(path, what);
    }
  }
}

// Everything under `root`, by path: a file's content, a link's target, a
// directory, a device (hidden names too: a new file left behind shows).
void take_snapshot(const fs::path& root, const fs::path& dir, std::map<std::string, std::string>& entries) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(root).string();
    const fs::file_status s = fs::symlink_status(e.path());
    if (fs::is_symlink(s)) {
      entries[name] = "->" + fs::read_symlink(e.path()).string();
    } else if (fs::is_directory(s)) {
      entries[name] = "/";
      take_snapshot(root, e.path(), entries);
    } else if (fs::is_character_file(s)) {
      entries[name] = "(character device)";
    } else {
      entries[name] = read_file(e.path());
    }
  }
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  take_snapshot(root, root, entries);
  return entries;
}

bool can_make_devices() {
  TempDir dir;
  return ::mknod((dir / "probe").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// --- strandor-fit ---------------------------------------------------------

// What strandor-fit writes for the structure: its parameter file and its
// report, from a plain run.
struct FitOutputs {
  std::string parameters, report;
};

const FitOutputs& fit_outputs() {
  static const FitOutputs outputs = [] {
    TempDir dir;
    lay_out(dir.path(), {{"in.pdb", read_file(kStructure)}, {"DataSet.dat", read_file(STRANDOR_REAL_TEMPLATES)}});
    const ProgramRun r = run_fit_program(dir.path(), {"in.pdb", "-o", "p.loc", "--report", "r.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    return FitOutputs{dir.read("p.loc"), dir.read("r.txt")};
  }();
  return outputs;
}

struct FitCase {
  const char* what;
  Layout layout;                   // beside in.pdb, DataSet.dat and pairs.txt
  std::vector<std::string> words;  // after "in.pdb"
  int status;
  std::string err;                 // standard error; for a written run, "" (the report goes to a file)
  // The entries that change (each then holds "parameters", "report" or is
  // new), every other entry as it was.
  std::vector<std::pair<std::string, std::string>> written;
  bool devices = false;  // needs device nodes
};

// Each output of strandor-fit against each of its inputs and the other
// output, through links of every kind, and the files the names reach
// written whole, in place or refused.
TEST(FitFiles, OutputsAreJudgedByTheFilesTheirNamesReach) {
  const FitOutputs& expected = fit_outputs();
  const std::string pairs = "A:1 B:24\nA:2 B:23\n";
  const FitCase cases[] = {
      // Collisions: refused, nothing written.
      {"the structure as -o", {}, {"-o", "in.pdb"}, 1,
       "strandor-fit: parameter file in.pdb is the structure file in.pdb of this run\n", {}},
      {"-o and --report one name", {}, {"-o", "x", "--report", "x"}, 1,
       "strandor-fit: parameter file x is the report file x of this run\n", {}},
      {"-o a link to the structure", {{"l.loc", "->in.pdb"}}, {"-o", "l.loc"}, 1,
       "strandor-fit: parameter file l.loc is the structure file in.pdb of this run (the same file through a link)\n",
       {}},
      {"--report a link to the template file", {{"r.txt", "->DataSet.dat"}}, {"--report", "r.txt"}, 1,
       "strandor-fit: report file r.txt is the template file DataSet.dat of this run (the same file through a link)\n",
       {}},
      {"-o a link to the pair list", {{"l.loc", "->pairs.txt"}}, {"--pairs", "pairs.txt", "-o", "l.loc"}, 1,
       "strandor-fit: parameter file l.loc is the pair list pairs.txt of this run (the same file through a link)\n", {}},
      {"--report a hard link of the structure", {{"h.txt", "=in.pdb"}}, {"--report", "h.txt"}, 1,
       "strandor-fit: report file h.txt is the structure file in.pdb of this run (the same file by another name)\n", {}},
      {"-o through a linked directory", {{"d", "->."}}, {"-o", "d/in.pdb"}, 1,
       "strandor-fit: parameter file d/in.pdb is the structure file in.pdb of this run (the same file through a link)\n",
       {}},
      {"-o and --report one new file through a linked directory", {{"sub", "/"}, {"d", "->sub"}},
       {"-o", "d/x", "--report", "sub/x"}, 1,
       "strandor-fit: parameter file d/x is the report file sub/x of this run (the same path through a link)\n", {}},
      {"--report a dangling link to where -o goes", {{"r.txt", "->p.loc"}}, {"-o", "p.loc", "--report", "r.txt"}, 1,
       "strandor-fit: parameter file p.loc is the report file r.txt of this run (the same path through a link)\n", {}},
      // Outputs that cannot be written: refused before the fit, the other
      // output not written either.
      {"-o a directory", {{"sub", "/"}}, {"--report", "r.txt", "-o", "sub"}, 1,
       "strandor-fit: cannot write parameter file sub: Is a directory\n", {}},
      {"-o in a missing directory", {}, {"--report", "r.txt", "-o", "missing/p.loc"}, 1,
       "strandor-fit: cannot write parameter file missing/p.loc: No such file or directory\n", {}},
      {"--report a loop of links", {{"a", "->b"}, {"b", "->a"}}, {"-o", "p.loc", "--report", "a"}, 1,
       "strandor-fit: cannot write report file a: Too many levels of symbolic links\n", {}},
      // Written through links, the links left as they are.
      {"-o a link to a file", {{"t.loc", "old\n"}, {"l.loc", "->t.loc"}}, {"-o", "l.loc", "--report", "r.txt"}, 0, "",
       {{"t.loc", "parameters"}, {"r.txt", "report"}}},
      {"-o a dangling link", {{"l.loc", "->new.loc"}}, {"-o", "l.loc", "--report", "r.txt"}, 0, "",
       {{"new.loc", "parameters"}, {"r.txt", "report"}}},
      {"--report a chain of links into a directory", {{"sub", "/"}, {"sub/r.txt", "old\n"}, {"b", "->sub/r.txt"},
                                                      {"a", "->b"}},
       {"-o", "p.loc", "--report", "a"}, 0, "", {{"p.loc", "parameters"}, {"sub/r.txt", "report"}}},
      {"a plain new file", {}, {"-o", "p.loc", "--report", "r.txt"}, 0, "", {{"p.loc", "parameters"}, {"r.txt", "report"}}},
      // Another run's file in progress beside the output, by a name that
      // run might have chosen: left alone, the run's own name its own.
      {"another run's files beside the output", {{"p.loc.strandor-fit-partial", "another run's\n"},
                                                  {".p.loc.strandor-aaaaaaaa", "another run's\n"}},
       {"-o", "p.loc", "--report", "r.txt"}, 0, "", {{"p.loc", "parameters"}, {"r.txt", "report"}}},
      // Devices written in place, never replaced; they collide with nothing.
      {"-o and --report one device", {{"null", "(null)"}}, {"-o", "null", "--report", "null"}, 0, "", {}, true},
      {"-o a link to a device", {{"null", "(null)"}, {"l.loc", "->null"}}, {"-o", "l.loc", "--report", "r.txt"}, 0, "",
       {{"r.txt", "report"}}, true},
      {"-o a full disk", {{"full", "(full)"}}, {"--report", "r.txt", "-o", "full"}, 1,
       "strandor-fit: cannot write parameter file full: No space left on device\n", {}, true},
  };
  const bool devices = can_make_devices();
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.devices && !devices) {
      std::printf("skipped (no device nodes here): %s\n", c.what);
      continue;
    }
    TempDir dir;
    lay_out(dir.path(), {{"in.pdb", read_file(kStructure)},
                         {"DataSet.dat", read_file(STRANDOR_REAL_TEMPLATES)},
                         {"pairs.txt", pairs}});
    lay_out(dir.path(), c.layout);
    const auto before = snapshot(dir.path());
    std::vector<std::string> words = {"in.pdb"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const ProgramRun r = run_fit_program(dir.path(), words);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    auto after = snapshot(dir.path());
    for (const auto& [name, what] : c.written) {
      if (!after.count(name)) {
        ADD_FAILURE() << name << " not written";
        continue;
      }
      // The report's last line names the parameter file as the run does.
      auto head = [](const std::string& report) { return report.substr(0, report.rfind("rebuild: strandor ")); };
      if (what == "parameters") {
        EXPECT_EQ(after[name], expected.parameters) << name;
      } else {
        EXPECT_EQ(head(after[name]), head(expected.report)) << name;
      }
      after.erase(name);
    }
    auto unchanged = before;
    for (const auto& [name, what] : c.written) unchanged.erase(name);
    EXPECT_EQ(after, unchanged);
  }
}

// Standard output: "-o -" writes the parameter file there; a standard
// output that cannot take it (a full disk) says so, naming the reason.
TEST(FitFiles, StandardOutputIsWrittenOrItsFailureSaid) {
  const FitOutputs& expected = fit_outputs();
  TempDir dir;
  lay_out(dir.path(), {{"in.pdb", read_file(kStructure)}, {"DataSet.dat", read_file(STRANDOR_REAL_TEMPLATES)}});
  const ProgramRun dash = run_fit_program(dir.path(), {"in.pdb", "-o", "-", "--report", "r.txt"});
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, expected.parameters);
  EXPECT_FALSE(dir.exists("-"));
  const ProgramRun full = run_fit_program(dir.path(), {"in.pdb", "--report", "r2.txt"}, "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "strandor-fit: cannot write parameter file to standard output: No space left on device\n");
  const ProgramRun help = run_fit_program(dir.path(), {"--help"}, "/dev/full");
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(help.err, "strandor-fit: cannot write to standard output: No space left on device\n");
}

// Runs writing one parameter file at once: every run ends well, the file is
// whole, and no run leaves a file of its own behind.
TEST(FitFiles, ConcurrentRunsToOneOutputEachWriteItWhole) {
  const FitOutputs& expected = fit_outputs();
  TempDir dir;
  lay_out(dir.path(), {{"in.pdb", read_file(kStructure)}, {"DataSet.dat", read_file(STRANDOR_REAL_TEMPLATES)}});
  constexpr int kRuns = 12, kRounds = 4;
  for (int run = 0; run < kRuns; ++run) fs::create_directory(dir / ("run" + std::to_string(run)));
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    std::vector<ProgramRun> results(kRuns);
    for (int run = 0; run < kRuns; ++run)
      threads.emplace_back([&, run] {
        // Each run in a directory of its own (for its console files), the
        // output shared.
        results[static_cast<std::size_t>(run)] =
            run_fit_program(dir / ("run" + std::to_string(run)),
                            {"../in.pdb", "--templates", "../DataSet.dat", "-o", "../p.loc", "--report",
                             "r.txt"});
      });
    for (std::thread& t : threads) t.join();
    for (const ProgramRun& r : results) EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("p.loc"), expected.parameters);
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> want = {"DataSet.dat", "in.pdb", "p.loc"};
  for (int run = 0; run < kRuns; ++run) want.push_back("run" + std::to_string(run));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
}

// --- strandor --------------------------------------------------------------

// The bdna example's run: its parameter file and sequence (sequence mode),
// the program's template file.
Layout strandor_inputs() {
  const fs::path bdna = strandor::testing::examples_dir() / "bdna";
  return {{"parameter.loc", read_file(bdna / "parameter.loc")},
          {"sequence.ply", read_file(bdna / "sequence.ply")},
          {"DataSet.dat", read_file(STRANDOR_REAL_TEMPLATES)}};
}

// The model file strandor writes for the example, from a plain run.
const std::string& strandor_model() {
  static const std::string model = [] {
    TempDir dir;
    lay_out(dir.path(), strandor_inputs());
    const ProgramRun r = strandor::testing::run_program(dir.path(), {"--model", "m.cif"});
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.read("m.cif");
  }();
  return model;
}

// Two model files of one model: the same but for the data block's name and
// the entry's, which the file's name gives.
bool same_model(const std::string& a, const std::string& b) {
  auto body = [](const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("data_", 0) != 0 && line.rfind("_entry.id", 0) != 0) out += line + "\n";
    return out;
  };
  return body(a) == body(b);
}

struct ModelCase {
  const char* what;
  Layout layout;                   // beside the inputs
  std::vector<std::string> words;  // the whole line
  int status;
  std::string err;
  std::vector<std::string> models;  // the files then holding the model; the legacy files
                                    // (allatoms.pdb, double.hlx) may be new too
  bool devices = false;
};

// The model file against each of the run's files, as the legacy words name
// them: the parameter file, the sequence file, the template file, the
// coordinate file and the report, through links and hard links; written
// through links, in place for devices.
TEST(ModelFiles, TheModelFileIsJudgedByTheFileItsNameReaches) {
  const std::string& model = strandor_model();
  const ModelCase cases[] = {
      {"a link to the sequence file", {{"m.pdb", "->sequence.ply"}}, {"--model", "m.pdb"}, 1,
       "strandor: model file m.pdb is the sequence file sequence.ply of this run (the same file through a link)\n", {}},
      {"a link to the template file", {{"m.cif", "->DataSet.dat"}}, {"--model", "m.cif"}, 1,
       "strandor: model file m.cif is the template file DataSet.dat of this run (the same file through a link)\n", {}},
      {"a link to the parameter file", {{"m.cif", "->parameter.loc"}}, {"--model", "m.cif"}, 1,
       "strandor: model file m.cif is the parameter file parameter.loc of this run (the same file through a link)\n",
       {}},
      {"a hard link of a parameter file named", {{"p.loc", "=parameter.loc"}, {"m.cif", "=parameter.loc"}},
       {"p.loc", "--model", "m.cif"}, 1,
       "strandor: model file m.cif is the parameter file p.loc of this run (the same file by another name)\n", {}},
      {"a dangling link to the report", {{"m.cif", "->double.hlx"}}, {"--model", "m.cif"}, 1,
       "strandor: model file m.cif is the report file double.hlx of this run (the same path through a link)\n", {}},
      {"a dangling link to the coordinate file", {{"m.pdb", "->allatoms.pdb"}}, {"--model", "m.pdb"}, 1,
       "strandor: model file m.pdb is the coordinate file allatoms.pdb of this run (the same path through a link)\n",
       {}},
      {"a dangling link to a coordinate file named", {{"m.cif", "->out.pdb"}}, {"-out", "out.pdb", "--model", "m.cif"},
       1, "strandor: model file m.cif is the coordinate file out.pdb of this run (the same path through a link)\n", {}},
      {"a parameter file named, through a linked directory", {{"p.cif", "=parameter.loc"}, {"d", "->."}},
       {"p.cif", "--model", "d/p.cif"}, 1,
       "strandor: model file d/p.cif is the parameter file p.cif of this run (the same file through a link)\n", {}},
      {"a link to another file", {{"t.cif", "old\n"}, {"m.cif", "->t.cif"}}, {"--model", "m.cif"}, 0, "", {"t.cif"}},
      {"a dangling link to a new file", {{"m.cif", "->new.cif"}}, {"--model", "m.cif"}, 0, "", {"new.cif"}},
      {"a plain new file", {}, {"--model", "m.cif"}, 0, "", {"m.cif"}},
      {"a device", {{"null.cif", "(null)"}}, {"--model", "null.cif"}, 0, "", {}, true},
  };
  const bool devices = can_make_devices();
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.devices && !devices) {
      std::printf("skipped (no device nodes here): %s\n", c.what);
      continue;
    }
    TempDir dir;
    lay_out(dir.path(), strandor_inputs());
    lay_out(dir.path(), c.layout);
    const auto before = snapshot(dir.path());
    const ProgramRun r = strandor::testing::run_program(dir.path(), c.words);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    auto after = snapshot(dir.path());
    for (const std::string& name : c.models) {
      EXPECT_TRUE(after.count(name) && same_model(after[name], model)) << name;
      after.erase(name);
    }
    if (c.status == 0) {  // the legacy files, new
      EXPECT_TRUE(after.count("allatoms.pdb") && after.count("double.hlx"));
      after.erase("allatoms.pdb");
      after.erase("double.hlx");
    }
    auto unchanged = before;
    for (const std::string& name : c.models) unchanged.erase(name);
    EXPECT_EQ(after, unchanged);
  }
}

// Runs writing one model file at once, each in a directory of its own for
// its legacy files: every run ends well, the model file is whole, and no
// run leaves a file of its own beside it.
TEST(ModelFiles, ConcurrentRunsToOneModelFileEachWriteItWhole) {
  const std::string& model = strandor_model();
  TempDir dir;
  constexpr int kRuns = 12, kRounds = 3;
  for (int run = 0; run < kRuns; ++run) {
    const fs::path sub = dir / ("run" + std::to_string(run));
    fs::create_directory(sub);
    lay_out(sub, strandor_inputs());
  }
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    std::vector<ProgramRun> results(kRuns);
    for (int run = 0; run < kRuns; ++run)
      threads.emplace_back([&, run] {
        results[static_cast<std::size_t>(run)] =
            strandor::testing::run_program(dir / ("run" + std::to_string(run)), {"--model", "../m.cif"});
      });
    for (std::thread& t : threads) t.join();
    for (const ProgramRun& r : results) EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("m.cif") == model) << "the model file is not whole";
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kRuns + 1));
}

}  // namespace
