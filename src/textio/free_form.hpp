// Free-form records: written item by item with no layout, read as a list of
// integers separated by blanks, commas, a slash or the end of a record.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "textio/error.hpp"

namespace strandor::free_form {

// Record width of free-form output.
inline constexpr std::size_t kRecordWidth = 80;
// Columns of one integer item.
inline constexpr std::size_t kIntegerWidth = 12;

// One free-form write statement. Items are appended in order; finish() ends
// the statement and returns its records, each with its line feed.
//
// Every record that starts with a character item starts with one blank. An
// integer takes 12 columns, right-justified. A character item that follows an
// integer is preceded by one blank. An item that does not fit into what is
// left of the record starts the next one; an item longer than a whole record
// is cut and continued.
class Writer {
 public:
  Writer& text(std::string_view item);
  Writer& integer(long long value);
  std::string finish();

 private:
  void end_record();
  std::string out_;
  std::string record_;
  bool last_was_integer_ = false;
};

// Convenience: one write statement of character items only.
std::string records_of(std::initializer_list<std::string_view> items);

class EndOfFile : public Error {
 public:
  EndOfFile() : Error("end of file") {}
};

// A value its grammar does not allow (free-form integers).
class BadInteger : public Error {
 public:
  using Error::Error;
};

// Reads free-form integers into `items`, taking records from `next_record`
// (nullopt at end of file) until every item has a value or a slash ends the
// read. Items that a slash or a null value leaves unset keep their values.
// Throws EndOfFile when the records end first, BadInteger on a bad value.
void read_integers(const std::function<std::optional<std::string>()>& next_record,
                   std::span<int> items);

}  // namespace strandor::free_form
