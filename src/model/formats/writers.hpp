// The writers of the model formats, one file each; model_file.cpp calls
// the writer of a file's format. A writer takes a complete model whose
// coordinates are finite and writes its file through write_file (a failure
// leaves the file as it was), throwing ModelFileError; with a stream for
// standard output, the file "-" is that stream.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>

#include "model/model.hpp"
#include "model/model_file.hpp"

namespace strandor::model::formats {

// PDBx/mmCIF (mmcif_writer.cpp). Its start holds the head and the first
// chains' rows, made while the model is completed.
ModelFileStart start_mmcif(const Model& model, const std::filesystem::path& file, const Provenance& provenance,
                           std::size_t complete);
void write_mmcif(const Model& model, const std::filesystem::path& file, const Provenance& provenance,
                 const ModelFileStart& start, std::ostream* standard_output = nullptr);

// PDB format v3.3 (pdb_writer.cpp), written whole at the end: nothing starts
// early.
void write_pdb(const Model& model, const std::filesystem::path& file, const Provenance& provenance,
               std::ostream* standard_output = nullptr);

}  // namespace strandor::model::formats
