// How a run ends early: a value carried up to main, which writes its texts and
// exits with its status. Nothing below main ever calls exit().
#pragma once

#include <string>
#include <utility>

#include "textio/error.hpp"

namespace strandor {

// Exit statuses of the program's stops.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitStopCode1 = 1;
inline constexpr int kExitOutputFailure = 2;
inline constexpr int kExitEndOfFile = 24;
inline constexpr int kExitFileNotFound = 29;
inline constexpr int kExitConversion = 64;

// what() is the standard-error text, or the console text where the stop
// writes nothing on standard error.
class Stop : public Error {
 public:
  Stop(std::string console, std::string error, int status)
      : Error(error.empty() ? console : error),
        console_(std::move(console)),
        error_(std::move(error)),
        status_(status) {}

  // Records for the console, each with its line feed, written after all
  // console output made before the stop.
  const std::string& console() const { return console_; }
  // Records for standard error, each with its line feed.
  const std::string& error() const { return error_; }
  int status() const { return status_; }

 private:
  std::string console_;
  std::string error_;
  int status_;
};

// "STOP" without a code: nothing on standard error, exit status 0.
inline Stop stop_without_code(std::string console_records) {
  return Stop(std::move(console_records), "", kExitNormal);
}

// "STOP 1": the record "1" on standard error, exit status 1.
inline Stop stop_code_1(std::string console_records) {
  return Stop(std::move(console_records), "1\n", kExitStopCode1);
}

}  // namespace strandor
