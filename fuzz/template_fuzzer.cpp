// The template data file: whole runs on an arbitrary DataSet.dat. The first
// input byte picks one of three fixed parameter files that between them ask
// for every base, every edge, both orientations and both reference-atom
// options; the rest is the template file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "harness.hpp"

namespace {

const char* const kParameterFiles[3] = {
    // Direct mode, C1' reference atoms: all five bases, W/H/S edges, cis and trans.
    "5 0 1\n"
    "A T W WC      2.50   -4.00   34.00    0.30   -0.80    3.20    6.00   -4.00  -12.00    0.20    0.30    2.85\n"
    "G G H WT     -3.00    6.00   30.00   -0.20    0.40    3.50   -5.00   10.00    8.00   -0.10    1.20    3.00\n"
    "C U S SC      1.00    2.00   38.00    0.10    0.10    3.30    3.00   -2.00    5.00    0.40   -0.50    3.40\n"
    "U A h sT      0.00    0.00   33.00    0.00   -1.50    3.30    0.00    0.00  -11.53    0.00    0.00    2.73\n"
    "T C w HT      0.00    0.00   33.00    0.00   -1.50    3.30    0.00    0.00   13.21    0.00    4.98    3.37\n",
    // Direct mode, C8/C6 reference atoms.
    "3 0 0\n"
    "G C W WC      0.00    0.00   33.00    0.00   -1.50    3.30    0.00    0.00  -10.00    0.00    0.00    2.90\n"
    "A A S HT      0.00    0.00   33.00    0.00   -1.50    3.30    0.00    0.00   13.21    0.00    4.98    3.37\n"
    "T U + gC      0.00    0.00   36.00    0.00    0.00    3.40    0.00    0.00    0.00    0.00    0.00    2.80\n",
    // Sequence mode: Watson-Crick pairs of all four DNA bases.
    nullptr,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strandor::fuzz;
  if (size == 0) return 0;
  const char* chosen = kParameterFiles[data[0] % 3];
  const std::string parameters = chosen ? std::string(chosen) : "4 1 1\n" + step_table();
  run_and_check({{},
                 {{"parameter.loc", parameters},
                  {"DataSet.dat", std::string(reinterpret_cast<const char*>(data + 1), size - 1)},
                  {"sequence.ply", "GATCA\n"}}});
  return 0;
}
