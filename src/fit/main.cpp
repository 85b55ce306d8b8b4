// The strandor-fit command: a thin shell around the fit.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "fit/command.hpp"

#ifndef STRANDOR_DATASET_PATH
#error "STRANDOR_DATASET_PATH must name the template data file"
#endif

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> words(argv + 1, argv + argc);
  const int status = strandor::fit::fit_command(words, STRANDOR_DATASET_PATH, std::cout, std::cerr);
  // What the command left in standard output's buffer (its help) goes out
  // here; a write that fails is said, once.
  errno = 0;
  std::cout.flush();
  if (!std::cout && status == strandor::fit::kFitOk) {
    const int e = errno != 0 ? errno : EIO;
    std::cerr << "strandor-fit: cannot write to standard output: " << std::strerror(e) << "\n";
    std::cerr.flush();
    return strandor::fit::kFitInputError;
  }
  std::cerr.flush();
  if (!std::cout) return status == 0 ? strandor::fit::kFitInputError : status;
  return status;
}
