/*
 * Builds one base pair from two templates, chosen by base and edge, and six pair parameters. genbp
 * lays out both bases, turns the three angles into one rotation about a hinge axis, moves the
 * bases apart by it and notes each base's plane atoms and reference atom. express_in_pair_frame
 * then reads those notes to fit the planes, build the pair's axes and rewrite the coordinates in
 * them. The notes live in plane1_ and plane2_ and are reset for every pair. Input that gives no
 * usable pair ends in a thrown Stop.
 */
#include "basepair/base_pair.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "geometry/constants.hpp"
#include "geometry/planeb.hpp"
#include "geometry/solvers.hpp"
#include "textio/free_form.hpp"

namespace strandor {

namespace {

constexpr FunctPrecision kPairFunct{kDegPerRad, false};
constexpr SlidcaPrecision kPairSlidca{false, false};

// Console record of a base with too few plane atoms:
// ("BAD Selection of BASE, only", I3, " atoms found in PLANEB")
constexpr fixed::Layout kBadPlaneRecord{fixed::Text{"BAD Selection of BASE, only"}, fixed::Int{3},
                                        fixed::Text{" atoms found in PLANEB"}};

// sin(phi/2) of an angle in degrees, single precision.
float half_sine(float degrees) { return ::sinf(degrees / kDegPerRadHalf); }

void turn(float& x, float& y, float& z, const Mat3& r) {
  const Vec3f b = matmul(r, x, y, z);
  x = b.x;
  y = b.y;
  z = b.z;
}

Stop pair_stop(int pair_number, const std::string& what) {
  return stop_code_1(free_form::records_of({"Pair " + std::to_string(pair_number) + ": " + what}));
}

// Only capital A and G count; every other letter is treated as a pyrimidine when the pairing
// points are chosen.
bool is_purine_letter(char b) { return b == 'A' || b == 'G'; }

}  // namespace

// The fallback differs from that of second_edge_number: an unlisted letter means the sugar edge
// here and the Watson-Crick edge there, so the two switches cannot be merged. Only this one lists
// '+'.
int first_edge_number(char edge) {
  switch (edge) {
    case 'W':
    case 'w':
    case '+':
      return kWatsonCrickEdge;
    case 'H':
    case 'h':
      return kHoogsteenEdge;
    default:
      return kSugarEdge;
  }
}

int second_edge_number(char edge) {
  switch (edge) {
    case 'H':
    case 'h':
      return kHoogsteenEdge;
    case 'S':
    case 's':
      return kSugarEdge;
    default:
      return kWatsonCrickEdge;
  }
}

PairBuilder::PairBuilder(Units& units, std::string template_path)
    : units_(units), template_path_(std::move(template_path)) {}

// p is changed for the caller: zeros are replaced and signs may flip. Passing the same object
// again could flip them back, so each pair needs freshly set parameters.
void PairBuilder::genbp(const PairLetters& letters, PairParameters& p, BaseAtoms& first, BaseAtoms& second,
                        int nyopt, int pair_number) {
  // With preloaded templates both this load and the close of the template unit at the end are
  // skipped.
  if (!preloaded_) load_templates(units_, template_path_, slots_, &template_cache_);

  const int b1 = base_number(letters.b1);
  const int b2 = base_number(letters.b2);
  // This has to come before the slot index: a base number of 0 would make the index negative, and
  // the cast would turn it into a huge one.
  if (b1 == 0 || b2 == 0)
    throw pair_stop(pair_number, std::string("no template for base letter \"") + (b1 == 0 ? letters.b1 : letters.b2) +
                                     "\"");
  const int e1 = first_edge_number(letters.edge1);
  const int e2 = second_edge_number(letters.edge2);
  // Each base owns three neighbouring slots, one per edge: base number 2 with edge number 3 gives
  // 3 * 1 + 3 - 1 = 5.
  const auto k1 = static_cast<std::size_t>(3 * (b1 - 1) + e1 - 1);
  const auto k2 = static_cast<std::size_t>(3 * (b2 - 1) + e2 - 1);
  const int n1 = slots_.natmbase[k1];
  const int n2 = slots_.natmbase[k2];
  // A count of 0 or less gives a base without atoms.
  const int n1_atoms = n1 > 0 ? n1 : 0;
  const int n = n1_atoms + (n2 > 0 ? n2 : 0);
  const bool trans = letters.orient == 'T';

  // The pair's atoms: the first base as its template stands, the second the
  // half-turn of its template about x, or about z for a trans pair.
  std::array<float, 2 * kMaxTemplateAtoms> px{}, py{}, pz{};
  std::array<FixedText<3>, 2 * kMaxTemplateAtoms> names{};
  std::array<FixedText<3>, 2 * kMaxTemplateAtoms> residues{};
  int m = 0;
  for (int i = 0; i < n1; ++i, ++m) {
    const Vec3f& v = slots_.xyzbase[k1][static_cast<std::size_t>(i)];
    px[static_cast<std::size_t>(m)] = v.x;
    py[static_cast<std::size_t>(m)] = v.y;
    pz[static_cast<std::size_t>(m)] = v.z;
    names[static_cast<std::size_t>(m)] = FixedText<3>::of(slots_.atomnm[k1][static_cast<std::size_t>(i)].view());
    residues[static_cast<std::size_t>(m)] = slots_.residue[k1][static_cast<std::size_t>(i)];
  }
  for (int j = 0; j < n2; ++j, ++m) {
    const Vec3f& v = slots_.xyzbase[k2][static_cast<std::size_t>(j)];
    const auto s = static_cast<std::size_t>(m);
    px[s] = v.x;
    py[s] = -v.y;
    pz[s] = -v.z;
    // A template point (1, 2, 3) is (1, -2, -3) after the half-turn about x; the two extra sign
    // changes make it (-1, -2, 3), the half-turn about z.
    if (trans) {
      px[s] = -px[s];
      pz[s] = -pz[s];
    }
    names[s] = FixedText<3>::of(slots_.atomnm[k2][static_cast<std::size_t>(j)].view());
    residues[s] = slots_.residue[k2][static_cast<std::size_t>(j)];
  }

  // The pair parameters as the construction uses them, written back.
  for (float* v : {&p.buckle, &p.opening, &p.propeller, &p.stagger, &p.shear})
    if (*v == 0.0f) *v = 0.001f;
  // A propeller of zero is 0.001 by now and takes this branch. In a trans pair with a positive
  // propeller the buckle is negated twice and keeps its sign: 5 becomes -5, then 5 again.
  if (p.propeller > 0.0f) p.buckle = -p.buckle;
  if (trans) {
    p.buckle = -p.buckle;
    p.opening = -p.opening;
    p.stagger = -p.stagger;
    p.shear = -p.shear;
  }

  // The hinge angle: the pair's total rotation.
  const float hb = half_sine(p.buckle);
  const float ho = half_sine(p.opening);
  // c is the sine of half the angle that buckle and opening make together, so it cannot exceed 1:
  // 180 degrees for both gives 1.41 and stops the run. The propeller is then added in: buckle 60,
  // opening near 0 and propeller 60 give c = 0.5, a root of 0.75 * 0.25 + 0.25, about 0.661, and a
  // hinge of about 82.8 degrees.
  const float c = ::sqrtf(hb * hb + ho * ho);
  if (c > 1.0f)
    throw pair_stop(pair_number,
                    "buckle and opening are too large together");
  const float d = ::cosf(::asinf(c));
  const float s = half_sine(p.propeller);
  const float hinge = kDegPerRadHalf * ::asinf(::sqrtf((d * d) * (s * s) + c * c));

  const AxisAngles angles = funct(p.buckle, p.opening, hinge, kPairFunct);
  if (!angles.defined)
    throw pair_stop(pair_number, "buckle and opening are too large for a hinge axis");
  const double xi = angles.first;
  const double zeta = angles.second;
  double theta_x;
  float signed_hinge;
  Displacement t;
  // The hinge from the arcsine carries no sign, so the propeller's sign is put back here. A
  // negative one reverses the hinge and theta_x, and slidca gets both axis angles with opposite
  // signs; theta_z is zeta either way.
  if (p.propeller < 0.0f) {
    theta_x = -xi;
    signed_hinge = -hinge;
    t = slidca(-zeta, xi, signed_hinge, p.stagger, p.shear, p.stretch, kPairSlidca);
  } else {
    theta_x = xi;
    signed_hinge = hinge;
    t = slidca(zeta, -xi, hinge, p.stagger, p.shear, p.stretch, kPairSlidca);
  }
  const double theta_z = zeta;
  // The three shifts do not come in x, y, z order: d1 is along z, d2 along x and d3 along y.
  const float tz = t.d1, tx = t.d2, ty = t.d3;

  // Turn the two bases by +/- half the hinge angle about the hinge axis and
  // pull them apart along it.
  const Mat3 rz = rotmat(0, 0, 1, static_cast<float>(theta_z));
  const Mat3 rx_minus = rotmat(1, 0, 0, static_cast<float>(-theta_x));
  const Mat3 ry_first = rotmat(0, 1, 0, signed_hinge / 2.0f);
  const Mat3 ry_second = rotmat(0, 1, 0, -signed_hinge / 2.0f);
  const Mat3 rx_plus = rotmat(1, 0, 0, static_cast<float>(theta_x));
  const Mat3 rz_minus = rotmat(0, 0, 1, static_cast<float>(-theta_z));

  // set is the highest 1-based atom number noted for the previous pair, so clearing that many
  // entries wipes all it wrote to np. The reference must go back to 0, which later means that no
  // reference atom was found.
  for (Plane* plane : {&plane1_, &plane2_}) {
    std::fill_n(plane->np.begin(), plane->set, 0);
    plane->set = 0;
    plane->reference = 0;
  }
  // rz, rx_minus and the shift by tx and tz bring the hinge axis onto y, and the last four steps
  // undo them in reverse order. In between the bases part: a signed hinge of 10 and a ty of 2 turn
  // the first by 5 degrees and shift it by 1, the second by -5 and -1.
  for (int i = 0; i < n; ++i) {
    const auto a = static_cast<std::size_t>(i);
    float& x = px[a];
    float& y = py[a];
    float& z = pz[a];
    const bool in_first = i < n1_atoms;
    turn(x, y, z, rz);
    turn(x, y, z, rx_minus);
    x = x + tx;
    z = z + tz;
    if (in_first) {
      turn(x, y, z, ry_first);
      y = y + ty / 2.0f;
    } else {
      turn(x, y, z, ry_second);
      y = y - ty / 2.0f;
    }
    x = x - tx;
    z = z - tz;
    turn(x, y, z, rx_plus);
    turn(x, y, z, rz_minus);

    // Hand the atom over and note its part in the base's plane.
    BaseAtoms& base = in_first ? first : second;
    Plane& plane = in_first ? plane1_ : plane2_;
    const int j = in_first ? i : i - n1_atoms;  // 0-based within the base
    const auto b = static_cast<std::size_t>(j);
    base.x[b] = x;
    base.y[b] = y;
    base.z[b] = z;
    base.names[b] = names[a];
    plane.xcor[3 * b] = x;
    plane.xcor[3 * b + 1] = y;
    plane.xcor[3 * b + 2] = z;
    const std::string_view name = names[a].trimmed();
    const std::string_view residue = residues[a].view();
    // C1' and hydrogens stay out of the plane fit. Their np entries remain 0, so the list can have
    // gaps: N9, C1', C8 give 1, 0, 3 and a set of 3.
    if (name != "C1'" && names[a][0] != 'H') {
      plane.np[b] = j + 1;
      plane.set = j + 1;
    }
    bool reference;
    // The C8/C6 choice needs the residue name as well, since purines also have a C6.
    if (nyopt > 0)
      reference = name == "C1'";
    else
      reference = (name == "C8" && (residue == "ADE" || residue == "GUA")) ||
                  (name == "C6" && (residue == "CYT" || residue == "URA" || residue == "THY"));
    if (reference) plane.reference = j + 1;
  }
  // The counts are handed over as the templates give them, negative ones included; append_pair and
  // pair_fits treat those as zero.
  first.count = n1;
  second.count = n2;

  express_in_pair_frame(letters, e1, first, second, pair_number);
  if (!preloaded_) units_.close(kTemplateUnit);
}

// Copies the slots, after which genbp leaves the template file alone.
void PairBuilder::use_templates(const TemplateSlots& slots) {
  slots_ = slots;
  preloaded_ = true;
}

Vec3d PairBuilder::plane_normal(const Plane& plane, int n) {
  const PlaneNormal result = planeb(plane.xcor, n, plane.np);
  if (result.normal) return *result.normal;
  // Too few plane atoms: the selection goes to the diagnostic list, then the
  // run stops.
  free_form::Writer w;
  // For a base without atoms there is no last np entry to read, so 0 is listed in its place.
  w.integer(result.selected).integer(n).integer(n > 0 ? plane.np[static_cast<std::size_t>(n - 1)] : 0).text(" nx=");
  for (int v : plane.np) w.integer(v);
  units_.write(kDiagnosticUnit, w.finish());
  throw stop_code_1(fixed::write_record(kBadPlaneRecord.view(), {result.selected}) + "\n");
}

// The y axis runs from the second reference atom to the first, z follows the mean base normal, and
// x is perpendicular to both. The origin is midway between the reference atoms, so at 10.4 apart
// they end at y = 5.2 and y = -5.2 with x and z near zero.
void PairBuilder::express_in_pair_frame(const PairLetters& letters, int e1, BaseAtoms& first, BaseAtoms& second,
                                        int pair_number) {
  // Pairing points of the first base's edge.
  const bool purine = is_purine_letter(letters.b1);
  for (int i = 0; i < first.count; ++i) {
    const auto a = static_cast<std::size_t>(i);
    const std::string_view name = first.names[a].trimmed();
    bool is_o = false, is_p = false;
    // The two points give a direction along the edge, used below only to choose the sign of x. For
    // G on its Watson-Crick edge it runs from N1 to O6, for C from N3 to N4.
    if (e1 == kWatsonCrickEdge) {
      is_o = name == (purine ? "N1" : "N3");
      is_p = purine ? (name == "N6" || name == "O6") : (name == "N4" || name == "O4");
    } else if (e1 == kHoogsteenEdge) {
      is_o = name == (purine ? "N7" : "C5");
      is_p = purine ? (name == "N6" || name == "O6") : (name == "N4" || name == "O4");
    } else {
      is_o = name == "C1*" || name == "C1'";
      is_p = name == (purine ? "N3" : "O2");
    }
    const Vec3f point{first.x[a], first.y[a], first.z[a]};
    if (is_o) yo_ = point;
    if (is_p) yp_ = point;
  }
  const bool trans = letters.orient == 'T';
  Vec3f ydir1{yp_.x - yo_.x, yp_.y - yo_.y, yp_.z - yo_.z};
  if (trans) ydir1 = {-ydir1.x, -ydir1.y, -ydir1.z};
  const Vec3d ydir = normal({static_cast<double>(ydir1.x), static_cast<double>(ydir1.y), static_cast<double>(ydir1.z)});

  const int r1 = plane1_.reference;
  const int r2 = plane2_.reference;
  // Both planes are fitted before the reference atoms are checked, so a base with too few plane
  // atoms is reported as that first.
  const Vec3d u = plane_normal(plane1_, first.count);
  const Vec3d w = plane_normal(plane2_, second.count);
  if (r1 == 0 || r2 == 0)
    throw pair_stop(pair_number, std::string("base ") + (r1 == 0 ? "1" : "2") +
                                     " has no reference atom (C1', or C8/C6)");
  const auto i1 = static_cast<std::size_t>(r1 - 1);
  const auto i2 = static_cast<std::size_t>(r2 - 1);
  const Vec3f p1{first.x[i1], first.y[i1], first.z[i1]};
  const Vec3f p2{second.x[i2], second.y[i2], second.z[i2]};

  const Vec3d yaxis{static_cast<double>(p1.x) - static_cast<double>(p2.x),
                    static_cast<double>(p1.y) - static_cast<double>(p2.y),
                    static_cast<double>(p1.z) - static_cast<double>(p2.z)};
  const Vec3d y = normal(yaxis);
  Vec3d s;
  // The fitted normals may point opposite ways, and a plain sum could then cancel: (0, 0, 1) and
  // (0, 0, -1) have a negative dot product and are subtracted, which gives (0, 0, 2).
  if (static_cast<float>(dot(u, w)) > 0.0f)
    s = {u.x + w.x, u.y + w.y, u.z + w.z};
  else
    s = {u.x - w.x, u.y - w.y, u.z - w.z};
  Vec3d z = normal(s);
  if (cross_length(y, z) == 0.0f)
    throw pair_stop(pair_number, "no pair frame: the y axis lies along the mean base normal");
  Vec3d x = normal(cross(y, z));
  // y is fixed by the reference atoms, so x and z change sign together to keep the frame
  // right-handed.
  if (static_cast<float>(dot(ydir, x)) < 0.0f) {
    x = {-x.x, -x.y, -x.z};
    z = {-z.x, -z.y, -z.z};
  }
  // The mean normal need not be perpendicular to y, so z is rebuilt from x and y; otherwise r
  // would not be a pure rotation.
  z = normal(cross(x, y));

  Mat3 r;
  // The axes are the rows of r, so its product with a point gives the coordinates along them.
  r(1, 1) = static_cast<float>(x.x);
  r(1, 2) = static_cast<float>(x.y);
  r(1, 3) = static_cast<float>(x.z);
  r(2, 1) = static_cast<float>(y.x);
  r(2, 2) = static_cast<float>(y.y);
  r(2, 3) = static_cast<float>(y.z);
  r(3, 1) = static_cast<float>(z.x);
  r(3, 2) = static_cast<float>(z.y);
  r(3, 3) = static_cast<float>(z.z);
  const Vec3f mid{(p1.x + p2.x) / 2.0f, (p1.y + p2.y) / 2.0f, (p1.z + p2.z) / 2.0f};

  // This half-turn about y leaves the reference atoms in place. It applies only to trans pairs
  // whose second base is A or G, and only to the capital edge letters W and H; 'w', 'h' and '+' do
  // not qualify.
  const bool half_turn = (letters.b2 == 'A' || letters.b2 == 'G') &&
                         (letters.edge1 == 'W' || letters.edge1 == 'H') &&
                         (letters.edge2 == 'H' || letters.edge2 == 'W') && trans;
  bool finite = true;
  for (BaseAtoms* base : {&first, &second}) {
    for (int i = 0; i < base->count; ++i) {
      const auto a = static_cast<std::size_t>(i);
      const Vec3f b = matmul(r, base->x[a] - mid.x, base->y[a] - mid.y, base->z[a] - mid.z);
      base->x[a] = half_turn ? -b.x : b.x;
      base->y[a] = b.y;
      base->z[a] = half_turn ? -b.z : b.z;
      finite = finite && std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z);
    }
  }
  // The check comes after the loop, so on this stop both bases have already been overwritten.
  if (!finite) throw pair_stop(pair_number, "the pair parameters give no defined base pair");
}

}  // namespace strandor
