// The PDBx/mmCIF file: the head (gemmi's categories from the model as its
// structure, _entity_poly, _atom_type and the open steps) and the _atom_site
// rows, written here row by row in place (the rows are nearly all of the
// file). The head and chain A's rows can be made while chain B is still
// being completed; a model's second half of rows is written beside its
// first.
#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gemmi/cifdoc.hpp>
#include <gemmi/enumstr.hpp>
#include <gemmi/to_cif.hpp>
#include <gemmi/to_mmcif.hpp>

#include "model/components.hpp"
#include "model/formats/gemmi_structure.hpp"
#include "model/formats/output_file.hpp"
#include "model/formats/writers.hpp"
#include "model/side_task.hpp"

namespace strandor::model {

namespace formats {

namespace {

// The most a coordinate's text takes (see put_coordinate).
constexpr std::size_t kCoordinateRoom = 64;

// Writes the coordinate's text (see coordinate_text) at p, at most
// kCoordinateRoom bytes; returns where it ends.
char* put_coordinate(char* p, double v) {
  if (v > -0.0005 && v < 0.0005) v = 0.0;
  // Thousandths as an integer, unless the value lies so near a tie that the
  // product's own rounding could decide it: then the exact decimal path.
  const double thousandths = v * 1000.0;
  if (std::fabs(thousandths) < 1e15) {
    // The whole thousandths toward zero and the rest, both exact; the
    // nearest whole is one further out where the rest passes a half.
    long long k = static_cast<long long>(thousandths);
    const double rest = thousandths - static_cast<double>(k);
    if (std::fabs(std::fabs(rest) - 0.5) > 1e-6) {
      if (rest > 0.5) ++k;
      if (rest < -0.5) --k;
      const bool negative = k < 0;
      unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
      // Two digits at a time from a table of "00" to "99".
      static constexpr std::array<char, 200> kPairs = [] {
        std::array<char, 200> pairs{};
        for (int i = 0; i < 100; ++i) {
          pairs[2 * i] = static_cast<char>('0' + i / 10);
          pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
        return pairs;
      }();
      // Written backwards from `end`, then copied as a block of 24 bytes:
      // the text takes 5 to 17 bytes, so the block lies inside `text`.
      char text[48] = {};
      char* end = text + 24;
      char* q = end - 4;
      const unsigned thousandth = static_cast<unsigned>(u % 1000);
      u /= 1000;
      q[0] = '.';
      q[1] = static_cast<char>('0' + thousandth / 100);
      std::memcpy(q + 2, &kPairs[2 * (thousandth % 100)], 2);
      while (u >= 100) {
        q -= 2;
        std::memcpy(q, &kPairs[2 * (u % 100)], 2);
        u /= 100;
      }
      if (u >= 10) {
        q -= 2;
        std::memcpy(q, &kPairs[2 * u], 2);
      } else {
        *--q = static_cast<char>('0' + u);
      }
      if (negative) *--q = '-';
      std::memcpy(p, q, 24);
      return p + (end - q);
    }
  }
  return std::to_chars(p, p + kCoordinateRoom, v, std::chars_format::fixed, 3).ptr;
}

// An integer's text in `text`; returns its length.
std::size_t integer_chars(long long v, char (&text)[24]) {
  return static_cast<std::size_t>(std::to_chars(text, text + sizeof text, v).ptr - text);
}

}  // namespace

}  // namespace formats

std::string coordinate_text(double v) {
  char text[formats::kCoordinateRoom];
  return std::string(text, formats::put_coordinate(text, v));
}

namespace formats {

namespace {

// A name as a CIF value: as it is when it is a plain word, else quoted as
// CIF quotes it ("C1'"; a template file may hold any characters in a name).
std::string cif_name(const std::string& name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '\'' || c == '+' || c == '-' || c == '*';
  });
  return plain && name.find('\'') == std::string::npos ? name : gemmi::cif::quote(name);
}
// The same, each name worked out once. A name of one to seven bytes is
// found by its packed bytes (a model has a few dozen names).
class CifNames {
 public:
  const std::string& operator()(const std::string& name) {
    const std::optional<std::uint64_t> key = packed_name(name);
    if (!key) return by_text(name);
    for (std::size_t h = (*key * 0x9E3779B97F4A7C15ull) >> 58;; h = (h + 1) & (kSlots - 1)) {
      Slot& slot = slots_[h];
      if (slot.used && slot.key == *key) return slot.text;
      if (!slot.used) {
        if (filled_ + 1 >= kSlots / 2) return by_text(name);  // full enough: kept by text
        slot = {true, *key, cif_name(name)};
        ++filled_;
        return slot.text;
      }
    }
  }

 private:
  const std::string& by_text(const std::string& name) {
    auto found = long_names_.find(name);
    if (found == long_names_.end()) found = long_names_.emplace(name, cif_name(name)).first;
    return found->second;
  }
  static constexpr std::size_t kSlots = 64;
  struct Slot { bool used = false; std::uint64_t key = 0; std::string text; };
  std::array<Slot, kSlots> slots_;
  std::size_t filled_ = 0;
  std::unordered_map<std::string, std::string> long_names_;
};

constexpr std::array<const char*, 21> kAtomSiteTags = {
    "group_PDB",       "id",          "type_symbol",    "label_atom_id",   "label_alt_id",  "label_comp_id",
    "label_asym_id",   "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x",    "Cartn_y",
    "Cartn_z",         "occupancy",   "B_iso_or_equiv", "pdbx_formal_charge", "auth_seq_id", "auth_comp_id",
    "auth_asym_id",    "auth_atom_id", "pdbx_PDB_model_num"};

constexpr gemmi::cif::Style kHeadStyle = gemmi::cif::Style::PreferPairs;

// The categories before the atoms, written by gemmi from the structure
// (residues without atoms), with _entity_poly, _atom_type and the open
// steps added. The first part holds what the atoms do not change; the last,
// _atom_type and the open steps, is written after it as gemmi would write
// the two parts' items as one block.
gemmi::cif::Document mmcif_head_start(const Model& model, const gemmi::Structure& st) {
  gemmi::MmcifOutputGroups groups(true);
  groups.atoms = false;
  groups.cell = false;
  groups.symmetry = false;
  groups.atom_type = false;
  groups.entity_poly = false;  // written below, with the sequence and the strands
  gemmi::cif::Document doc = gemmi::make_mmcif_document(st, groups);
  gemmi::cif::Block& block = doc.blocks.at(0);

  gemmi::cif::Loop& poly = block.init_mmcif_loop(
      "_entity_poly.", {"entity_id", "type", "nstd_linkage", "nstd_monomer", "pdbx_seq_one_letter_code",
                        "pdbx_seq_one_letter_code_can", "pdbx_strand_id"});
  for (const gemmi::Entity& e : st.entities) {
    const ModelChain* first = nullptr;
    std::string strands;
    for (const std::string& sub : e.subchains)
      for (const ModelChain& c : model.chains)
        if (c.id == sub) {
          if (!first) first = &c;
          strands += (strands.empty() ? "" : ",") + c.id;
        }
    std::string one_letter, canonical;
    for (const ModelResidue& r : first->residues) {
      const bool standard = r.name == "DA" || r.name == "DC" || r.name == "DG" || r.name == "DT" ||
                            r.name == "A" || r.name == "C" || r.name == "G" || r.name == "U";
      one_letter += standard ? std::string(1, r.base) : "(" + r.name + ")";
      canonical += r.base;
    }
    const bool nonstandard = one_letter.size() != canonical.size();
    poly.add_row({gemmi::cif::quote(e.name), gemmi::polymer_type_to_qstring(e.polymer_type), "no",
                  nonstandard ? "yes" : "no", gemmi::cif::quote(one_letter), gemmi::cif::quote(canonical),
                  gemmi::cif::quote(strands)});
  }
  return doc;
}

std::string document_text(const gemmi::cif::Document& doc) {
  std::ostringstream os;
  gemmi::cif::write_cif_to_stream(os, doc, kHeadStyle);
  return os.str();
}

// _atom_type and the open steps, written as they follow the last item of
// `before` (the block of mmcif_head_start) in one block.
std::string mmcif_head_end(const Model& model, const gemmi::cif::Block& before) {
  gemmi::cif::Block block(before.name);
  std::vector<std::string> elements;
  const std::string* last = nullptr;  // atoms come in runs of one element
  for (const ModelChain& c : model.chains)
    for (const ModelResidue& r : c.residues)
      for (const ModelAtom& a : r.atoms) {
        if (last && a.element == *last) continue;
        auto found = std::find(elements.begin(), elements.end(), a.element);
        if (found == elements.end()) found = elements.insert(elements.end(), a.element);
        last = &*found;
      }
  std::sort(elements.begin(), elements.end());
  gemmi::cif::Loop& types = block.init_mmcif_loop("_atom_type.", {"symbol"});
  for (const std::string& e : elements) types.add_row({gemmi::cif::quote(e)});

  if (!model.open_steps.empty()) {
    gemmi::cif::Loop& open = block.init_loop(
        "_strandor_open_step.",
        {"id", "auth_asym_id", "auth_seq_id_5prime", "auth_seq_id_3prime", "O3P_distance", "closest_contact"});
    int id = 0;
    for (const OpenStep& s : model.open_steps) {
      char distance[32], contact[32] = ".";
      std::snprintf(distance, sizeof distance, "%.3f", s.distance);
      if (s.contact >= 0) std::snprintf(contact, sizeof contact, "%.3f", s.contact);
      open.add_row({std::to_string(++id), gemmi::cif::quote(s.chain), std::to_string(s.step),
                    std::to_string(s.step + 1), distance, contact});
    }
  }
  if (!model.released.empty()) {
    gemmi::cif::Loop& released =
        block.init_loop("_strandor_released_nucleotide.", {"id", "auth_asym_id", "auth_seq_id", "alpha", "gamma", "phase"});
    int id = 0;
    for (const ReleasedNucleotide& n : model.released) {
      char alpha[32] = ".", gamma[32], phase[32];
      if (!std::isnan(n.alpha)) std::snprintf(alpha, sizeof alpha, "%.1f", n.alpha);
      std::snprintf(gamma, sizeof gamma, "%.1f", n.gamma);
      std::snprintf(phase, sizeof phase, "%.1f", n.phase);
      released.add_row({std::to_string(++id), gemmi::cif::quote(n.chain), std::to_string(n.residue), alpha, gamma, phase});
    }
  }
  // gemmi's block writer, carried on from the last item written before
  // (in this style a blank line parts two items that it separates).
  static_assert(kHeadStyle == gemmi::cif::Style::PreferPairs);
  const gemmi::cif::Item* prev = nullptr;
  for (const gemmi::cif::Item& item : before.items)
    if (item.type != gemmi::cif::ItemType::Erased) prev = &item;
  std::ostringstream os;
  for (const gemmi::cif::Item& item : block.items)
    if (item.type != gemmi::cif::ItemType::Erased) {
      if (prev && gemmi::cif::should_be_separated_(*prev, item)) os << "\n";
      gemmi::cif::write_out_item(os, item, kHeadStyle);
      prev = &item;
    }
  return os.str();
}

// A chain's rows kept in memory, to be added after the chains before it.
class TextSink {
 public:
  char* room(std::size_t n) {
    if (used_ + n > size_) {
      const std::size_t size = std::max(used_ + n, 2 * size_ + 4096);
      std::unique_ptr<char[]> grown(new char[size]);
      if (used_ > 0) std::memcpy(grown.get(), buffer_.get(), used_);
      buffer_ = std::move(grown);
      size_ = size;
    }
    return buffer_.get() + used_;
  }
  // Room for n bytes in all, taken at once (new memory costs the system a
  // page at a time, and growing writes it twice).
  void reserve(std::size_t n) {
    if (n > size_) {
      std::unique_ptr<char[]> grown(new char[n]);
      if (used_ > 0) std::memcpy(grown.get(), buffer_.get(), used_);
      buffer_ = std::move(grown);
      size_ = n;
    }
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  std::string_view text() const { return {buffer_.get(), used_}; }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0, used_ = 0;
};

// The rows of chain c's residues [first, last), numbered on from `serial`
// (the rows before them); `entity`: the chain's entity's id.
template <class Out>
void write_chain_rows(Out& out, const ModelChain& c, const std::string& entity, std::size_t first, std::size_t last,
                      long long serial) {
  CifNames cif;
  for (std::size_t i = first; i < last; ++i) {
    const ModelResidue& r = c.residues[i];
    char number_text[24];
    const std::string_view residue_number(number_text, integer_chars(static_cast<long long>(i + 1), number_text));
    // What every row of the residue holds between the atom name and the
    // coordinates, and after them up to the name again.
    std::string middle = " . ", tail = " 1 0 ? ";
    middle.append(r.name).append(" ").append(c.id).append(" ").append(entity).append(" ").append(residue_number).append(" ? ");
    tail.append(residue_number).append(" ").append(r.name).append(" ").append(c.id).append(" ");
    for (const ModelAtom& a : r.atoms) {
      const std::string& name = cif(a.name);
      const std::string& element = cif(a.element);
      // The row, written in place at room for its longest text.
      char* p = out.room(32 + element.size() + 2 * name.size() + middle.size() + tail.size() + 3 * kCoordinateRoom);
      p = put(p, "ATOM ");
      p = std::to_chars(p, p + 24, ++serial).ptr;
      *p++ = ' ';
      p = put(p, element);
      *p++ = ' ';
      p = put(p, name);
      p = put(p, middle);
      p = put_coordinate(p, a.xyz.x());
      *p++ = ' ';
      p = put_coordinate(p, a.xyz.y());
      *p++ = ' ';
      p = put_coordinate(p, a.xyz.z());
      p = put(p, tail);
      p = put(p, name);
      out.commit(put(p, " 1\n"));
    }
  }
}

// Up to this many atoms in all, the rows are written in two halves side by
// side, the second in memory and added after the first.
constexpr std::size_t kAtomsWrittenBeside = 200000;
// The room reserved for a row: a little more than most rows of a full model
// take, so that a reserve is seldom outgrown.
constexpr std::size_t kTypicalRow = 80;

// Each chain's entity id, from the structure's entities.
std::vector<std::string> entity_ids(const Model& model, const gemmi::Structure& st) {
  std::vector<std::string> entities;
  for (const ModelChain& c : model.chains) {
    std::string entity = "?";
    for (const gemmi::Entity& e : st.entities)
      if (std::find(e.subchains.begin(), e.subchains.end(), c.id) != e.subchains.end()) entity = e.name;
    entities.push_back(entity);
  }
  return entities;
}

std::size_t atoms_of(const ModelChain& c) {
  std::size_t n = 0;
  for (const ModelResidue& r : c.residues) n += r.atoms.size();
  return n;
}

}  // namespace

}  // namespace formats

// What was made of the file before the model was complete. A start is the
// mmCIF writer's (a PDB file is made whole at the end), so its members are
// defined here, where its parts are known.
struct ModelFileStart::Parts {
  std::filesystem::path file;
  gemmi::cif::Document head;  // the categories the atoms do not change
  std::string head_text;
  std::vector<std::string> entities;
  std::vector<std::size_t> atoms;  // of each chain whose rows are written
  formats::TextSink rows;
};

ModelFileStart::ModelFileStart() = default;
ModelFileStart::~ModelFileStart() = default;
ModelFileStart::ModelFileStart(ModelFileStart&&) noexcept = default;
ModelFileStart& ModelFileStart::operator=(ModelFileStart&&) noexcept = default;
ModelFileStart::ModelFileStart(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

namespace formats {

namespace {

// The _atom_site loop: one row per atom, coordinates with three decimals.
// The rows of the first chains come from `start` where it holds them; the
// others are streamed, but in a model of up to kAtomsWrittenBeside atoms the
// last half of them (at a residue) is written beside the first, in memory.
void write_atom_site(Sink& out, const Model& model, const std::vector<std::string>& entities,
                     const ModelFileStart::Parts& start, bool beside) {
  const bool any = std::any_of(model.chains.begin(), model.chains.end(), [](const ModelChain& c) {
    return std::any_of(c.residues.begin(), c.residues.end(), [](const ModelResidue& r) { return !r.atoms.empty(); });
  });
  if (!any) return;  // a loop needs a row
  out.add("\nloop_\n");
  for (const char* tag : kAtomSiteTags) {
    out.add("_atom_site.");
    out.add(tag);
    out.add('\n');
  }
  std::vector<long long> first_serial;  // each chain's rows are numbered on from it
  long long atoms = 0;
  for (const ModelChain& c : model.chains) {
    first_serial.push_back(atoms);
    atoms += static_cast<long long>(atoms_of(c));
  }
  out.add(start.rows.text());
  size_t c = start.atoms.size();
  // The rest: the first half here, the second beside it.
  const long long rest = atoms - (c < first_serial.size() ? first_serial[c] : atoms);
  struct Place {
    size_t chain, residue;
  };
  Place half{model.chains.size(), 0};
  long long before_half = atoms;
  if (beside && rest > 1 && static_cast<std::size_t>(atoms) <= kAtomsWrittenBeside) {
    long long counted = first_serial[c];
    for (size_t k = c; k < model.chains.size() && half.chain == model.chains.size(); ++k)
      for (size_t r = 0; r < model.chains[k].residues.size(); ++r) {
        if (2 * (counted - first_serial[c]) >= rest) {
          half = {k, r};
          before_half = counted;
          break;
        }
        counted += static_cast<long long>(model.chains[k].residues[r].atoms.size());
      }
  }
  auto write_from = [&](auto& sink, Place from, Place to, long long serial) {
    for (size_t k = from.chain; k < model.chains.size() && k <= to.chain; ++k) {
      const ModelChain& chain = model.chains[k];
      const size_t first = k == from.chain ? from.residue : 0;
      const size_t last = k == to.chain ? to.residue : chain.residues.size();
      if (first < last) write_chain_rows(sink, chain, entities[k], first, last, serial);
      serial = k + 1 < first_serial.size() ? first_serial[k + 1] : serial;
    }
  };
  const Place end{model.chains.size(), 0};
  if (half.chain < model.chains.size()) {
    TextSink second;
    second.reserve(static_cast<std::size_t>(atoms - before_half) * kTypicalRow);
    SideTask side;
    if (side.start([&] { write_from(second, half, end, before_half); })) {
      write_from(out, Place{c, 0}, half, first_serial[c]);
      if (!side.take_back()) {
        out.flush();  // the rows so far go out while the second half is still being written
        side.join();
        out.add(second.text());
      } else {
        write_from(out, half, end, before_half);
      }
      return;
    }
  }
  if (c < model.chains.size()) write_from(out, Place{c, 0}, end, first_serial[c]);
}

// The head's categories the atoms do not change and the chains' entities,
// without rows, for a file of the stem `name`.
std::unique_ptr<ModelFileStart::Parts> head_parts(const Model& model, const std::string& name,
                                                  const Provenance& provenance) {
  auto parts = std::make_unique<ModelFileStart::Parts>();
  const gemmi::Structure st = to_structure(model, name, provenance, false);
  parts->head = mmcif_head_start(model, st);
  parts->head_text = document_text(parts->head);
  parts->entities = entity_ids(model, st);
  return parts;
}

}  // namespace

ModelFileStart start_mmcif(const Model& model, const std::filesystem::path& file, const Provenance& provenance,
                           std::size_t complete) {
  complete = std::min(complete, model.chains.size());
  if (complete == 0) return {};
  std::vector<std::size_t> atoms;
  std::size_t all = 0;
  for (std::size_t c = 0; c < complete; ++c) all += atoms.emplace_back(atoms_of(model.chains[c]));
  if (2 * all > kAtomsWrittenBeside) return {};  // rows that many are streamed
  std::unique_ptr<ModelFileStart::Parts> parts = head_parts(model, structure_name(file), provenance);
  parts->file = file;
  parts->rows.reserve(all * kTypicalRow);
  long long serial = 0;
  for (std::size_t c = 0; c < complete; ++c) {
    write_chain_rows(parts->rows, model.chains[c], parts->entities[c], 0, model.chains[c].residues.size(), serial);
    serial += static_cast<long long>(atoms[c]);
  }
  parts->atoms = std::move(atoms);
  return ModelFileStart(std::move(parts));
}

void write_mmcif(const Model& model, const std::filesystem::path& file, const Provenance& provenance,
                 const ModelFileStart& start, std::ostream* standard_output, bool beside) {
  // A start made for this file, whose chains still have the atoms it wrote;
  // else the head made here, with no rows.
  const ModelFileStart::Parts* begun = start.parts();
  if (begun) {
    bool same = begun->file == file && begun->atoms.size() <= model.chains.size();
    for (std::size_t c = 0; same && c < begun->atoms.size(); ++c) same = atoms_of(model.chains[c]) == begun->atoms[c];
    if (!same) begun = nullptr;
  }
  std::unique_ptr<ModelFileStart::Parts> made;
  if (!begun) {
    made = head_parts(model, structure_name(file), provenance);
    begun = made.get();
  }
  const std::string head = begun->head_text + mmcif_head_end(model, begun->head.blocks.at(0));
  write_file(
      file,
      [&](Sink& out) {
        out.add(head);
        write_atom_site(out, model, begun->entities, *begun, beside);
      },
      standard_output);
}

std::string mmcif_text(const Model& model, const std::string& name, const Provenance& provenance, bool beside) {
  const std::unique_ptr<ModelFileStart::Parts> parts = head_parts(model, name, provenance);
  const std::string head = parts->head_text + mmcif_head_end(model, parts->head.blocks.at(0));
  std::size_t atoms = 0;
  for (const ModelChain& c : model.chains) atoms += atoms_of(c);
  std::string text;
  text.reserve(head.size() + 1024 + atoms * kTypicalRow);
  Sink out(text);
  out.add(head);
  write_atom_site(out, model, parts->entities, *parts, beside);
  out.flush();
  return text;
}

}  // namespace formats

}  // namespace strandor::model
