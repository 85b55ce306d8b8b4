// One run of the program, from the banner to the last file written.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "assembly/file_names.hpp"

namespace strandor {

struct RunOptions {
  // The template data file.
  std::string template_path;
  // Where relative file names are taken; empty for the current directory.
  std::filesystem::path directory;
};

// Runs the program on the command-line words (without the program name),
// writing the console to `out` and diagnostics to `err`; returns the exit
// status.
int run(const std::vector<std::string>& words, const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace strandor
