#include "fit/structure_file.hpp"

#include <cctype>
#include <stdexcept>

#include <gemmi/mmread.hpp>

namespace strandor::fit {

namespace {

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

void check_value(const std::string& tag, const std::string& value) {
  if (integer_overflows(value))
    throw std::runtime_error(tag + ": the number " + value + " is too large");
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

gemmi::cif::Document checked(gemmi::cif::Document doc) {
  for (const gemmi::cif::Block& block : doc.blocks) check_items(block.items);
  return doc;
}

// Of a PDB file the fit reads the atoms, models and chain ends only. gemmi
// also reads other records (DBREF offsets wider than an int; LINK and SSBOND
// distances past the end of a short line), so every other record is blanked
// before it gets there (the line numbers in gemmi's messages stay right).
bool coordinate_record(const char* line, std::size_t length) {
  if (length < 3) return false;
  const int id3 = gemmi::ialpha3_id(line);
  if (id3 == gemmi::ialpha3_id("TER") || id3 == gemmi::ialpha3_id("END")) return true;  // ENDMDL too
  if (length < 4) return false;
  const int id = gemmi::ialpha4_id(line);
  return id == gemmi::ialpha4_id("ATOM") || id == gemmi::ialpha4_id("HETATM") || id == gemmi::ialpha4_id("MODEL");
}

void keep_coordinate_records(std::string& contents) {
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    if (!coordinate_record(contents.c_str() + start, end - start))
      for (std::size_t k = start; k < end; ++k)
        if (contents[k] != '\r') contents[k] = ' ';
    start = end + 1;
  }
}

gemmi::Structure read_structure(std::string& contents, const std::string& name) {
  char* data = contents.data();
  const std::size_t size = contents.size();
  switch (gemmi::coor_format_from_content(data, data + size)) {
    case gemmi::CoorFormat::Pdb:
      keep_coordinate_records(contents);
      return gemmi::read_pdb_from_memory(contents.data(), contents.size(), name);
    case gemmi::CoorFormat::Mmcif:
      return gemmi::make_structure_from_doc(checked(gemmi::cif::read_memory(data, size, name.c_str())), true);
    case gemmi::CoorFormat::Mmjson:
      return gemmi::make_structure(checked(gemmi::cif::read_mmjson_insitu(data, size, name)));
    default:
      gemmi::fail("wrong format of coordinate file " + name);
  }
}

}  // namespace

std::vector<FileChain> read_first_model(std::string contents, const std::string& name) {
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
