// The six rigid-body parameters of one frame relative to another in the
// standard reference frame (Olson et al. 2001; the mid-frame construction of
// El Hassan and Calladine 1995), both ways: frames to parameters (a hinge
// about which the two frames are bent onto a common z, a twist about it, a
// middle frame for the displacements), and parameters to frames.
//
// Six = (Dx, Dy, Dz, tau, rho, Omega): displacements in angstrom along the
// middle frame's axes, then angles in degrees. For a pair these are (shear,
// stretch, stagger, buckle, propeller, opening) of base I relative to base
// II; for a step (shift, slide, rise, tilt, roll, twist) of pair i+1
// relative to pair i; the local helical parameters are (x-displacement,
// y-displacement, helical rise, inclination, tip, helical twist).
#pragma once

#include <array>

#include "standard/frame.hpp"

namespace strandor::standard {

using Six = std::array<double, 6>;

namespace pair_index {
inline constexpr int kShear = 0, kStretch = 1, kStagger = 2, kBuckle = 3, kPropeller = 4, kOpening = 5;
}
namespace step_index {
inline constexpr int kShift = 0, kSlide = 1, kRise = 2, kTilt = 3, kRoll = 4, kTwist = 5;
}
namespace helical_index {
inline constexpr int kXDisplacement = 0, kYDisplacement = 1, kRise = 2, kInclination = 3, kTip = 4, kTwist = 5;
}

// Parameters and the middle frame they are measured in.
struct Relation {
  Six p{};
  Frame middle;
};

// Frame 2 relative to frame 1 (both in one coordinate system):
//   Gamma = angle(z1, z2), hinge h = z1 x z2 (when |h| < 1e-7 and Gamma is
//   0 or 180 within 1e-7 degrees, h = x1 + x2 + y1 + y2);
//   R1' = Rot(h, Gamma/2) R1, R2' = Rot(h, -Gamma/2) R2, zm = z1';
//   Omega = sang(y1', y2'; zm); ym = Rot(zm, Omega/2) y1', xm = ym x zm;
//   om = (o1 + o2)/2; (Dx, Dy, Dz) = Rm^T (o2 - o1);
//   phi = sang(h, ym; zm), tau = Gamma sin(phi), rho = Gamma cos(phi).
// Exchanging the frames negates all six numbers.
Relation relate(const Frame& first, const Frame& second);

// The inverse: frame 2 and the middle frame in the coordinates of frame 1
// (frame 1 the identity at the origin). With Gamma = sqrt(tau^2 + rho^2) and
// phi = atan2(tau, rho):
//   R2 = Rz(Omega/2 - phi) Ry(Gamma) Rz(Omega/2 + phi),
//   Rm = Rz(Omega/2 - phi) Ry(Gamma/2) Rz(phi), o2 = Rm (Dx, Dy, Dz), om = o2/2,
// the same as R2 = Rz(Omega/2) Rot(n, Gamma) Rz(Omega/2) with n = (tau, rho, 0):
// smooth in (tau, rho, Omega), Gamma = 0 included.
struct Placement {
  Frame second;
  Frame middle;
};
Placement place(const Six& p);

// A step has two writings that place() reads as the same second frame:
// (shift, slide, rise, tilt, roll, twist) and (-shift, -slide, rise, -tilt,
// -roll, twist +- 360), whose middle frames differ by a half turn about z.
// relate() gives the one with the twist in (-180, 180]. This is the writing
// whose twist lies in (near - 180, near + 180]: for a step whose frames are
// turned far about z (into and out of a pair whose bases point the same
// way), the one that keeps the twists of a run of steps adding up to the
// turn of the helix.
Six with_twist_near(const Six& step, double near);

// A pair: base I's fitted frame relative to base II's. When the normals are
// opposed (z_I . z_II < 0) base II is read turned over about its x axis and
// the pair is a '-' pair (Watson-Crick, wobble, sheared ...); otherwise it
// is taken as it is, a '+' pair. Then relate(base II, base I): the
// parameters and the pair frame.
struct PairRelation {
  Six p{};
  Frame frame;
  bool same_way = false;  // '+': base II not turned over
};
PairRelation relate_pair(const Frame& base1, const Frame& base2);

// The two bases' fitted frames in the pair frame, from the pair's
// parameters; a '-' pair's base II is turned back over.
struct PairBases {
  Frame base1, base2;
};
PairBases place_pair(const Six& pair, bool same_way);

// The step's frames as they are related, copies of the two pair frames:
// - a B-Z junction (x1.x2 < 0, z1.z2 < 0, y1.y2 > 0): x and z of frame 2
//   negated if (o2 - o1).z1 > 0, else of frame 1;
// - a Z step (x1.x2, y1.y2, z1.z2 > 0, (o2 - o1).z1 < 0, (o2 - o1).z2 < 0):
//   x and z of both negated.
struct StepFrames {
  Frame first, second;
};
StepFrames adjusted_for_z(const Frame& first, const Frame& second);

// Pair i+1 relative to pair i, after adjusted_for_z when `z_adjust`.
Relation relate_step(const Frame& first, const Frame& second, bool z_adjust = true);

// The local helical parameters of two frames (taken as they are): the helix
// axis a = (x2 - x1) x (y2 - y1) normalised (the global z when it is shorter
// than 1e-7); each frame tilted onto it, R_kh = Rot(a x z_k, -t_k) R_k with
// t_k = angle(a, z_k); helical twist = sang(y1h, y2h; a), helical rise =
// (o2 - o1).a; phi = sang(a x z1, y1h; a), tip = t1 cos(phi), inclination =
// t1 sin(phi); the axis point p1 of frame 1 from the in-plane displacement
// d (p1 = o1 + d/2 when |helical twist| < 0.05); x- and y-displacement =
// (o1 - p1) . x1h, . y1h. The middle helical frame: x and y the normalised
// x1h + x2h and y1h + y2h, z = a, origin p1 + (helical rise) a / 2.
Relation relate_helical(const Frame& first, const Frame& second);

// The inverse of relate_helical: frame 2 in the coordinates of frame 1.
// R1h = Rz(-phi) Ry(-Gamma) Rz(phi) with Gamma, phi from (inclination, tip);
// R2 = R1h Rz(twist) R1h^T; o2 = xd (x2h - x1h) + yd (y2h - y1h) + rise z1h.
// The middle frame is relate_helical's of the two frames.
Placement place_helical(const Six& h);

}  // namespace strandor::standard
