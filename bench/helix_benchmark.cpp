// A model close to the largest the coordinate columns hold: a sequence-mode
// B-DNA helix of 290 base pairs (the first pair lies about 3.38 A x 290 below
// the last, near the -999.999 limit of the columns; 296 pairs of this helix
// fit, docs/file-formats.md). Times the whole run and its three parts: loading
// the template file (once per pair, parsed every time or only when its bytes
// change), moving the model after every pair, and writing the report and
// coordinate file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "assembly/atom_table.hpp"
#include "assembly/coordinate_file.hpp"
#include "assembly/helix.hpp"
#include "assembly/report_file.hpp"
#include "basepair/base_pair.hpp"
#include "basepair/template_library.hpp"
#include "driver/run.hpp"
#include "geometry/step_to_helical.hpp"
#include "textio/units.hpp"

namespace fs = std::filesystem;
using namespace strandor;

namespace {

constexpr int kPairs = 290;

std::string sequence_of(int bases) {
  const std::string unit = "CGCGAATTCGCG";
  std::string s;
  while (static_cast<int>(s.size()) < bases) s += unit;
  s.resize(static_cast<std::size_t>(bases));
  return s;
}

// A work directory holding the parameter file (the example's step table with
// the pair count raised) and a sequence of kPairs + 1 bases.
struct Workspace {
  fs::path dir;
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "strandor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    std::ifstream in(STRANDOR_BENCH_EXAMPLE);
    std::string header, rest;
    std::getline(in, header);
    std::ostringstream body;
    body << in.rdbuf();
    std::ofstream(dir / "parameter.loc") << kPairs << " 1 1\n" << body.str();
    // Records of 60 letters: the reader looks at 80 columns of each.
    const std::string seq = sequence_of(kPairs + 1);
    std::ofstream sequence(dir / "sequence.ply");
    for (std::size_t i = 0; i < seq.size(); i += 60) sequence << seq.substr(i, 60) << "\n";
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The pairs of the helix as the builder returns them, with their steps.
struct BuiltPairs {
  std::vector<PairLetters> letters;
  std::vector<BaseAtoms> first, second;
  HelicalValues step;
};

BuiltPairs build_pairs(const fs::path& dir) {
  Units units(dir);
  PairBuilder builder(units, STRANDOR_BENCH_TEMPLATES);
  BuiltPairs b;
  const std::string seq = sequence_of(kPairs);
  for (int i = 1; i <= kPairs; ++i) {
    PairLetters l = sequence_pair_letters(seq[static_cast<std::size_t>(i - 1)]);
    PairParameters p = sequence_pair_parameters();
    BaseAtoms f, s;
    builder.genbp(l, p, f, s, 1, i);
    b.letters.push_back(l);
    b.first.push_back(f);
    b.second.push_back(s);
  }
  b.step = step_to_helical({0.0001f, 0.0001f, 36.0f, 0.0f, 0.0f, 3.38f}, StepPrecision::kSequence).values;
  return b;
}

void WholeRun(benchmark::State& state) {
  Workspace w;
  RunOptions options{STRANDOR_BENCH_TEMPLATES, w.dir};
  for (auto _ : state) {
    std::ostringstream out, err;
    const int status = run({}, options, out, err);
    if (status != 0) state.SkipWithError("run failed");
  }
}
BENCHMARK(WholeRun)->Unit(benchmark::kMillisecond);

void TemplateLoading(benchmark::State& state) {
  Workspace w;
  Units units(w.dir);
  TemplateSlots slots;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      load_templates(units, STRANDOR_BENCH_TEMPLATES, slots);
      units.close(kTemplateUnit);
    }
    benchmark::DoNotOptimize(slots.natmbase);
  }
}
BENCHMARK(TemplateLoading)->Unit(benchmark::kMillisecond);

// The same reads as the pair builder makes them: the file is read at every
// pair and parsed only when its bytes changed (here: once).
void TemplateLoadingCached(benchmark::State& state) {
  Workspace w;
  Units units(w.dir);
  TemplateSlots slots;
  for (auto _ : state) {
    TemplateCache cache;
    for (int i = 0; i < kPairs; ++i) {
      load_templates(units, STRANDOR_BENCH_TEMPLATES, slots, &cache);
      units.close(kTemplateUnit);
    }
    benchmark::DoNotOptimize(slots.natmbase);
  }
}
BENCHMARK(TemplateLoadingCached)->Unit(benchmark::kMillisecond);

void Transformation(benchmark::State& state) {
  Workspace w;
  const BuiltPairs b = build_pairs(w.dir);
  auto table = std::make_unique<AtomTable>();
  for (auto _ : state) {
    table->natom = 0;
    for (int i = 0; i < kPairs; ++i) {
      const auto k = static_cast<std::size_t>(i);
      append_pair(*table, i + 1, b.letters[k].b1, b.first[k], b.letters[k].b2, b.second[k]);
      move_by_step(*table, b.step);
    }
    benchmark::DoNotOptimize(table->x[0]);
  }
  state.counters["atoms"] = table->natom;
}
BENCHMARK(Transformation)->Unit(benchmark::kMillisecond);

void Writing(benchmark::State& state) {
  Workspace w;
  const BuiltPairs b = build_pairs(w.dir);
  auto table = std::make_unique<AtomTable>();
  std::vector<ReportPair> report;
  for (int i = 0; i < kPairs; ++i) {
    const auto k = static_cast<std::size_t>(i);
    append_pair(*table, i + 1, b.letters[k].b1, b.first[k], b.letters[k].b2, b.second[k]);
    move_by_step(*table, b.step);
    report.push_back({b.letters[k].b1, '|', '|', b.letters[k].b2});
  }
  for (auto _ : state) {
    Units units(w.dir);
    units.open_or_create_for_writing(kReportUnit, kReportFileName);
    write_report(units, report, *table);
    write_coordinate_file(units, "allatoms.pdb", *table);
    units.close_all();
  }
}
BENCHMARK(Writing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
