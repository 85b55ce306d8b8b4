// Writing a model file: its bytes through the output files' buffered sink
// (files/output_file.hpp), the file written whole or not at all, through
// links, in place for devices and pipes (docs/file-safety.md).
#pragma once

#include <cstring>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string_view>

#include "files/output_file.hpp"

namespace strandor::model::formats {

// Copies the text to p; returns where it ends. (An empty text may have no
// bytes to point at, and memcpy wants a pointer to some.)
inline char* put(char* p, std::string_view text) {
  if (text.empty()) return p;
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// A buffered sink for the model file's bytes.
using Sink = files::FileSink;

// Writes the file's bytes through `write` into the file (files::OutputFile):
// a regular file, or a new one, through a new file beside it renamed over
// it; anything else (a device, a pipe) directly. What `write` throws goes
// on, the file left as it was. Throws ModelFileError (an output failure)
// naming the file and the system's reason. With `standard_output`, the file
// "-" is that stream.
void write_file(const std::filesystem::path& file, const std::function<void(Sink&)>& write,
                std::ostream* standard_output = nullptr);

// The name of a model file's data block or structure: its name without the
// extension, "model" for standard output.
std::string structure_name(const std::filesystem::path& file);

}  // namespace strandor::model::formats
