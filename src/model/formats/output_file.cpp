/*
 * Runs a caller's write function on the sink of an output file or of the given stream, and turns
 * that output's errors into ModelFileError.
 */
#include "model/formats/output_file.hpp"

#include <optional>

#include "model/model_file.hpp"

namespace strandor::model::formats {

void write_file(const std::filesystem::path& file, const std::function<void(Sink&)>& write,
                std::ostream* standard_output) {
  try {
    const files::RunFile run_file{"model file", file.string(), file};
    std::optional<files::OutputFile> out;
    if (standard_output) out.emplace(run_file, *standard_output);
    else out.emplace(run_file);
    write(out->sink());
    // Reached only when write returned normally, so an exception from it skips the commit.
    out->commit();
  } catch (const files::OutputFileError& e) {
    throw ModelFileError{e.what(), true};
  }
}

std::string structure_name(const std::filesystem::path& file) {
  return file == kStandardOutputName ? std::string("model") : file.stem().string();
}

}  // namespace strandor::model::formats
