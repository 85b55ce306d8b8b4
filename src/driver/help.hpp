// The text of --help, made from the tables of the options (the legacy
// option words and the "--" options) and the names of the run's files.
#pragma once

#include <string>

namespace strandor {

// The help, naming the template data file the program reads.
std::string help_text(const std::string& template_path);

}  // namespace strandor
