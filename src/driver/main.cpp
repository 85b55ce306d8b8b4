// The strandor command: a thin shell around one run.
#include <iostream>
#include <string>
#include <vector>

#include "driver/run.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifndef STRANDOR_DATASET_PATH
#error "STRANDOR_DATASET_PATH must name the template data file"
#endif

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // A run is short and its large blocks (a strand's index, a chain's atoms
  // and rows) come and go: kept in the heap, a freed block is used again,
  // where one mapped on its own is given back and the next block costs the
  // system a new page at a time. Nor is freed memory given back on the way:
  // the run's end gives it all back at once. And a heap grows by a few
  // megabytes at a time: a model's threads each have a heap of their own,
  // which otherwise grows a page at a time, one system call for each (and a
  // long helix's model takes many pages); a page not yet touched costs nothing.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 4 << 20);
#endif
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
