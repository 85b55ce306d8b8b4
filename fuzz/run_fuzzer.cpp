// Whole runs on arbitrary input files. The input is split at bytes 0xFF into
// up to three files: the parameter file, the template file and the sequence
// file (a missing template part takes the standard-geometry test templates).
// Every run must end with a stop or normally, never crash, and never write a
// non-finite number.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "strandor-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const fs::path& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string templates = slurp(STRANDOR_FUZZ_TEMPLATES);
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && parts.size() < 3) parts.emplace_back();
    else parts.back().push_back(static_cast<char>(data[i]));
  }
  const fs::path& dir = work_dir();
  for (const char* name : {"allatoms.pdb", "double.hlx", "fort.40", "sequence.ply"}) fs::remove(dir / name);
  put(dir / "parameter.loc", parts[0]);
  put(dir / "DataSet.dat", parts.size() > 1 ? parts[1] : templates);
  if (parts.size() > 2) put(dir / "sequence.ply", parts[2]);

  strandor::RunOptions options{(dir / "DataSet.dat").string(), dir};
  std::ostringstream out, err;
  strandor::run({}, options, out, err);
  for (const std::string& text : {out.str(), fs::exists(dir / "allatoms.pdb") ? slurp(dir / "allatoms.pdb") : ""})
    if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos) std::abort();
  return 0;
}
