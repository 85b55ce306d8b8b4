/*
 * Supplies the letters and parameters of sequence-mode pairs, adds finished pairs to the atom
 * table and moves the atoms already there. The table's natom ties these together: a pair is
 * written from natom on and advances it, and a move never reaches past it. A step acts only on
 * atoms already in the table, so its place among the appends, or the count passed with it, decides
 * which pairs it moves.
 */
#include "assembly/helix.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/constants.hpp"
#include "geometry/vectors.hpp"
#include "textio/free_form.hpp"

namespace strandor {

namespace {

constexpr char kBaseTypes[] = "ATGC";

// Single-precision sine and cosine of an angle in radians held in double.
struct Trig {
  float c, s;
};
Trig trig(double radians) {
  return {static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians))};
}

// Only the elements that are not zero are set, so all three rotations rely on a new Mat3 being
// filled with zeros.
Mat3 rotation_x(double a) {
  const Trig t = trig(a);
  Mat3 r;
  r(1, 1) = 1;
  r(2, 2) = t.c;
  r(2, 3) = -t.s;
  r(3, 2) = t.s;
  r(3, 3) = t.c;
  return r;
}

Mat3 rotation_y(double a) {
  const Trig t = trig(a);
  Mat3 r;
  r(1, 1) = t.c;
  r(1, 3) = t.s;
  r(2, 2) = 1;
  r(3, 1) = -t.s;
  r(3, 3) = t.c;
  return r;
}

Mat3 rotation_z(double a) {
  const Trig t = trig(a);
  Mat3 r;
  r(1, 1) = t.c;
  r(1, 2) = -t.s;
  r(2, 1) = t.s;
  r(2, 2) = t.c;
  r(3, 3) = 1;
  return r;
}

// R . v with the arithmetic of matmul: each row summed left to right.
struct Rows {
  float r11, r12, r13, r21, r22, r23, r31, r32, r33;
  explicit Rows(const Mat3& r)
      : r11(r(1, 1)), r12(r(1, 2)), r13(r(1, 3)), r21(r(2, 1)), r22(r(2, 2)), r23(r(2, 3)), r31(r(3, 1)),
        r32(r(3, 2)), r33(r(3, 3)) {}
  void turn(float& x, float& y, float& z) const {
    // The old values are kept because x is overwritten before the rows for y and z use it.
    const float xi = x, yi = y, zi = z;
    x = (r11 * xi + r12 * yi) + r13 * zi;
    y = (r21 * xi + r22 * yi) + r23 * zi;
    z = (r31 * xi + r32 * yi) + r33 * zi;
  }
};

}  // namespace

PairLetters sequence_pair_letters(char first_base) {
  // Partners are neighbours in kBaseTypes, the even index first: G is found at 2 and takes C at 3,
  // T is found at 1 and takes A at 0.
  int j = 0;
  while (j < 4 && kBaseTypes[j] != first_base) ++j;
  PairLetters l;
  l.b1 = kBaseTypes[j];
  l.b2 = (j % 2 == 0) ? kBaseTypes[j + 1] : kBaseTypes[j - 1];  // J odd in 1-based terms
  l.edge1 = 'W';
  l.edge2 = 'W';
  l.orient = 'C';
  return l;
}

// The 0.001 entries equal what genbp puts in place of an exact zero.
PairParameters sequence_pair_parameters() { return {0.001f, 0.001f, -10.0f, 0.001f, 0.001f, 2.8f}; }

// A negative count adds no atoms, as in append_pair. Filling the table exactly is allowed: 9960 +
// 20 + 20 atoms still fit.
bool pair_fits(const AtomTable& table, const BaseAtoms& first, const BaseAtoms& second) {
  const int n1 = first.count > 0 ? first.count : 0;
  const int n2 = second.count > 0 ? second.count : 0;
  return table.natom + n1 + n2 <= kMaxAtoms;
}

// The room is checked before anything is written, so a stop leaves the table as it was. Pair 3
// gets raw residues 5 and 6; the coordinate file tells the strands apart by odd and even.
void append_pair(AtomTable& table, int pair_number, char b1, const BaseAtoms& first, char b2,
                 const BaseAtoms& second) {
  const int n1 = first.count > 0 ? first.count : 0;
  const int n2 = second.count > 0 ? second.count : 0;
  if (!pair_fits(table, first, second))
    throw stop_code_1(free_form::records_of(
        {"Pair " + std::to_string(pair_number) + ": the model would exceed " + std::to_string(kMaxAtoms) +
         " atoms, the atom table's limit"}));
  auto add = [&](const BaseAtoms& base, int count, int raw, char letter) {
    const char residue[4] = {' ', ' ', ' ', letter};
    for (int j = 0; j < count; ++j) {
      const auto a = static_cast<std::size_t>(table.natom);
      const auto b = static_cast<std::size_t>(j);
      table.x[a] = base.x[b];
      table.y[a] = base.y[b];
      table.z[a] = base.z[b];
      table.raw_residue[a] = raw;
      table.atom_name[a] = FixedText<4>::of(base.names[b].view());
      table.residue_name[a] = FixedText<4>::of(std::string_view(residue, 4));
      ++table.natom;
    }
  };
  add(first, n1, 2 * pair_number - 1, b1);
  add(second, n2, 2 * pair_number, b2);
}

void move_by_step(AtomTable& table, const HelicalValues& h) { move_by_step(table, h, table.natom); }

void move_by_step(AtomTable& table, const HelicalValues& h, int count) {
  const double kr = static_cast<double>(kRadPerDeg);
  const double ax = h.tilt * kr;
  const double ay = h.roll * kr;
  const double az = static_cast<double>(h.twist) * kr;
  // The first two rotations and the shift bring the helix axis onto z, the third turns about it,
  // and the rest undoes the tilt and shift in reverse order. With zero tilt, roll, displacement
  // and slip, a twist of 36 and a rise of 3.4 turn each atom by -36 degrees about z and lower it
  // by 3.4.
  const Rows first(rotation_y(ay)), second(rotation_x(ax)), third(rotation_z(-az)), fourth(rotation_x(-ax)),
      fifth(rotation_y(-ay));
  const float d = h.displacement, s = h.slip, back_d = -h.displacement, back_s = -h.slip, down = -h.rise;
  // The five operations one atom after the other: each atom's arithmetic is
  // that of the five passes over the table, in their order.
  float* __restrict xs = table.x.data();
  float* __restrict ys = table.y.data();
  float* __restrict zs = table.z.data();
  const int n = std::clamp(count, 0, table.natom);
  for (int i = 0; i < n; ++i) {
    float x = xs[i], y = ys[i], z = zs[i];
    first.turn(x, y, z);
    second.turn(x, y, z);
    x = x + d;
    y = y + s;
    third.turn(x, y, z);
    x = x + back_d;
    y = y + back_s;
    z = z + down;
    fourth.turn(x, y, z);
    fifth.turn(x, y, z);
    xs[i] = x;
    ys[i] = y;
    zs[i] = z;
  }
}

}  // namespace strandor
