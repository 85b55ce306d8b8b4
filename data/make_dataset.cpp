// make_dataset: writes the nucleotide template file DataSet.dat.
//
//   make_dataset STANDARD_BASES [OUTPUT]
//
// Reads the standard base geometry (heavy atoms and C1' of A, G, C, U, T in
// the standard base reference frame, data/standard-bases.txt), adds the base
// hydrogens in the base plane, and writes fifteen templates: every base seen
// from its Watson-Crick (W), Hoogsteen (H) and sugar (S) edge. Without OUTPUT
// the file goes to standard output. The output depends only on the input
// file: all geometry is built from sums, products, quotients and square roots
// (no trigonometric library calls), and rounding is that of printf.
//
// Template layout. Each template is a rigid motion of its standard base:
// the base lies in the plane z = 0; the two pairing atoms of the template's
// edge lie on the line y = 0, the first at the origin and the second on +x;
// the ring lies on the +y side. The motion is a turn about z that brings the
// second pairing atom onto +x, followed, when that leaves the ring on -y, by a
// half-turn about x, (x, y, z) -> (x, -y, -z), which shows the base from its
// other face. Each block's TRANSLATION record holds t and its three ROTATION
// records hold the rows of R, with  template = R * standard + t.
//
// File layout (columns one-based):
//   "COMPND", 2X, A3 residue, 1X, A1 edge, 5X, I3 atom count, text
//   "REMARK  TRANSLATION", 4X, 3F10.7
//   "REMARK  ROTATION", 7X, 3F10.7              (three records, rows of R)
//   "ATOM", I7 serial, 2X, A4 name, 1X, A3 residue, 1X, A1 chain, I4 residue
//   number, 3X, 3F8.3 x y z                     (one record per atom)
// Records before the first block are REMARK comments.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 unit(Vec3 a) { return (1.0 / length(a)) * a; }
// The component of a in the base plane.
Vec3 in_plane(Vec3 a) { return {a.x, a.y, 0.0}; }

// Rows of a 3 x 3 matrix.
struct Mat3 {
  Vec3 r1, r2, r3;
};
Vec3 operator*(const Mat3& m, Vec3 v) { return {dot(m.r1, v), dot(m.r2, v), dot(m.r3, v)}; }

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

struct Atom {
  std::string name;
  Vec3 p;
};

struct Base {
  char letter = ' ';
  std::string residue;
  std::vector<Atom> atoms;  // heavy atoms and C1' as read, then hydrogens

  const Atom& atom(const std::string& name) const {
    for (const Atom& a : atoms)
      if (a.name == name) return a;
    fail(std::string("base ") + letter + " has no atom " + name);
  }
};

struct BaseInfo {
  char letter;
  const char* residue;
  bool purine;
};
constexpr BaseInfo kBases[] = {
    {'A', "ADE", true}, {'G', "GUA", true}, {'C', "CYT", false},
    {'U', "URA", false}, {'T', "THY", false},
};

constexpr const char* kPurineRing[] = {"N1", "C2", "N3", "C4", "C5", "C6", "N7", "C8", "N9"};
constexpr const char* kPyrimidineRing[] = {"N1", "C2", "N3", "C4", "C5", "C6"};

// ---------------------------------------------------------------------------
// Hydrogens.

constexpr double kNH = 1.01;       // N-H, ring and amino
constexpr double kCHAromatic = 1.08;
constexpr double kCHMethyl = 1.09;

enum class Placement {
  // In the plane along the exterior bisector of the ring angle a-parent-b.
  RingBisector,
  // Amino hydrogen: in the plane, at 120 degrees to the bond parent-a, on the
  // side of the line parent-a where atom b lies.
  Amino,
  // Methyl hydrogen: tetrahedral to the bond parent-a. With turn 0 it lies in
  // the plane anti to atom b (dihedral b-a-parent-H = 180 degrees); turns +1
  // and -1 rotate that position by +120 and -120 degrees about a->parent.
  Methyl,
};

struct HydrogenRule {
  char base;
  const char* name;
  const char* parent;
  Placement placement;
  const char* a;
  const char* b;
  double bond;
  int turn;
};

// In the order the hydrogens are written: by parent, in heavy-atom order.
constexpr HydrogenRule kHydrogens[] = {
    {'A', "H8", "C8", Placement::RingBisector, "N7", "N9", kCHAromatic, 0},
    {'A', "H61", "N6", Placement::Amino, "C6", "N1", kNH, 0},
    {'A', "H62", "N6", Placement::Amino, "C6", "N7", kNH, 0},
    {'A', "H2", "C2", Placement::RingBisector, "N1", "N3", kCHAromatic, 0},
    {'G', "H8", "C8", Placement::RingBisector, "N7", "N9", kCHAromatic, 0},
    {'G', "H1", "N1", Placement::RingBisector, "C2", "C6", kNH, 0},
    {'G', "H21", "N2", Placement::Amino, "C2", "N3", kNH, 0},
    {'G', "H22", "N2", Placement::Amino, "C2", "N1", kNH, 0},
    {'C', "H41", "N4", Placement::Amino, "C4", "N3", kNH, 0},
    {'C', "H42", "N4", Placement::Amino, "C4", "C5", kNH, 0},
    {'C', "H5", "C5", Placement::RingBisector, "C4", "C6", kCHAromatic, 0},
    {'C', "H6", "C6", Placement::RingBisector, "C5", "N1", kCHAromatic, 0},
    {'U', "H3", "N3", Placement::RingBisector, "C2", "C4", kNH, 0},
    {'U', "H5", "C5", Placement::RingBisector, "C4", "C6", kCHAromatic, 0},
    {'U', "H6", "C6", Placement::RingBisector, "C5", "N1", kCHAromatic, 0},
    {'T', "H3", "N3", Placement::RingBisector, "C2", "C4", kNH, 0},
    {'T', "H71", "C7", Placement::Methyl, "C5", "C4", kCHMethyl, 0},
    {'T', "H72", "C7", Placement::Methyl, "C5", "C4", kCHMethyl, +1},
    {'T', "H73", "C7", Placement::Methyl, "C5", "C4", kCHMethyl, -1},
    {'T', "H6", "C6", Placement::RingBisector, "C5", "N1", kCHAromatic, 0},
};

// Side of point q relative to the line from p towards p + d, in the plane.
double side(Vec3 p, Vec3 d, Vec3 q) { return cross(in_plane(d), in_plane(q - p)).z; }

Vec3 hydrogen_position(const Base& base, const HydrogenRule& rule) {
  const Vec3 parent = base.atom(rule.parent).p;
  const Vec3 a = base.atom(rule.a).p;
  const Vec3 b = base.atom(rule.b).p;
  const double half_sqrt3 = std::sqrt(3.0) / 2.0;
  Vec3 dir;
  switch (rule.placement) {
    case Placement::RingBisector:
      dir = unit(-1.0 * (unit(in_plane(a - parent)) + unit(in_plane(b - parent))));
      break;
    case Placement::Amino: {
      // u turned by +120 or -120 degrees about z.
      const Vec3 u = unit(in_plane(a - parent));
      const Vec3 left{-0.5 * u.x - half_sqrt3 * u.y, half_sqrt3 * u.x - 0.5 * u.y, 0.0};
      const Vec3 right{-0.5 * u.x + half_sqrt3 * u.y, -half_sqrt3 * u.x - 0.5 * u.y, 0.0};
      const double want = side(parent, a - parent, b);
      if (want == 0.0) fail(std::string("side atom on the bond line for ") + rule.name);
      dir = (side(parent, a - parent, parent + left) * want > 0.0) ? left : right;
      break;
    }
    case Placement::Methyl: {
      // Axis u from the ring carbon to the methyl carbon; p in the plane,
      // perpendicular to u, on the side away from atom b.
      const Vec3 u = unit(in_plane(parent - a));
      Vec3 p{-u.y, u.x, 0.0};
      if (side(a, u, b) * side(a, u, a + p) > 0.0) p = -1.0 * p;
      const Vec3 q = cross(u, p);  // completes the right-handed turn about u
      const double c = rule.turn == 0 ? 1.0 : -0.5;
      const double s = rule.turn == 0 ? 0.0 : rule.turn * half_sqrt3;
      // H-C-a tetrahedral: the H direction makes an angle with cosine 1/3
      // with u, and its perpendicular part has length sqrt(8)/3.
      dir = (1.0 / 3.0) * u + (std::sqrt(8.0) / 3.0) * (c * p + s * q);
      break;
    }
  }
  return parent + rule.bond * dir;
}

void add_hydrogens(Base& base) {
  std::vector<Atom> added;
  for (const HydrogenRule& rule : kHydrogens)
    if (rule.base == base.letter) added.push_back({rule.name, hydrogen_position(base, rule)});
  base.atoms.insert(base.atoms.end(), added.begin(), added.end());
}

// ---------------------------------------------------------------------------
// Reading the standard bases.

std::vector<Base> read_standard_bases(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot open " + path);
  std::vector<Base> bases;
  for (const BaseInfo& info : kBases) bases.push_back({info.letter, info.residue, {}});
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos)
      continue;
    std::istringstream fields(line);
    std::string letter, name, rest;
    Vec3 p;
    if (!(fields >> letter >> name >> p.x >> p.y >> p.z) || (fields >> rest) || letter.size() != 1)
      fail(path + ":" + std::to_string(line_number) + ": expected: base atom x y z");
    Base* target = nullptr;
    for (Base& b : bases)
      if (b.letter == letter[0]) target = &b;
    if (target == nullptr)
      fail(path + ":" + std::to_string(line_number) + ": unknown base " + letter);
    target->atoms.push_back({name, p});
  }
  for (const Base& b : bases)
    if (b.atoms.empty()) fail(path + ": no atoms for base " + std::string(1, b.letter));
  return bases;
}

// ---------------------------------------------------------------------------
// Templates.

struct Edge {
  char letter;
  const char* purine_first;
  const char* purine_second[2];  // the one the base has: N6 (A) or O6 (G)
  const char* pyrimidine_first;
  const char* pyrimidine_second[2];  // N4 (C) or O4 (U, T)
};
constexpr Edge kEdges[] = {
    {'W', "N1", {"N6", "O6"}, "N3", {"N4", "O4"}},
    {'H', "N7", {"N6", "O6"}, "C5", {"N4", "O4"}},
    {'S', "C1'", {"N3", "N3"}, "C1'", {"O2", "O2"}},
};

bool has_atom(const Base& base, const std::string& name) {
  for (const Atom& a : base.atoms)
    if (a.name == name) return true;
  return false;
}

struct Template {
  const Base* base;
  char edge;
  Mat3 rotation;
  Vec3 translation;
  std::vector<Atom> atoms;
};

constexpr std::size_t kMaxTemplateAtoms = 40;
// Every three consecutive plane atoms (all but C1' and hydrogens, in file
// order) must span a triangle whose smallest height is at least this, so
// that the program's plane normal, built from such triples, is well defined.
constexpr double kMinTripleHeight = 0.3;

bool in_plane_fit(const std::string& name) { return name != "C1'" && name[0] != 'H'; }

double smallest_height(Vec3 p, Vec3 q, Vec3 r) {
  const double twice_area = length(cross(q - p, r - p));
  const double longest = std::max({length(q - p), length(r - p), length(r - q)});
  return twice_area / longest;
}

Template make_template(const Base& base, const Edge& edge, bool purine) {
  const std::string first = purine ? edge.purine_first : edge.pyrimidine_first;
  const char* const* second_choices = purine ? edge.purine_second : edge.pyrimidine_second;
  const std::string second =
      has_atom(base, second_choices[0]) ? second_choices[0] : second_choices[1];
  const Vec3 p1 = base.atom(first).p;
  const Vec3 d = in_plane(base.atom(second).p - p1);
  const double len = length(d);
  const double c = d.x / len;
  const double s = d.y / len;
  // Turn about z taking d onto +x.
  Mat3 r{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}};

  // Ring centroid (up to the factor 1/n), relative to the first pairing atom.
  double ring_y = 0.0;
  if (purine) {
    for (const char* n : kPurineRing) ring_y += (r * (base.atom(n).p - p1)).y;
  } else {
    for (const char* n : kPyrimidineRing) ring_y += (r * (base.atom(n).p - p1)).y;
  }
  if (ring_y < 0.0) r = Mat3{r.r1, -1.0 * r.r2, -1.0 * r.r3};  // half-turn about x

  Template t{&base, edge.letter, r, -1.0 * (r * p1), {}};
  for (const Atom& a : base.atoms) t.atoms.push_back({a.name, r * a.p + t.translation});

  const std::string label = base.residue + " " + edge.letter;
  if (t.atoms.size() > kMaxTemplateAtoms) fail(label + ": more than 40 atoms");
  std::vector<Vec3> plane;
  for (const Atom& a : t.atoms)
    if (in_plane_fit(a.name)) plane.push_back(a.p);
  if (plane.size() < 4) fail(label + ": fewer than four plane atoms");
  for (std::size_t i = 0; i + 2 < plane.size(); ++i)
    if (smallest_height(plane[i], plane[i + 1], plane[i + 2]) < kMinTripleHeight)
      fail(label + ": three consecutive plane atoms nearly collinear");
  return t;
}

// ---------------------------------------------------------------------------
// Writing.

// Fw.d: printf rounding; a value that rounds to zero is written without a
// minus sign; a value too wide for the field is an error here (the data must
// never hold an asterisk field).
std::string fixed(double value, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
  std::string s = buf;
  if (s.find_first_of("123456789") == std::string::npos) {
    const auto minus = s.find('-');
    if (minus != std::string::npos) s[minus] = ' ';
  }
  if (static_cast<int>(s.size()) > width) fail("value " + s + " does not fit F" +
                                                std::to_string(width) + "." +
                                                std::to_string(decimals));
  return s;
}

std::string integer(long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*ld", width, value);
  std::string s = buf;
  if (static_cast<int>(s.size()) > width) fail("integer " + s + " too wide");
  return s;
}

std::string padded(const std::string& text, std::size_t width) {
  if (text.size() > width) fail("text '" + text + "' wider than " + std::to_string(width));
  return text + std::string(width - text.size(), ' ');
}

constexpr const char* kHeader[] = {
    "REMARK  Strandor nucleotide templates: A, G, C, U and T, each seen from its",
    "REMARK  Watson-Crick (W), Hoogsteen (H) and sugar (S) edge, with hydrogens.",
    "REMARK  Written by make_dataset from standard-bases.txt; do not edit by hand.",
    "REMARK",
    "REMARK  Heavy atoms and C1': standard base geometry of Olson et al. (2001),",
    "REMARK  J. Mol. Biol. 313:229-237, with the base geometries of Clowney et al.",
    "REMARK  (1996), J. Am. Chem. Soc. 118:509-518.",
    "REMARK  Hydrogens, in the base plane: N-H 1.01 A and aromatic C-H 1.08 A along",
    "REMARK  the exterior bisector of the ring angle; amino H at H-N-C 120 degrees,",
    "REMARK  H61 on the N1 side, H62 on the N7 side, H41 on the N3 side, H42 on the",
    "REMARK  C5 side, H22 on the N1 side, H21 on the N3 side; thymine methyl C-H",
    "REMARK  1.09 A, tetrahedral, H71 in the plane anti to C4 (eclipsing C5-C6),",
    "REMARK  H72 and H73 turned by +120 and -120 degrees about C5->C7.",
    "REMARK",
    "REMARK  Layout: base in the plane z = 0; the edge's two pairing atoms on y = 0,",
    "REMARK  the first at the origin, the second on +x; ring on +y. Pairing atoms:",
    "REMARK  purines W N1, N6/O6; H N7, N6/O6; S C1', N3; pyrimidines W N3, N4/O4;",
    "REMARK  H C5, N4/O4; S C1', O2.",
    "REMARK  TRANSLATION t and the ROTATION rows R of each block give the rigid",
    "REMARK  motion from the standard frame: template = R * standard + t.",
    "REMARK",
};

void write_vector_record(std::ostream& out, const std::string& label, Vec3 v) {
  out << padded(label, 23) << fixed(v.x, 10, 7) << fixed(v.y, 10, 7) << fixed(v.z, 10, 7)
      << '\n';
}

void write_dataset(std::ostream& out, const std::vector<Template>& templates) {
  for (const char* line : kHeader) out << line << '\n';
  long serial = 0;
  for (const Template& t : templates) {
    const std::string& residue = t.base->residue;
    out << "COMPND  " << residue << ' ' << t.edge << "     " << integer(static_cast<long>(t.atoms.size()), 3)
        << "  " << residue << " template\n";
    write_vector_record(out, "REMARK  TRANSLATION", t.translation);
    write_vector_record(out, "REMARK  ROTATION", t.rotation.r1);
    write_vector_record(out, "REMARK  ROTATION", t.rotation.r2);
    write_vector_record(out, "REMARK  ROTATION", t.rotation.r3);
    for (const Atom& a : t.atoms) {
      out << "ATOM" << integer(++serial, 7) << "  " << padded(a.name, 4) << ' ' << residue
          << " A" << integer(1, 4) << "   " << fixed(a.p.x, 8, 3) << fixed(a.p.y, 8, 3)
          << fixed(a.p.z, 8, 3) << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: make_dataset STANDARD_BASES [OUTPUT]\n";
    return 2;
  }
  try {
    std::vector<Base> bases = read_standard_bases(argv[1]);
    std::vector<Template> templates;
    for (std::size_t i = 0; i < bases.size(); ++i) {
      add_hydrogens(bases[i]);
      for (const Edge& edge : kEdges)
        templates.push_back(make_template(bases[i], edge, kBases[i].purine));
    }

    std::ostringstream text;
    write_dataset(text, templates);
    if (argc == 3) {
      std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
      if (!(out << text.str()) || !out.flush()) fail(std::string("cannot write ") + argv[2]);
    } else {
      std::cout << text.str();
    }
  } catch (const std::exception& e) {
    std::cerr << "make_dataset: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
