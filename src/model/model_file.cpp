/*
 * Picks a model format by file extension and passes the work to that format's writer. The table
 * kModelFormats feeds both the lookup and the texts that list the formats, while two switches
 * choose the writer. start_model_file can do part of the work early, and its result goes to
 * write_model_file, which checks that the coordinates are finite before a writer runs.
 */
#include "model/model_file.hpp"

#include <cctype>

#include "model/formats/writers.hpp"

// Every format has its writer: a switch below without a case for one does
// not compile.
#pragma GCC diagnostic error "-Wswitch"

namespace strandor::model {

namespace {

std::string lower(std::string s) {
  // tolower is defined for unsigned char values and EOF, so a char that may be negative is
  // converted first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "a", "a or b", "a, b or c": the extensions of a format.
std::string joined(const ModelFormatName& f, const char* between, const char* last) {
  // Counts the non-empty extensions and then takes that many from the front, so the unused slots
  // must come last.
  std::string text;
  std::size_t n = 0;
  for (std::string_view e : f.extensions) n += !e.empty();
  for (std::size_t k = 0; k < n; ++k) text.append(k == 0 ? "" : k + 1 == n ? last : between).append(f.extensions[k]);
  return text;
}

void check_finite(const Model& model) {
  for (const ModelChain& c : model.chains)
    for (const ModelResidue& r : c.residues)
      for (const ModelAtom& a : r.atoms)
        if (!a.xyz.allFinite())
          throw ModelFileError{"the model holds a coordinate that is not a finite number; no model file written"};
}

}  // namespace

// Only the last extension counts: model.CIF is mmCIF, model.cif.gz is nothing. Empty slots are
// skipped, as a name without an extension would match them.
std::optional<ModelFormat> format_of(const std::filesystem::path& file) {
  const std::string ext = lower(file.extension().string());
  for (const ModelFormatName& f : kModelFormats)
    for (std::string_view e : f.extensions)
      if (!e.empty() && ext == e) return f.format;
  return std::nullopt;
}

std::string accepted_extensions() {
  std::string text;
  for (const ModelFormatName& f : kModelFormats)
    text.append(text.empty() ? "" : ", ").append(joined(f, ", ", " or ")).append(" (").append(f.name).append(")");
  return text;
}

std::string format_list() {
  std::string text;
  const std::size_t n = std::size(kModelFormats);
  for (std::size_t k = 0; k < n; ++k)
    text.append(k == 0 ? "" : k + 1 == n ? " or " : ", ")
        .append(kModelFormats[k].name)
        .append(" (")
        .append(joined(kModelFormats[k], ", ", ", "))
        .append(")");
  return text;
}

ModelFileStart start_model_file(const Model& model, const std::filesystem::path& file, ModelFormat format,
                                const Provenance& provenance, std::size_t complete) {
  switch (format) {
    case ModelFormat::kMmcif:
      return formats::start_mmcif(model, file, provenance, complete);
    case ModelFormat::kPdb:
      return {};  // written whole at the end
  }
  // Reached only by a value that is none of the enumerators.
  throw ModelFileError{"model file " + file.string() + ": no writer for its format"};
}

void write_model_file(const Model& model, const std::filesystem::path& file, ModelFormat format,
                      const Provenance& provenance, const ModelFileStart& start, std::ostream* standard_output) {
  // The writers count on finite coordinates, and a throw here comes before any output.
  check_finite(model);
  switch (format) {
    case ModelFormat::kMmcif:
      return formats::write_mmcif(model, file, provenance, start, standard_output);
    case ModelFormat::kPdb:
      return formats::write_pdb(model, file, provenance, standard_output);
  }
  throw ModelFileError{"model file " + file.string() + ": no writer for its format"};
}

}  // namespace strandor::model
