// Mean-plane normal of a base: a running average of the normals of successive
// triples of its selected atoms, each turned to agree with the average so far.
#pragma once

#include <optional>
#include <span>

#include "geometry/vectors.hpp"

namespace strandor {

// Points are x, y, z of atom k at xyz[3*(k-1) .. 3*(k-1)+2]. The first n
// entries of `selection` are atom numbers (1-based) into the table; 0 marks
// an atom that is not selected. The result is empty when fewer than four
// atoms are selected; `selected` then holds how many were.
struct PlaneNormal {
  std::optional<Vec3d> normal;
  int selected = 0;
};

PlaneNormal planeb(std::span<const float> xyz, int n, std::span<const int> selection);

}  // namespace strandor
