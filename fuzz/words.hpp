// A run's command line as the program reads it, for the harness's checks:
// the "--" options and their values taken out (by the program's own option
// table, in words.cpp, which compiles as the program does; the harness
// itself is C++17 for gemmi's sake, see CMakeLists.txt).
#pragma once

#include <string>
#include <vector>

namespace strandor::fuzz {

struct Words {
  std::vector<std::string> legacy;  // the words the legacy command line reads
  std::string model;                // the file --model names, or empty
  std::string steps;                // the file --steps names, or empty
  bool help = false;                // an option that stands instead of a run
};

Words split_words(const std::vector<std::string>& words);

}  // namespace strandor::fuzz
