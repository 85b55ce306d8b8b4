// One run of the program, from the banner to the last file written.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "assembly/file_names.hpp"
#include "textio/memory_files.hpp"

namespace strandor {

namespace model {
class HelixModel;
}

struct RunOptions {
  // The template data file.
  std::string template_path;
  // Where relative file names are taken; empty for the current directory.
  std::filesystem::path directory;
  // The run's files held in memory instead (the template file by its path):
  // read and written there, nothing on the disk. Null: on the disk.
  MemoryFiles* memory = nullptr;
};

// Runs the program on the command-line words (without the program name),
// writing the console to `out` and diagnostics to `err`; returns the exit
// status.
int run(const std::vector<std::string>& words, const RunOptions& options, std::ostream& out, std::ostream& err);

// The legacy run for a caller that takes the model itself (the Python
// module): the legacy words (no "--" options) read, the console written to
// `out` and the pairs built as a run with --model reads, writes and builds
// them, stopping where it stops; then the model's pairs are handed to
// `take`, in place of the legacy files and the model file, and the run
// ends. Throws the run's Stop.
void run_for_model(const std::vector<std::string>& legacy_words, const RunOptions& options, std::ostream& out,
                   const std::function<void(const model::HelixModel&)>& take);

}  // namespace strandor
