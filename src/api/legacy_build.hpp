// A model from the legacy inputs, built in memory: the parameter file and the
// sequence file as texts, read and built by the program's own run (the same
// arithmetic, the same stops, the same console), and completed into the
// model --model writes, without a file on the disk.
#pragma once

#include <optional>
#include <string>

#include "model/helix_model.hpp"
#include "model/model.hpp"
#include "model/model_file.hpp"

namespace strandor::api {

// Who makes the model files: the program, by its version.
model::Provenance provenance();

struct LegacyInput {
  std::string parameter_text;                  // the parameter file (parameter.loc)
  std::optional<std::string> sequence_text;    // the sequence file (sequence.ply), if there is one
  std::string template_path;                   // the template data file, read as the program reads it
  model::KindChoice kind = model::KindChoice::kAuto;  // --kind
  bool bases_only = false;                     // --bases-only
};

// The chains completed as --model completes them: full nucleotides (strand
// I, then strand II against it, on the calling thread) with every residue's
// atoms in the dictionary's order, or the bases alone as they are.
model::Model complete_model(model::Model chains, bool bases_only);

// Builds the model as `strandor --model FILE` (with --kind and --bases-only
// as asked) builds it in a directory holding the two files; the run's
// console, byte for byte what the program writes, goes to `console` (up to
// a stop's own records, Stop::console()). The legacy files are not made,
// so the stops of writing them (an output failure, atoms the coordinate
// file cannot hold) do not arise. Throws the run's Stop and
// model::ModelRefusal.
model::Model build_legacy(const LegacyInput& input, std::string& console);

}  // namespace strandor::api
