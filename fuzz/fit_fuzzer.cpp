// strandor-fit's input: a structure file (PDB or mmCIF, told apart by its
// content) through gemmi's reader and the pairing, and the fit itself when
// the pair list gives every family of a few pairs (the family search takes
// too long for a fuzz run). The input is split at the first byte 0xFF: the
// structure, then a pair list (absent: the two chains paired antiparallel).
//
// Every input read is also analysed in the standard reference frame
// (--standard).
//
// Refused input is a normal outcome. A finding is a crash or sanitizer
// report, a hang, runaway memory, a parameter file with a value that is
// not a number or does not fill its eight columns, or a standard parameter
// file that is not read back (only a step bent by 180 degrees, whose twist
// has no meaning, may be refused).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "fit/fitter.hpp"
#include "fit/standard_file.hpp"
#include "fit/structure.hpp"
#include "standard/errors.hpp"
#include "standard/parameter_file.hpp"

namespace {

// The fit runs on at most this many pairs.
constexpr std::size_t kMostFittedPairs = 3;

void check_parameter_file(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (line.size() != 10 + 12 * 8) std::abort();
    if (line.find("nan") != std::string::npos || line.find("inf") != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strandor::fit;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\xff');
  const std::string structure = bytes.substr(0, split);
  std::optional<std::string> pairs;
  if (split != std::string::npos) pairs = bytes.substr(split + 1);
  ReadOptions options;
  options.letter_of["CBV"] = 'C';
  try {
    const StructureInput input = read_structure_text(structure, "fuzz", pairs, options);
    try {
      const std::string standard = standard_parameter_file(input);
      if (standard.find("nan") != std::string::npos || standard.find("inf") != std::string::npos) std::abort();
      strandor::standard::read_parameter_file(standard, "fuzz");
    } catch (const strandor::standard::ParameterFileError& e) {
      if (e.field() != "tilt and roll") std::abort();
    } catch (const InputError&) {
    }
    if (input.pairs.size() > kMostFittedPairs) return 0;
    for (const ListedPair& p : input.pairs)
      if (!p.family) return 0;
    FitOptions fit;
    fit.template_path = STRANDOR_FIT_FUZZ_TEMPLATES;
    fit.rebuild = false;
    check_parameter_file(fit_structure(input, fit).parameter_file);
  } catch (const InputError&) {
  }
  return 0;
}
