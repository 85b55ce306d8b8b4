// Times the exact link closure (kinematics/link_closure) on one link of
// BI geometry: every closure over the whole circle of turns, those in a
// 120-degree window, and Newton's method from a start 3 degrees off.
//   closure_timing [repeats]     (run it on one processor: taskset -c N)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <Eigen/Geometry>

#include "kinematics/link_closure.hpp"

using Eigen::Vector3d;
using namespace strandor::kinematics;

namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

Vector3d place(const Vector3d& a, const Vector3d& b, const Vector3d& c, double bond, double angle, double torsion) {
  Vector3d bc = (c - b).normalized(), n = (b - a).cross(bc).normalized(), m = n.cross(bc);
  return c + bond * (-std::cos(angle) * bc + std::sin(angle) * std::cos(torsion) * m + std::sin(angle) * std::sin(torsion) * n);
}

template <class F>
double microseconds(int repeats, F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) f();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / repeats;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 5000;
  LinkProblem q;
  const LinkGeometry& g = q.geometry;
  // Nucleotide i, then the link and nucleotide i + 1 at the BI centre
  // (epsilon -175, zeta -100, alpha -60, beta 175, gamma 50), its sugar and
  // base at C2'-endo-like angles.
  q.c4_before = {0, 0, 0};
  q.c3_before = {1.529, 0, 0};
  q.o3_before = q.c3_before + 1.422 * Vector3d(std::cos(70 * kRad), std::sin(70 * kRad), 0);
  Vector3d p = place(q.c4_before, q.c3_before, q.o3_before, g.o3_p, g.c3_o3_p, -175 * kRad);
  Vector3d o5 = place(q.c3_before, q.o3_before, p, g.p_o5, g.o3_p_o5, -100 * kRad);
  q.c5 = place(q.o3_before, p, o5, g.o5_c5, g.p_o5_c5, -60 * kRad);
  q.c4 = place(p, o5, q.c5, 1.516, g.o5_c5_c4, 175 * kRad);
  q.c3 = place(o5, q.c5, q.c4, 1.529, 115.9 * kRad, 50 * kRad);
  q.o4 = place(o5, q.c5, q.c4, 1.457, 108.8 * kRad, -70 * kRad);
  q.c1 = place(q.c5, q.c4, q.o4, 1.419, 109.0 * kRad, -130 * kRad);
  q.n = place(q.c4, q.o4, q.c1, 1.470, 108.0 * kRad, -120 * kRad);
  q.chi_atom = place(q.o4, q.c1, q.n, 1.370, 126.0 * kRad, -105 * kRad);
  size_t all = close_link(q).size(), windowed = close_link(q, {0.0, 60 * kRad}).size();
  double whole = microseconds(repeats, [&] { close_link(q); });
  double window = microseconds(repeats, [&] { close_link(q, {0.0, 60 * kRad}); });
  LinkClosure c;
  bool followed = follow_closure(q, 3 * kRad, -172 * kRad, c);
  double follow = microseconds(repeats, [&] { follow_closure(q, 3 * kRad, -172 * kRad, c); });
  std::printf("whole circle: %zu closures, %.1f us; 120-degree window: %zu closures, %.1f us; "
              "Newton's method from 3 degrees off: %s, %.2f us\n",
              all, whole, windowed, window, followed ? "closed" : "not closed", follow);
  return 0;
}
