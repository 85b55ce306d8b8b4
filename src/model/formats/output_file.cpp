#include "model/formats/output_file.hpp"

#include "model/model_file.hpp"

namespace strandor::model::formats {

void write_file(const std::filesystem::path& file, const std::function<void(Sink&)>& write) {
  try {
    files::OutputFile out(files::RunFile{"model file", file.string(), file});
    write(out.sink());
    out.commit();
  } catch (const files::OutputFileError& e) {
    throw ModelFileError{e.what(), true};
  }
}

}  // namespace strandor::model::formats
