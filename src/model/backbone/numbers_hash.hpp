// FNV-1a (Fowler, Noll & Vo) over the numbers of a key: the hash of the
// tables keyed by a window's shape and by a step's placement.
#pragma once

#include <cstddef>
#include <vector>

namespace strandor::model::backbone {

struct NumbersHash {
  template <class T>
  std::size_t operator()(const std::vector<T>& key) const {
    std::size_t h = 1469598103934665603ull;
    for (T v : key) h = (h ^ static_cast<std::size_t>(v)) * 1099511628211ull;
    return h;
  }
};

}  // namespace strandor::model::backbone
