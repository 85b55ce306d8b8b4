// The model file: the model written a second time in a standard format,
// PDBx/mmCIF or PDB (format v3.3), chosen by the file's extension, with
// gemmi's writers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/model.hpp"

namespace strandor::model {

enum class ModelFormat { kMmcif, kPdb };

// The format of a file name by its extension (.cif or .mmcif; .pdb or .ent;
// in either case), or nothing.
std::optional<ModelFormat> format_of(const std::filesystem::path& file);

// The words that name the accepted extensions, for a refusal.
inline constexpr const char* kAcceptedExtensions = ".cif or .mmcif (PDBx/mmCIF), .pdb or .ent (PDB)";

// Who wrote the file, recorded in it.
struct Provenance {
  std::string program;
  std::string version;
};

// Why a model file was not written. The file is then left as it was.
struct ModelFileError {
  std::string message;
  bool output_failure = false;  // the file could not be written (rather than refused)
};

// Why the model cannot go into a PDB file (an atom count, a chain's
// residue count or a coordinate beyond the format's columns), or nothing.
std::optional<std::string> pdb_refusal(const Model& model);

// A coordinate as the mmCIF model writes it: three decimals, correctly
// rounded, never "-0.000".
std::string coordinate_text(double v);

// Writes the model to `file` (through a temporary file beside it, renamed
// over it at the end, so a failure leaves the file as it was). Throws
// ModelFileError.
void write_model_file(const Model& model, const std::filesystem::path& file, ModelFormat format,
                      const Provenance& provenance);

}  // namespace strandor::model
