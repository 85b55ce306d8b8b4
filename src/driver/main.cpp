// The strandor command: a thin shell around one run.
#include <iostream>
#include <string>
#include <vector>

#include "driver/run.hpp"

#ifndef STRANDOR_DATASET_PATH
#error "STRANDOR_DATASET_PATH must name the template data file"
#endif

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> words(argv + 1, argv + argc);
  strandor::RunOptions options;
  options.template_path = STRANDOR_DATASET_PATH;
  const int status = strandor::run(words, options, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  if (!std::cout || !std::cerr) return status == 0 ? 2 : status;  // a console that could not be written is an output failure
  return status;
}
