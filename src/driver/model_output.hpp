// The model file of a run: the model's chains completed as asked (full
// nucleotides or bases only), its file begun while they are, then written,
// with a line on standard error for every step left open. Shared by the
// legacy run's --model and by --steps.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "driver/options.hpp"
#include "model/model.hpp"
#include "model/model_file.hpp"
#include "textio/stop.hpp"

namespace strandor {

// The model, built and completed as asked, or the lines for standard error
// that say why it cannot be, with the status they end the run with.
struct BuiltModel {
  model::Model model;
  model::ModelFileStart file_start;  // what of the model file was made while it was built
  std::optional<Stop> failed;
};

// Who writes the model files.
model::Provenance provenance();

// The chains `chains` gives (which may refuse them with ModelRefusal),
// completed into full nucleotides unless the request is for bases only.
BuiltModel build_model(const std::function<model::Model()>& chains, const ModelRequest& request,
                       const std::filesystem::path& directory);

// Writes the model file; returns the lines for standard error when it could
// not be written, with the status they end the run with. Each open step of
// the model adds its line to `notes`. The model file "-" is
// `standard_output` (given only where nothing else goes there).
std::optional<Stop> write_model(BuiltModel built, const ModelRequest& request, const std::filesystem::path& directory,
                                std::string& notes, std::ostream* standard_output = nullptr);

// Where the model file is written: its name in `directory`, or "-" as it is.
std::filesystem::path model_path(const ModelRequest& request, const std::filesystem::path& directory);

}  // namespace strandor
