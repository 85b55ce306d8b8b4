/*
 * Turns the loaded template blocks into base atoms held in standard-frame coordinates, then sets
 * them on the frames rebuilt from a parameter table to make a model. The constructor does the
 * fitting once and leaves each base with either atoms or a reason for having none. The const
 * methods then read that result by letter through find(), and standard_model runs rebuild,
 * placed_pairs and model_of_placed_pairs in that order.
 */
#include "model/standard_templates.hpp"

#include <cctype>

#include "standard/base_frame.hpp"
#include "standard/errors.hpp"

namespace strandor::model {

namespace {

constexpr char kLetters[5] = {'A', 'G', 'C', 'U', 'T'};  // base_number() - 1

// The cast matters because toupper is undefined for a negative char.
char upper(char letter) { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }

}  // namespace

StandardTemplates::StandardTemplates(const TemplateSlots& slots) {
  for (std::size_t b = 0; b < templates_.size(); ++b) {
    Template& t = templates_[b];
    // Each base has three consecutive slots and edges count from 1: C (b = 2) owns slots 6 to 8.
    const std::size_t slot = 3 * b + static_cast<std::size_t>(kWatsonCrickEdge - 1);
    const int count = slots.natmbase[slot];
    if (count <= 0) {
      t.missing = "the template file has no Watson-Crick-edge block of " + std::string(1, kLetters[b]);
      continue;
    }
    standard::Residue residue;
    residue.label = std::string(1, kLetters[b]) + " template";
    for (int a = 0; a < count; ++a) {
      const auto k = static_cast<std::size_t>(a);
      const Vec3f& xyz = slots.xyzbase[slot][k];
      residue.atoms.push_back({standard::normalised_atom_name(slots.atomnm[slot][k].view()), ' ',
                               Eigen::Vector3d(static_cast<double>(xyz.x), static_cast<double>(xyz.y),
                                               static_cast<double>(xyz.z))});
    }
    try {
      const standard::BaseFit fit = standard::fit_base(residue, kLetters[b]);
      // A rotation's transpose is its inverse, so back * (xyz - o) undoes Frame::apply; placed()
      // later applies another frame to the same coordinates.
      const Eigen::Matrix3d back = fit.frame.r.transpose();
      for (const standard::Atom& atom : residue.atoms) {
        t.names.push_back(atom.name);
        t.local.push_back(back * (atom.xyz - fit.frame.o));
      }
      t.ring_rms = fit.rms;
    } catch (const standard::AnalysisError& e) {
      // Kept, not thrown on, so that one unfit base leaves the others usable; names and local are
      // still empty here.
      t.missing = e.what();
    }
  }
}

const StandardTemplates::Template* StandardTemplates::find(char letter) const {
  const int b = base_number(upper(letter));
  return b == 0 ? nullptr : &templates_[static_cast<std::size_t>(b - 1)];
}

std::optional<std::string> StandardTemplates::missing(char letter) const {
  const Template* t = find(letter);
  if (!t) return "the template file holds the bases A, C, G, T and U only";
  if (!t->missing.empty()) return t->missing;
  return std::nullopt;
}

double StandardTemplates::ring_rms(char letter) const {
  const Template* t = find(letter);
  return t && t->missing.empty() ? t->ring_rms : -1.0;
}

ModelResidue StandardTemplates::placed(char letter, const standard::Frame& frame) const {
  // Check missing() first: find() gives null for a letter outside the five, and the reference
  // needs a real template.
  const Template& t = *find(letter);
  ModelResidue r;
  r.base = upper(letter);
  r.atoms.reserve(t.local.size());
  for (std::size_t a = 0; a < t.local.size(); ++a) r.atoms.push_back({t.names[a], {}, frame.apply(t.local[a])});
  return r;
}

std::vector<PlacedPair> placed_pairs(const standard::ParameterTable& table, const standard::Rebuilt& rebuilt,
                                     const StandardTemplates& templates) {
  std::vector<PlacedPair> out;
  out.reserve(table.rows.size());
  // Rows and rebuilt pairs are matched by index, so rebuilt must come from this same table.
  for (std::size_t i = 0; i < table.rows.size(); ++i)
    out.push_back({templates.placed(table.rows[i].base1, rebuilt.pairs[i].base1),
                   templates.placed(table.rows[i].base2, rebuilt.pairs[i].base2)});
  return out;
}

Model standard_model(const standard::ParameterTable& table, const StandardTemplates& templates, KindChoice kind) {
  return model_of_placed_pairs(placed_pairs(table, standard::rebuild(table), templates), kind);
}

Model standard_model(const standard::ParameterTable& table, const StandardTemplates& templates,
                     std::array<Kind, 2> kinds) {
  return model_of_placed_pairs(placed_pairs(table, standard::rebuild(table), templates), kinds);
}

}  // namespace strandor::model
