// Where a named pair stands in a helix: in the place of the Watson-Crick
// pair with the same base on strand I, moved as a rigid body so that its
// two C1' atoms lie on the line through the Watson-Crick pair's C1' atoms,
// centred on their midpoint (each C1' is then off by half the difference of
// the two C1'-C1' distances, the least a rigid motion allows), and, about
// that line, turned so that its normal (the pair frame's z) is as close to
// the Watson-Crick pair's as the line allows. The steps into and out of the
// pair follow from that frame and its neighbours' (duplex.hpp). The
// backbone then meets the sugars near where the form puts them.
#pragma once

#include "forms/named_pairs.hpp"
#include "standard/frame.hpp"

namespace strandor::forms {

struct PairPlacement {
  // The named pair's frame in the coordinates of the Watson-Crick pair's.
  standard::Frame frame;
  double c1_distance = 0;     // the named pair's C1'-C1' distance, angstrom
  double wc_c1_distance = 0;  // the Watson-Crick pair's
  double c1_offset = 0;       // how far each C1' sits from the Watson-Crick pair's
  double normal_angle = 0;    // degrees between the two pairs' normals (turned over: the named
                              // pair's reversed)
};

// The named pair `pair` in the place of the Watson-Crick pair `wc` (shear
// ... opening) of the letters wc_base1 on strand I, wc_base2 on strand II.
// `turned_over` (for a '+' pair, whose two normals point one way so that one
// nucleotide stands syn whichever way it lies): the pair's normal is turned
// as close to the Watson-Crick pair's reversed instead, which puts the other
// nucleotide syn.
PairPlacement place_named_pair(const NamedPair& pair, const Six& wc, char wc_base1, char wc_base2,
                               bool turned_over = false);

// The C1' atoms of a pair built from its parameters in its pair frame.
struct C1Atoms {
  Eigen::Vector3d base1, base2;
};
C1Atoms pair_c1_atoms(const Six& pair, bool same_way, char base1, char base2);

}  // namespace strandor::forms
