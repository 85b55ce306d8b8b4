// In-place inverse of a square single-precision matrix by Gauss-Jordan
// elimination with complete pivoting.
#pragma once

namespace strandor {

// A is n x n, column by column (A(i, j) at (j-1)*n + (i-1)). On return A holds
// the inverse and the result is the determinant; a pivot of exactly zero
// returns 0 at once with A partly transformed. r and c are work vectors of n
// entries (the rows and columns of the pivots).
float minv(float* a, int n, int* r, int* c);

}  // namespace strandor
