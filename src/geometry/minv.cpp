/*
 * Inverts an n by n matrix in place by Gauss-Jordan elimination with full pivoting and returns its
 * determinant. The caller's r and c, n entries each, record the swaps, which are undone at the
 * end.
 */
#include "geometry/minv.hpp"

#include <cmath>

namespace strandor {

float minv(float* a, int n, int* r, int* c) {
  // One-based and column by column: for n = 3, A(1, 2) is a[3].
  auto A = [a, n](int i, int j) -> float& { return a[(j - 1) * n + (i - 1)]; };
  float d = 1.0f;
  for (int k = 1; k <= n; ++k) {
    r[k - 1] = k;
    c[k - 1] = k;
    float p = A(k, k);
    // Largest magnitude, searched column by column; ties keep the first.
    for (int j = k; j <= n; ++j)
      for (int i = k; i <= n; ++i)
        if (std::fabs(A(i, j)) > std::fabs(p)) {
          p = A(i, j);
          r[k - 1] = i;
          c[k - 1] = j;
        }
    const int row = r[k - 1];
    if (row > k)
      for (int col = 1; col <= n; ++col) {
        // Negating one of the swapped rows keeps the determinant's sign, so d needs no correction.
        const float hold = -A(k, col);
        A(k, col) = A(row, col);
        A(row, col) = hold;
      }
    const int column = c[k - 1];
    if (column > k)
      for (int i = 1; i <= n; ++i) {
        const float hold = -A(i, k);
        A(i, k) = A(i, column);
        A(i, column) = hold;
      }
    // No nonzero pivot is left, so the matrix is singular; a stays partly reduced.
    if (p == 0.0f) return 0.0f;
    for (int i = 1; i <= n; ++i)
      if (i != k) A(i, k) = A(i, k) / (-p);
    for (int i = 1; i <= n; ++i) {
      if (i == k) continue;
      for (int j = 1; j <= n; ++j)
        if (j != k) A(i, j) = A(i, k) * A(k, j) + A(i, j);
    }
    for (int j = 1; j <= n; ++j)
      if (j != k) A(k, j) = A(k, j) / p;
    d = d * p;
    A(k, k) = 1.0f / p;
  }
  // Undone in reverse order, row swaps on columns and column swaps on rows, as inversion exchanges
  // their sides.
  for (int k = n - 1; k >= 1; --k) {
    const int i = r[k - 1];
    if (i > k)
      for (int row = 1; row <= n; ++row) {
        const float hold = A(row, k);
        A(row, k) = -A(row, i);
        A(row, i) = hold;
      }
    const int j = c[k - 1];
    if (j > k)
      for (int col = 1; col <= n; ++col) {
        const float hold = A(k, col);
        A(k, col) = -A(j, col);
        A(j, col) = hold;
      }
  }
  return d;
}

}  // namespace strandor
