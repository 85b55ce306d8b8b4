// The strandor-fit command: a structure file in, a direct-mode parameter
// file out, and the report of the fit.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace strandor::fit {

inline constexpr int kFitOk = 0;
inline constexpr int kFitInputError = 1;  // input the fit cannot take; nothing written
inline constexpr int kFitUsageError = 2;  // a command line it does not understand

// Runs the command on its words (without the program name). The parameter
// file goes to `out` unless -o names a file, the report to `err` unless
// --report names one. The files are judged by the files their names reach
// (an output that is an input or the other output is refused), both made
// before the fit and written whole or not at all (docs/file-safety.md); a
// file that cannot be written is named with the system's reason.
int fit_command(const std::vector<std::string>& words, const std::string& template_path, std::ostream& out,
                std::ostream& err);

}  // namespace strandor::fit
