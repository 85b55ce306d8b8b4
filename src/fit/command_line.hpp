// strandor-fit's command line: its options in one table (the words that
// name each, the name of its value, its help text and what it sets), from
// which both the parser and --help are made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fit/fitter.hpp"
#include "fit/structure.hpp"
#include "textio/error.hpp"

namespace strandor::fit {

// What a command line asks for.
struct FitRequest {
  std::optional<std::string> structure;  // the structure file
  std::optional<std::string> output;     // the parameter file (none: standard output)
  std::optional<std::string> pairs;      // the pair list (none: the two chains antiparallel)
  std::optional<std::string> report;     // the report (none: standard error)
  std::optional<std::string> standard;   // the standard-frame parameter file (none: not written)
  FitOptions fit;
  ReadOptions read;
  bool help = false;  // print the usage and stop
};

// A command line the fit does not understand. what(): one line, without
// its line feed.
class UsageError : public Error {
 public:
  using Error::Error;
};

struct FitOption {
  std::vector<std::string> names;  // as the help lists them, e.g. "-o", "--output"
  std::string value;               // the name of its value ("" when it takes none)
  // Its help: lines apart by "\n"; "{templates}" stands for the template
  // file's default path.
  std::string help;
  // What it sets, from its value ("" when it takes none). Throws UsageError
  // for a value it refuses.
  void (*set)(FitRequest& request, const std::string& value);
};

// The options, in the order --help lists them.
const std::vector<FitOption>& fit_command_options();

// The --help text, with the template file's default path.
std::string usage_text(const std::string& template_path);

// Reads the words (without the program name); template_path is the default
// template file. Stops at the first help option, with help set. Throws
// UsageError for an unknown option, an option without its value, a value
// refused, a second structure file or none.
FitRequest parse_command_line(const std::vector<std::string>& words, const std::string& template_path);

}  // namespace strandor::fit
