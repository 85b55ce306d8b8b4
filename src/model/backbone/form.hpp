// The helical form a nucleotide's bases give it, A or B, read from the
// bases alone: the step's slide, seen along one strand. Each base's frame
// is the standard base reference frame (Olson et al., "A standard
// reference frame for the description of nucleic acid base-pair
// geometry", J. Mol. Biol. 313, 229-237, 2001) placed by its C1', its
// glycosidic N and the atom that defines chi (C4 of a purine, C2 of a
// pyrimidine) at their standard coordinates; the step's slide along the
// strand is the displacement of the second base's origin from the first's
// along the y axis of their middle frame. The origin of a base's frame is
// the middle of its Watson-Crick pair and its y axis runs along the pair,
// so along either strand this is near the step's own slide in the standard
// frame. A-form steps slide the bases back along the pair, B-form steps
// hardly at all.
#pragma once

#include <vector>

#include "model/backbone/nucleotide.hpp"
#include "model/model.hpp"

namespace strandor::model::backbone {

enum class Form { kA, kB };

// The step's slide along the strand (A), or NaN where a base has no
// frame or the two bases do not stack (their planes more than 40 degrees
// apart, or the second base not 2.4-4.6 A along the first's normal).
double strand_slide(const Base& first, const Base& second);

// Below this slide a step is A-form (DNA), or below the RNA one (RNA,
// whose B-form steps are rare).
constexpr double kDnaSlideA = -0.95, kRnaSlideA = -0.35;

// Each nucleotide's form: that of the step that reaches it (the first
// step, for the 5' nucleotide), where the step has a slide; otherwise its
// kind's (A for RNA, B for DNA).
std::vector<Form> nucleotide_forms(const std::vector<Base>& bases, Kind kind);

}  // namespace strandor::model::backbone
