// What the forms layer throws, under the library's one root: input a user
// gave, refused, with what is wrong and where (the option and the position
// in it, or the file, line and field).
#pragma once

#include <string>
#include <utility>

#include "textio/error.hpp"

namespace strandor::forms {

// The message is "WHERE: WHAT"; both parts are kept for callers that report
// them their own way.
class InputError : public Error {
 public:
  InputError(std::string where, std::string what)
      : Error(where + ": " + what), where_(std::move(where)), what_(std::move(what)) {}
  const std::string& where() const { return where_; }
  const std::string& refusal() const { return what_; }

 private:
  std::string where_;
  std::string what_;
};

// A step table refused: where is "FILE, line N, FIELD".
class StepTableError : public InputError {
 public:
  StepTableError(std::string file, int line, std::string field, const std::string& what)
      : InputError(file + ", line " + std::to_string(line) + ", " + field, what),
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

}  // namespace strandor::forms
