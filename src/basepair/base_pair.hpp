// The base-pair builder: one base pair from two bases, the edge by which each
// pairs, the pair's orientation (cis or trans) and six pair parameters, built
// from the templates and returned in the pair reference frame (origin midway
// between the two reference atoms, y from the second reference atom to the
// first, z along the mean base-plane normal).
#pragma once

#include <array>
#include <string>

#include "basepair/template_library.hpp"
#include "geometry/vectors.hpp"
#include "textio/fixed_text.hpp"
#include "textio/units.hpp"

namespace strandor {

inline constexpr int kPlaneListSize = 9999;
inline constexpr int kDiagnosticUnit = 40;

// buckle, opening, propeller (degrees), stagger, shear, stretch (angstrom).
struct PairParameters {
  float buckle = 0, opening = 0, propeller = 0, stagger = 0, shear = 0, stretch = 0;
};

// The letters of a pair: two bases, the edge of each, the orientation ("T"
// trans, anything else cis).
struct PairLetters {
  char b1 = ' ', b2 = ' ', edge1 = ' ', edge2 = ' ', orient = ' ';
};

// One base's atoms as the builder returns them.
struct BaseAtoms {
  std::array<float, kMaxTemplateAtoms> x{}, y{}, z{};
  std::array<FixedText<3>, kMaxTemplateAtoms> names{};
  int count = 0;
};

// Edge numbers of the first and of the second base's edge letter.
int first_edge_number(char edge);
int second_edge_number(char edge);

class PairBuilder {
 public:
  PairBuilder(Units& units, std::string template_path);

  // Builds pair `pair_number` (for messages). Rewrites the first five pair
  // parameters in place (zeros become 0.001, signs follow propeller and
  // orientation), so a caller sets them again before every call. Reads the
  // template file on every call, and parses it whenever its bytes differ from
  // the last file that loaded. Throws the run's stops.
  void genbp(const PairLetters& letters, PairParameters& p, BaseAtoms& first, BaseAtoms& second, int nyopt,
             int pair_number);

  // After this call genbp builds from these templates instead of reading
  // the template file on every call: for callers that build many pairs from
  // one set of templates. Nothing else of genbp changes.
  void use_templates(const TemplateSlots& slots);

 private:
  struct Plane {
    std::array<float, 3 * kMaxTemplateAtoms> xcor{};
    std::array<int, kPlaneListSize> np{};
    // Entries of np from here on are 0 (a call sets at most its base's
    // count of entries, so only those need clearing at the next).
    int set = 0;
    int reference = 0;  // 1-based atom of the base, 0 when none qualified
  };

  void express_in_pair_frame(const PairLetters& letters, int e1, BaseAtoms& first, BaseAtoms& second,
                             int pair_number);
  Vec3d plane_normal(const Plane& plane, int n);

  Units& units_;
  std::string template_path_;
  TemplateSlots slots_;
  TemplateCache template_cache_;
  bool preloaded_ = false;
  Plane plane1_, plane2_;
  // The first base's two pairing points; kept from one pair to the next.
  Vec3f yo_{}, yp_{};
};

}  // namespace strandor
