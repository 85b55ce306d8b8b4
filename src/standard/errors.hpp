// What the standard-frame layer throws, under the library's one root.
#pragma once

#include <string>
#include <utility>

#include "textio/error.hpp"

namespace strandor::standard {

// Input the analysis cannot take: an unknown residue, a base with too few
// ring atoms, a modified residue mapped to no base. The message names the
// residue.
class AnalysisError : public Error {
 public:
  using Error::Error;
};

// A parameter file refused: the message is "FILE, line N, FIELD: what",
// and the three parts are kept for callers that report them their own way.
class ParameterFileError : public Error {
 public:
  ParameterFileError(std::string file, int line, std::string field, const std::string& what)
      : Error(file + ", line " + std::to_string(line) + ", " + field + ": " + what),
        file_(std::move(file)),
        line_(line),
        field_(std::move(field)) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& field() const { return field_; }

 private:
  std::string file_;
  int line_;
  std::string field_;
};

}  // namespace strandor::standard
