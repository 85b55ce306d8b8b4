// The command-line words that begin with "--": taken out of the line before
// the rest is read as the program has always read it.
//
//   --model FILE            write the model a second time, as PDBx/mmCIF
//                           (.cif, .mmcif) or PDB (.pdb, .ent)
//   --kind auto|dna|rna     molecule kind of the model's chains (default auto)
//   --bases-only            the model holds bases and C1' only
//   --help, --version
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/helix_model.hpp"
#include "model/model_file.hpp"
#include "textio/error.hpp"

namespace strandor {

struct ModelRequest {
  std::string file;  // empty: no model file
  model::ModelFormat format = model::ModelFormat::kMmcif;
  model::KindChoice kind = model::KindChoice::kAuto;
  bool bases_only = false;
};

struct CommandWords {
  ModelRequest model;
  bool help = false;
  bool version = false;
  // The words left, in their order, for the legacy command line.
  std::vector<std::string> legacy;
};

// A command line the program refuses before it writes anything.
// what(): one line, without its line feed.
class CommandLineRefusal : public Error {
 public:
  using Error::Error;
};

// Takes the "--" words out of the line. Throws CommandLineRefusal for an
// unknown "--" word, an option without its value, a bad value, a repeated
// option, or a model option without --model.
CommandWords take_new_options(const std::vector<std::string>& words);

// Refuses a model file that is one of the run's other files: the parameter
// file, the coordinate file or the report, as the legacy words name them.
void check_model_file_is_new(const CommandWords& words, const std::filesystem::path& directory);

}  // namespace strandor
