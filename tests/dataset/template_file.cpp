/*
 * Loads a fixed-column template file into blocks, and a whitespace-separated atom list filtered by
 * base letter. The template reader keeps each record in memory, then walks one index through
 * preamble, header, four numeric records and the atoms the header counts. Field helpers cut and
 * convert the text, and a malformed record ends the read with an exception, so no partial result
 * is returned.
 */
#include "template_file.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dataset_test {

namespace {

[[noreturn]] void bad(const std::string& path, std::size_t line, const std::string& what) {
  throw std::runtime_error(path + ":" + std::to_string(line + 1) + ": " + what);
}

// Columns first..last (one-based, inclusive), blank-padded when the record is short.
std::string columns(const std::string& record, std::size_t first, std::size_t last) {
  std::string padded = record;
  // Padding keeps substr in range, so a short record yields blanks: a blank name is accepted, a
  // blank number is refused later.
  if (padded.size() < last) padded.resize(last, ' ');
  return padded.substr(first - 1, last - first + 1);
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

double number(const std::string& path, std::size_t line, const std::string& field) {
  const std::string t = trimmed(field);
  std::size_t used = 0;
  double v = 0.0;
  try {
    v = std::stod(t, &used);
  } catch (const std::exception&) {
    bad(path, line, "not a number: '" + field + "'");
  }
  // stod stops at the first character it can't use, so "1.5x" gives used = 3 against size 4 and is
  // refused.
  if (used != t.size()) bad(path, line, "not a number: '" + field + "'");
  return v;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

const TemplateAtom* TemplateBlock::find(const std::string& name) const {
  // The first atom of that name wins, and the pointer holds only while the atoms vector is
  // unchanged.
  for (const TemplateAtom& a : atoms)
    if (a.name == name) return &a;
  return nullptr;
}

const Vec3& TemplateBlock::at(const std::string& name) const {
  const TemplateAtom* a = find(name);
  if (a == nullptr) throw std::runtime_error(residue + " " + edge + " has no atom " + name);
  return a->p;
}

TemplateFile read_template_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  TemplateFile file;
  for (std::string line; std::getline(in, line);) file.lines.push_back(line);

  const auto& lines = file.lines;
  std::size_t i = 0;
  while (i < lines.size() && !starts_with(lines[i], "COMPND")) file.preamble.push_back(lines[i++]);
  // Blocks must follow each other directly: after the counted atoms, even an empty line is refused
  // as a missing COMPND.
  while (i < lines.size()) {
    const std::string& header = lines[i];
    if (!starts_with(header, "COMPND")) bad(path, i, "expected a COMPND record");
    TemplateBlock block;
    block.residue = columns(header, 9, 11);
    block.edge = columns(header, 13, 13)[0];
    block.count = static_cast<int>(number(path, i, columns(header, 19, 21)));
    ++i;
    for (int r = 0; r < 4; ++r, ++i) {
      if (i >= lines.size()) bad(path, i, "block cut short");
      std::array<double, 3> v{};
      // Fields are ten columns wide: k = 0, 1, 2 reads 24-33, 34-43 and 44-53. Record 0 is the
      // translation, records 1 to 3 become rotation rows 0 to 2.
      for (int k = 0; k < 3; ++k)
        v[k] = number(path, i, columns(lines[i], 24 + 10 * k, 33 + 10 * k));
      if (r == 0)
        block.translation = v;
      else
        block.rotation[r - 1] = v;
    }
    for (int n = 0; n < block.count; ++n, ++i) {
      if (i >= lines.size()) bad(path, i, "block cut short");
      if (!starts_with(lines[i], "ATOM")) bad(path, i, "expected an ATOM record");
      TemplateAtom atom;
      atom.name = trimmed(columns(lines[i], 14, 17));
      atom.residue = columns(lines[i], 19, 21);
      atom.p = {number(path, i, columns(lines[i], 31, 38)),
                number(path, i, columns(lines[i], 39, 46)),
                number(path, i, columns(lines[i], 47, 54))};
      block.atoms.push_back(atom);
    }
    file.blocks.push_back(block);
  }
  return file;
}

std::vector<StandardAtom> read_standard_base(const std::string& path, char letter) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<StandardAtom> atoms;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string base;
    StandardAtom a;
    if (!(fields >> base)) continue;
    // Lines of other letters are parsed too, so a bad one throws whichever letter was asked for.
    if (!(fields >> a.name >> a.p.x >> a.p.y >> a.p.z))
      throw std::runtime_error(path + ": bad line: " + line);
    if (base.size() == 1 && base[0] == letter) atoms.push_back(a);
  }
  return atoms;
}

}  // namespace dataset_test
