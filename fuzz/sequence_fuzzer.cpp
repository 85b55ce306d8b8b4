// The sequence file: whole runs in sequence mode on an arbitrary
// sequence.ply. The first input byte gives the pair count (0 to 63) and the
// reference-atom option (its top bit); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strandor::fuzz;
  if (size == 0) return 0;
  const int npair = data[0] & 0x3F;
  const int nyopt = (data[0] & 0x80) ? 0 : 1;
  const std::string parameters = std::to_string(npair) + " 1 " + std::to_string(nyopt) + "\n" + step_table();
  run_and_check({{},
                 {{"parameter.loc", parameters},
                  {"DataSet.dat", test_templates()},
                  {"sequence.ply", std::string(reinterpret_cast<const char*>(data + 1), size - 1)}}});
  return 0;
}
