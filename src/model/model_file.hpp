// The model file: the model written a second time in a standard format,
// PDBx/mmCIF or PDB (format v3.3), chosen by the file's extension, with
// gemmi's writers.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "model/model.hpp"
#include "textio/error.hpp"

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
class ModelFileError : public Error {
 public:
  explicit ModelFileError(const std::string& message, bool output_failure = false)
      : Error(message), output_failure(output_failure) {}
  bool output_failure;  // the file could not be written (rather than refused)
};

// Why the model cannot go into a PDB file (an atom count, a chain's
// residue count or a coordinate beyond the format's columns), or nothing.
std::optional<std::string> pdb_refusal(const Model& model);

// A coordinate as the mmCIF model writes it: three decimals, correctly
// rounded, never "-0.000".
std::string coordinate_text(double v);

// What of a model file can be made before the model is complete: for an
// mmCIF file, the categories before the atoms that the atoms do not change
// and the rows of the first chains, once their atoms are complete and in
// their order (chain A while chain B is still being completed). Empty for
// a PDB file and for chains too large to hold their rows in memory.
class ModelFileStart {
 public:
  ModelFileStart();
  ~ModelFileStart();
  ModelFileStart(ModelFileStart&&) noexcept;
  ModelFileStart& operator=(ModelFileStart&&) noexcept;
  struct Parts;

 private:
  friend ModelFileStart start_model_file(const Model&, const std::filesystem::path&, ModelFormat,
                                         const Provenance&, std::size_t);
  friend void write_model_file(const Model&, const std::filesystem::path&, ModelFormat, const Provenance&,
                               const ModelFileStart&);
  std::unique_ptr<Parts> parts_;
};

// The first `complete` chains of `model` must be complete: the residues of
// every chain are those the file will hold, and those chains' atoms are as
// the file will hold them. Writes nothing.
ModelFileStart start_model_file(const Model& model, const std::filesystem::path& file, ModelFormat format,
                                const Provenance& provenance, std::size_t complete = 1);

// Writes the model to `file` (through a temporary file beside it, renamed
// over it at the end, so a failure leaves the file as it was), taking what
// `start` made for that file (a start whose chains no longer have the atoms
// it was made with is set aside): the bytes are the same either way. Throws
// ModelFileError.
void write_model_file(const Model& model, const std::filesystem::path& file, ModelFormat format,
                      const Provenance& provenance, const ModelFileStart& start = {});

}  // namespace strandor::model
