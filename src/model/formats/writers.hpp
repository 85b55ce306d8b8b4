// The writers of the model formats, one file each; model_file.cpp calls
// the writer of a file's format. A writer takes a complete model whose
// coordinates are finite and writes its file through write_file (a failure
// leaves the file as it was), throwing ModelFileError; with a stream for
// standard output, the file "-" is that stream.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>

#include "model/model.hpp"
#include "model/model_file.hpp"

namespace strandor::model::formats {

// PDBx/mmCIF (mmcif_writer.cpp). Its start holds the head and the first
// chains' rows, made while the model is completed.
ModelFileStart start_mmcif(const Model& model, const std::filesystem::path& file, const Provenance& provenance,
                           std::size_t complete);
void write_mmcif(const Model& model, const std::filesystem::path& file, const Provenance& provenance,
                 const ModelFileStart& start, std::ostream* standard_output = nullptr, bool beside = true);
// The bytes write_mmcif writes to a file of the stem `name`, in memory.
// `beside`: the second half of the rows may be made on a second thread.
std::string mmcif_text(const Model& model, const std::string& name, const Provenance& provenance, bool beside);

// PDB format v3.3 (pdb_writer.cpp), written whole at the end: nothing starts
// early.
void write_pdb(const Model& model, const std::filesystem::path& file, const Provenance& provenance,
               std::ostream* standard_output = nullptr);
// The bytes write_pdb writes to a file of the stem `name`, in memory (a
// model the format refuses too: the caller checks pdb_refusal first).
std::string pdb_text(const Model& model, const std::string& name, const Provenance& provenance);

}  // namespace strandor::model::formats
