// The program's templates in the standard base reference frame, and bases
// placed with them on the frames a standard parameter file defines.
//
// A base's template is its Watson-Crick-edge block of the template data
// file (the three blocks of a base are one base seen from three sides): the
// base, its hydrogens and C1'. Its standard frame is found the way the
// analysis finds any base's, by the least-squares fit of the standard base
// to its ring atoms (standard/base_frame.hpp), and its atoms are kept in the
// coordinates of that frame. Placed with a frame F, the template's atoms are
// F applied to them, so that the standard base fitted to the placed atoms
// gives F back to rounding (1e-15), whatever the template's own shape.
//
// The data file also states each block's motion from the standard frame
// (template = R standard + t): that is where the unrounded standard base
// went, and the template's atoms, rounded to three decimals, fit it only to
// about 1e-4; placed by that motion, a base's fitted frame would miss F by
// as much.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "basepair/template_library.hpp"
#include "model/placed_model.hpp"
#include "standard/parameter_file.hpp"
#include "standard/rebuild.hpp"

namespace strandor::model {

class StandardTemplates {
 public:
  // From the loaded slots. A base whose block is empty, or whose ring the
  // standard base cannot be fitted to, has no template.
  explicit StandardTemplates(const TemplateSlots& slots);

  // Why `letter` (either case: lower case is a modified base, built as its
  // parent) has no template, or nothing when it has one.
  std::optional<std::string> missing(char letter) const;

  // The template of `letter` placed so that its standard frame is `frame`:
  // the residue's base is the letter in upper case, its name left empty.
  // The letter must have a template.
  ModelResidue placed(char letter, const standard::Frame& frame) const;

  // The root-mean-square distance of the standard base's ring atoms fitted
  // to the template's (angstrom), or -1 without a template.
  double ring_rms(char letter) const;

 private:
  struct Template {
    std::vector<std::string> names;
    std::vector<Eigen::Vector3d> local;  // in the template's standard frame
    double ring_rms = -1;
    std::string missing;  // empty when the template is there
  };
  const Template* find(char letter) const;
  std::array<Template, 5> templates_;  // A G C U T, as the slots number them
};

// Every pair of a standard parameter file as its two templates placed on the
// frames `rebuilt` (standard::rebuild of the table) gives them. Every letter
// of the table must have a template.
std::vector<PlacedPair> placed_pairs(const standard::ParameterTable& table, const standard::Rebuilt& rebuilt,
                                     const StandardTemplates& templates);

// The model of a standard parameter table, bases only: its frames by
// standard::rebuild (the bases placed for a left-handed Z-form helix when
// the twist column sums to less than 0), its bases by placed_pairs, its
// chains by model_of_placed_pairs (which may throw ModelRefusal).
Model standard_model(const standard::ParameterTable& table, const StandardTemplates& templates, KindChoice kind);
// The same with each strand's kind given (strand I, strand II).
Model standard_model(const standard::ParameterTable& table, const StandardTemplates& templates,
                     std::array<Kind, 2> kinds);

}  // namespace strandor::model
