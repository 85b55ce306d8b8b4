// The one root of everything the library throws, so that any caller (main,
// a test, a fuzzer, a binding) can catch the library's errors uniformly and
// read what they say with what().
#pragma once

#include <stdexcept>
#include <string>

namespace strandor {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace strandor
