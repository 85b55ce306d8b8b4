// The model file: the model written a second time in a standard format,
// PDBx/mmCIF or PDB (format v3.3), chosen by the file's extension. The
// formats are one table; each has its writer in formats/.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/model.hpp"
#include "textio/error.hpp"

namespace strandor::model {

enum class ModelFormat { kMmcif, kPdb };

// A format as the user names it: by the extensions of the file's name.
struct ModelFormatName {
  ModelFormat format;
  std::string_view name;                        // "PDBx/mmCIF"
  std::array<std::string_view, 3> extensions;  // in either case; unused ones empty
};

// The formats, in the order the messages and the help list them. A new
// format is an enumerator, a row here and its writer, one file in formats/
// (declared in formats/writers.hpp), which model_file.cpp's switch calls.
inline constexpr ModelFormatName kModelFormats[] = {
    {ModelFormat::kMmcif, "PDBx/mmCIF", {".cif", ".mmcif"}},
    {ModelFormat::kPdb, "PDB", {".pdb", ".ent"}},
};

// The format of a file name by its extension, or nothing.
std::optional<ModelFormat> format_of(const std::filesystem::path& file);

// The accepted extensions, for a refusal: ".cif or .mmcif (PDBx/mmCIF), ...".
std::string accepted_extensions();

// The formats, for the help: "PDBx/mmCIF (.cif, .mmcif) or ...".
std::string format_list();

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
  // What the format's writer made; only that writer reads it.
  struct Parts;
  ModelFileStart();
  explicit ModelFileStart(std::unique_ptr<Parts> parts);
  ~ModelFileStart();
  ModelFileStart(ModelFileStart&&) noexcept;
  ModelFileStart& operator=(ModelFileStart&&) noexcept;
  const Parts* parts() const { return parts_.get(); }

 private:
  std::unique_ptr<Parts> parts_;
};

// The model file "-" with a stream for standard output is that stream
// (mmCIF, its data block named "model"); any other name is a file.
inline constexpr std::string_view kStandardOutputName = "-";

// The first `complete` chains of `model` must be complete: the residues of
// every chain are those the file will hold, and those chains' atoms are as
// the file will hold them. Writes nothing.
ModelFileStart start_model_file(const Model& model, const std::filesystem::path& file, ModelFormat format,
                                const Provenance& provenance, std::size_t complete = 1);

// Writes the model to `file` (through a temporary file beside it, renamed
// over it at the end, so a failure leaves the file as it was), taking what
// `start` made for that file (a start whose chains no longer have the atoms
// it was made with is set aside): the bytes are the same either way. Throws
// ModelFileError. With `standard_output`, the file "-" is that stream.
void write_model_file(const Model& model, const std::filesystem::path& file, ModelFormat format,
                      const Provenance& provenance, const ModelFileStart& start = {},
                      std::ostream* standard_output = nullptr);

}  // namespace strandor::model
