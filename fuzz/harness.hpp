// What every fuzz target shares: a private directory for the run's files, one
// whole run in-process, and the checks that tell a finding from a normal end.
//
// A stop is a normal outcome. A finding is a crash or sanitizer report (the
// sanitizers abort), a hang or unbounded memory (libFuzzer's -timeout and
// -rss_limit_mb), or a run whose outputs break one of these rules:
// - no console line or file holds a non-finite number ("nan", "inf");
// - the exit status is one the program documents;
// - a run that ends with 0 leaves a well-formed coordinate file: ATOM records
//   in the coordinate layout with finite, in-range numbers, then END;
// - a coordinate file with asterisks in its coordinate columns is reported
//   (exit status 1 and the lost-atoms line on standard error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace strandor::fuzz {

struct Inputs {
  std::vector<std::string> words;  // the command line, without the program name
  // Files put into the run's directory before the run, by name.
  std::vector<std::pair<std::string, std::string>> files;
};

// Runs the program in-process on the inputs, in a directory of its own that
// is emptied first, and aborts on a finding.
void run_and_check(const Inputs& inputs);

// The test templates (standard base geometry, no hydrogens) that the targets
// use when the template file is not the fuzzed input.
const std::string& test_templates();

// Sixteen step records of sequence mode, one per step AA ... TT.
std::string step_table();

}  // namespace strandor::fuzz
