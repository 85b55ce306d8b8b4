// Readers for the two data files the dataset tests examine: the template file
// DataSet.dat (fixed columns) and the standard base geometry
// standard-bases.txt (one atom per line). Independent of make_dataset.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "vec3.hpp"

namespace dataset_test {

struct TemplateAtom {
  std::string name;     // columns 14-17, trailing blanks removed
  std::string residue;  // columns 19-21
  Vec3 p;               // columns 31-54, 3F8.3
};

struct TemplateBlock {
  std::string residue;  // columns 9-11 of the COMPND record
  char edge = ' ';      // column 13
  int count = 0;        // columns 19-21
  std::array<double, 3> translation{};
  std::array<std::array<double, 3>, 3> rotation{};  // rows
  std::vector<TemplateAtom> atoms;

  const TemplateAtom* find(const std::string& name) const;
  const Vec3& at(const std::string& name) const;  // throws when absent
};

struct TemplateFile {
  std::vector<std::string> lines;                 // every record, as read
  std::vector<std::string> preamble;              // records before the first block
  std::vector<TemplateBlock> blocks;
};

// Reads the file by its fixed columns. Throws std::runtime_error naming the
// line when a block is cut short or a record is not where it belongs.
TemplateFile read_template_file(const std::string& path);

struct StandardAtom {
  std::string name;
  Vec3 p;
};

// Atoms of one base letter, in file order.
std::vector<StandardAtom> read_standard_base(const std::string& path, char letter);

}  // namespace dataset_test
