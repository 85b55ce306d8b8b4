// Whole runs: the command line and every input file. The input is split at
// bytes 0xFF into up to five parts:
//   1. the command-line words, one per line (an empty part is no word);
//   2. parameter.loc;
//   3. DataSet.dat (absent: the test templates);
//   4. sequence.ply (absent: no such file);
//   5. fort.2 (absent: no such file).
// The first byte's value also draws the model options (--model, --kind,
// --bases-only) added to the words; full nucleotides on helices of up to
// twelve pairs.
// The words may hold any option (the corpus has runs of --steps, which read
// their standard parameter file from part 2 by naming parameter.loc).
// Words never leave the run's directory: a "/" in a word becomes "_".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.hpp"

namespace {

constexpr std::size_t kMostWords = 12;     // beyond the ten the program stores
constexpr std::size_t kLongestWord = 120;  // beyond the 80 columns it keeps
constexpr long kMostFullPairs = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strandor::fuzz;
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && parts.size() < 5) parts.emplace_back();
    else parts.back().push_back(static_cast<char>(data[i]));
  }
  Inputs inputs;
  if (!parts[0].empty()) {
    std::string word;
    for (std::size_t i = 0; i <= parts[0].size(); ++i) {
      if (i == parts[0].size() || parts[0][i] == '\n') {
        if (inputs.words.size() < kMostWords) inputs.words.push_back(word.substr(0, kLongestWord));
        word.clear();
      } else {
        const char c = parts[0][i];
        word.push_back(c == '/' || c == '\0' ? '_' : c);
      }
    }
  }
  // The first byte also draws the model options: none, a full mmCIF model,
  // a bases-only PDB model, or an mmCIF model of a kind forced either way.
  if (size > 0) {
    switch (data[0] % 5) {
      case 1: inputs.words.insert(inputs.words.end(), {"--model", "model.cif"}); break;
      case 2: inputs.words.insert(inputs.words.end(), {"--bases-only", "--model", "model.pdb"}); break;
      case 3: inputs.words.insert(inputs.words.end(), {"--model", "model.cif", "--kind", "rna"}); break;
      case 4: inputs.words.insert(inputs.words.begin(), {"--kind", "dna", "--model", "model.pdb"}); break;
      default: break;
    }
  }
  if (parts.size() > 1) inputs.files.emplace_back("parameter.loc", parts[1]);
  inputs.files.emplace_back("DataSet.dat", parts.size() > 2 ? parts[2] : test_templates());
  if (parts.size() > 3) inputs.files.emplace_back("sequence.ply", parts[3]);
  if (parts.size() > 4) inputs.files.emplace_back("fort.2", parts[4]);
  // Full nucleotides cost a fuzz build (sanitizers, coverage) a few tenths
  // of a second a step when the bases leave the backbone no room: a model of
  // more than kMostFullPairs pairs is built of bases only, so that a run
  // stays within the time limit. The pair count is the first number of a
  // parameter file; any input may be named as one.
  const bool model = std::find(inputs.words.begin(), inputs.words.end(), "--model") != inputs.words.end();
  const bool bases_only = std::find(inputs.words.begin(), inputs.words.end(), "--bases-only") != inputs.words.end();
  if (model && !bases_only) {
    long most = 0;
    for (const auto& [name, content] : inputs.files)
      if (name != "DataSet.dat") most = std::max(most, std::strtol(content.c_str(), nullptr, 10));
    if (most > kMostFullPairs) inputs.words.push_back("--bases-only");
  }
  run_and_check(inputs);
  return 0;
}
