// Files held in memory for a run, instead of files on disk (see Units).
#pragma once

#include <functional>
#include <map>
#include <string>

namespace strandor {

// Each file by the name a run opens it under (a relative name as it is, the
// template file by its path): a file the map lacks does not exist; one
// written is made or replaced in it.
using MemoryFiles = std::map<std::string, std::string, std::less<>>;

}  // namespace strandor
