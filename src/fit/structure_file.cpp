#include "fit/structure_file.hpp"

#include <cctype>
#include <stdexcept>

#include <gemmi/mmread.hpp>

namespace strandor::fit {

namespace {

[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error(why); }

// --- What every format gets ---------------------------------------------

// No text file holds a NUL byte, and gemmi's PDB reader takes one for the
// end of a line where the file has none: what follows it would be read as
// a record of its own.
void refuse_nul_bytes(const std::string& contents) {
  const std::size_t at = contents.find('\0');
  if (at != std::string::npos)
    refuse("it holds a NUL byte at byte offset " + std::to_string(at) + ", which no structure file holds");
}

// A CR alone ends a line (old Mac files) as LF does; gemmi's readers end
// lines at LF only.
void lone_cr_to_lf(std::string& contents) {
  for (std::size_t k = 0; k < contents.size(); ++k)
    if (contents[k] == '\r' && (k + 1 == contents.size() || contents[k + 1] != '\n')) contents[k] = '\n';
}

// gemmi turns integer fields into int without looking for overflow, so a
// file with a number too large for one (a fuzzed residue number, a database
// offset) would give a wrapped-around value. Such numbers are refused
// before the structure is made.

// The integer gemmi would read at the start of `text` (blanks, a sign, the
// digits up to the first other character) does not fit an int.
bool integer_overflows(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  long long magnitude = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 2147483647) return true;
  }
  return false;
}

// --- PDB ------------------------------------------------------------------

// Of a PDB file the fit reads the atoms, models and chain ends only. gemmi
// also reads other records (DBREF offsets wider than an int; LINK and SSBOND
// distances past the end of a short line), so no other record gets there.
bool coordinate_record(const char* line, std::size_t length) {
  if (length < 3) return false;
  const int id3 = gemmi::ialpha3_id(line);
  if (id3 == gemmi::ialpha3_id("TER") || id3 == gemmi::ialpha3_id("END")) return true;  // ENDMDL too
  if (length < 4) return false;
  const int id = gemmi::ialpha4_id(line);
  return id == gemmi::ialpha4_id("ATOM") || id == gemmi::ialpha4_id("HETATM") || id == gemmi::ialpha4_id("MODEL");
}

bool atom_record(const char* line, std::size_t length) {
  if (length < 4) return false;
  const int id = gemmi::ialpha4_id(line);
  return id == gemmi::ialpha4_id("ATOM") || id == gemmi::ialpha4_id("HETATM");
}

// A record's columns: gemmi reads none past 80.
constexpr std::size_t kRecordColumns = 80;

// Columns 77-78: blank, or an element symbol right-justified.
bool element_field(char a, char b) {
  if (a == ' ' && b == ' ') return true;
  if (!std::isalpha(static_cast<unsigned char>(b)) || (a != ' ' && !std::isalpha(static_cast<unsigned char>(a))))
    return false;
  const char symbol[3] = {a == ' ' ? b : a, a == ' ' ? '\0' : b, '\0'};
  return gemmi::find_element(symbol) != gemmi::El::X;
}

// Columns 79-80: blank, or a charge ("2+", or "+2" as some files write it).
bool charge_field(char a, char b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto sign = [](char c) { return c == '+' || c == '-'; };
  return (a == ' ' && b == ' ') || (digit(a) && sign(b)) || (sign(a) && digit(b));
}

// An atom record's columns 73-80 (segment, element, charge) as they are
// when they are an element and a charge; else they are the old format's
// identification and line number ("230D  86"), and blanked.
void blank_old_identification(std::string& record) {
  if (record.size() <= 72) return;
  const std::size_t end = record.size();
  auto at = [&](std::size_t column) { return column <= end ? record[column - 1] : ' '; };
  if (element_field(at(77), at(78)) && charge_field(at(79), at(80))) return;
  for (std::size_t k = 72; k < end; ++k) record[k] = ' ';
}

// The coordinate records, each cut to its columns and ended with LF, and an
// empty line for every other line. Nothing of a line past its 80 columns
// reaches gemmi, which reads a line's first 120 bytes and skips the rest up
// to the next byte that is 0 or above 127 as well as LF.
std::string coordinate_records(const std::string& contents) {
  std::string out;
  out.reserve(contents.size());
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::size_t length = end - start;
    if (length > 0 && contents[end - 1] == '\r') --length;
    const char* line = contents.data() + start;
    if (coordinate_record(line, length)) {
      std::string record(line, std::min(length, kRecordColumns));
      if (atom_record(line, length)) blank_old_identification(record);
      out += record;
    }
    out += '\n';
    start = end + 1;
  }
  return out;
}

// --- mmCIF ----------------------------------------------------------------

void check_value(const std::string& tag, const std::string& value) {
  if (integer_overflows(value)) refuse(tag + ": the number " + value + " is too large");
}

void check_items(const std::vector<gemmi::cif::Item>& items) {
  for (const gemmi::cif::Item& item : items) {
    switch (item.type) {
      case gemmi::cif::ItemType::Pair:
        check_value(item.pair[0], item.pair[1]);
        break;
      case gemmi::cif::ItemType::Loop: {
        const gemmi::cif::Loop& loop = item.loop;
        const std::size_t width = loop.width();
        for (std::size_t k = 0; k < loop.values.size(); ++k)
          check_value(width ? loop.tags[k % width] : std::string(), loop.values[k]);
        break;
      }
      case gemmi::cif::ItemType::Frame:
        check_items(item.frame.items);
        break;
      default:
        break;
    }
  }
}

bool is_atom_site_tag(const std::string& tag) { return gemmi::istarts_with(tag, "_atom_site."); }

bool has_atom_site(const gemmi::cif::Block& block) {
  for (const gemmi::cif::Item& item : block.items) {
    if (item.type == gemmi::cif::ItemType::Pair && is_atom_site_tag(item.pair[0])) return true;
    if (item.type == gemmi::cif::ItemType::Loop && !item.loop.tags.empty() && is_atom_site_tag(item.loop.tags[0]))
      return true;
  }
  return false;
}

gemmi::cif::Loop* atom_site_loop(gemmi::cif::Block& block) {
  for (gemmi::cif::Item& item : block.items)
    if (item.type == gemmi::cif::ItemType::Loop && !item.loop.tags.empty() && is_atom_site_tag(item.loop.tags[0]))
      return &item.loop;
  return nullptr;
}

// A column added at the end of the loop, row k's value from `value(k)`.
template <class Value>
void add_column(gemmi::cif::Loop& loop, const std::string& tag, Value value) {
  const std::size_t width = loop.width(), rows = loop.length();
  std::vector<std::string> values;
  values.reserve((width + 1) * rows);
  for (std::size_t k = 0; k < rows; ++k) {
    std::string added = value(k);  // from the row as it is, before it moves
    for (std::size_t j = 0; j < width; ++j) values.push_back(std::move(loop.values[k * width + j]));
    values.push_back(std::move(added));
  }
  loop.tags.push_back(tag);
  loop.values = std::move(values);
}

// gemmi makes no atom of an _atom_site loop without one of the columns it
// takes as given (the author's residue numbers, the atoms' ids, elements,
// alternative locations, occupancies and B factors, none of which the fit
// reads but the residue numbers): a file with label fields only gets them,
// the residue numbers from label_seq_id. A loop that lacks what the fit
// needs is refused with what it lacks.
void complete_atom_site(gemmi::cif::Block& block) {
  gemmi::cif::Loop* loop = atom_site_loop(block);
  if (!loop) return;
  auto column = [&](const char* name) { return loop->find_tag(std::string("_atom_site.") + name); };
  for (const char* axis : {"Cartn_x", "Cartn_y", "Cartn_z"})
    if (column(axis) < 0) refuse(std::string("its _atom_site loop has no ") + axis + ": the atoms have no coordinates");
  if (column("label_atom_id") < 0 && column("auth_atom_id") < 0)
    refuse("its _atom_site loop has neither label_atom_id nor auth_atom_id: the atoms have no names");
  if (column("label_comp_id") < 0 && column("auth_comp_id") < 0)
    refuse("its _atom_site loop has neither label_comp_id nor auth_comp_id: the residues have no names");
  const int label_seq = column("label_seq_id");
  const int auth_seq = column("auth_seq_id");
  if (auth_seq < 0 && label_seq < 0)
    refuse("its _atom_site loop has neither auth_seq_id nor label_seq_id: the residues have no numbers");
  const std::size_t width = loop->width();
  auto at = [&](std::size_t row, int col) -> std::string& {
    return loop->values[row * width + static_cast<std::size_t>(col)];
  };
  if (auth_seq < 0) {
    add_column(*loop, "_atom_site.auth_seq_id", [&](std::size_t k) { return at(k, label_seq); });
  } else if (label_seq >= 0) {
    // A residue the author left unnumbered takes its label number.
    for (std::size_t k = 0; k < loop->length(); ++k)
      if (gemmi::cif::is_null(at(k, auth_seq)) && !gemmi::cif::is_null(at(k, label_seq)))
        at(k, auth_seq) = at(k, label_seq);
  }
  if (column("label_asym_id") < 0) {
    const int auth_asym = column("auth_asym_id");
    if (auth_asym < 0) refuse("its _atom_site loop has neither label_asym_id nor auth_asym_id: the chains have no names");
    const std::size_t w = loop->width();
    add_column(*loop, "_atom_site.label_asym_id",
               [&](std::size_t k) { return loop->values[k * w + static_cast<std::size_t>(auth_asym)]; });
  }
  if (column("id") < 0) add_column(*loop, "_atom_site.id", [](std::size_t k) { return std::to_string(k + 1); });
  if (column("type_symbol") < 0) add_column(*loop, "_atom_site.type_symbol", [](std::size_t) { return "?"; });
  if (column("label_alt_id") < 0) add_column(*loop, "_atom_site.label_alt_id", [](std::size_t) { return "."; });
  if (column("occupancy") < 0) add_column(*loop, "_atom_site.occupancy", [](std::size_t) { return "1"; });
  if (column("B_iso_or_equiv") < 0) add_column(*loop, "_atom_site.B_iso_or_equiv", [](std::size_t) { return "0"; });
}

gemmi::cif::Document prepared(gemmi::cif::Document doc) {
  for (const gemmi::cif::Block& block : doc.blocks) check_items(block.items);
  if (doc.blocks.empty() || !has_atom_site(doc.blocks.front())) refuse("it holds no atoms (no _atom_site loop)");
  complete_atom_site(doc.blocks.front());
  return doc;
}

bool has_atoms(const gemmi::Structure& st) {
  if (st.models.empty()) return false;
  for (const gemmi::Chain& chain : st.models.front().chains)
    for (const gemmi::Residue& r : chain.residues)
      if (!r.atoms.empty()) return true;
  return false;
}

gemmi::Structure read_structure(std::string& contents, const std::string& name) {
  char* data = contents.data();
  const std::size_t size = contents.size();
  switch (gemmi::coor_format_from_content(data, data + size)) {
    case gemmi::CoorFormat::Pdb: {
      const std::string records = coordinate_records(contents);
      gemmi::Structure st = gemmi::read_pdb_from_memory(records.data(), records.size(), name);
      if (!has_atoms(st)) refuse("it holds no atoms (no ATOM or HETATM record)");
      return st;
    }
    case gemmi::CoorFormat::Mmcif:
      return gemmi::make_structure_from_doc(prepared(gemmi::cif::read_memory(data, size, name.c_str())), true);
    case gemmi::CoorFormat::Mmjson:
      return gemmi::make_structure(prepared(gemmi::cif::read_mmjson_insitu(data, size, name)));
    default:
      gemmi::fail("wrong format of coordinate file " + name);
  }
}

}  // namespace

std::vector<FileChain> read_first_model(std::string contents, const std::string& name) {
  refuse_nul_bytes(contents);
  lone_cr_to_lf(contents);
  gemmi::Structure st;
  try {
    st = read_structure(contents, name);
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
  std::vector<FileChain> chains;
  if (st.models.empty()) return chains;
  for (const gemmi::Chain& chain : st.models.front().chains) {
    FileChain c;
    c.name = chain.name;
    for (const gemmi::Residue& r : chain.residues) {
      FileResidue fr;
      fr.name = r.name;
      fr.numbered = r.seqid.num.has_value();
      fr.number = r.seqid.num.value;
      fr.icode = r.seqid.icode;
      fr.water = r.is_water();
      for (const gemmi::Atom& a : r.atoms) fr.atoms.push_back({a.name, a.altloc, a.pos.x, a.pos.y, a.pos.z});
      c.residues.push_back(std::move(fr));
    }
    chains.push_back(std::move(c));
  }
  return chains;
}

}  // namespace strandor::fit
