// The parameter file, in either mode (its header decides): whole runs on an
// arbitrary parameter.loc, with the test templates and a sequence that holds
// every step.
#include <cstddef>
#include <cstdint>
#include <string>

#include "harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strandor::fuzz;
  // 67 bases: every one of the sixteen steps, then room for 64 pairs.
  static const std::string kSequence =
      "AACAGATCCGCTGGTTAACAGATCCGCTGGTTAACAGATCCGCTGGTTAACAGATCCGCTGGTTAAC\n";
  run_and_check({{},
                 {{"parameter.loc", std::string(reinterpret_cast<const char*>(data), size)},
                  {"DataSet.dat", test_templates()},
                  {"sequence.ply", kSequence}}});
  return 0;
}
