#include "basepair/template_library.hpp"

#include "textio/free_form.hpp"

namespace strandor {

namespace {

using fixed::Chars;
using fixed::Real;
using fixed::Skip;

// Translation and rotation records: 23X, 3F10.7
constexpr fixed::Layout kMotionRecord{Skip{23}, Real{10, 7}, Real{10, 7}, Real{10, 7}};
// Atom record: 13X, A4, 1X, A3, 9X, 3F8.3
constexpr fixed::Layout kAtomRecord{Skip{13}, Chars{4}, Skip{1}, Chars{3}, Skip{9},
                                    Real{8, 3}, Real{8, 3}, Real{8, 3}};
// Count field of a block header: 18X, I3
constexpr fixed::Layout kHeaderCount{Skip{18}, fixed::Int{3}};

// Edge letters each residue accepts, by edge (W, H, S).
struct ResidueEdges {
  std::string_view residue;
  std::string_view edges[3];
};
constexpr ResidueEdges kResidues[5] = {
    {"ADE", {"W+w", "Hhg", "Ssz"}}, {"GUA", {"Ww", "Hhg", "Ssz"}}, {"CYT", {"W+w", "Hhg", "Ssz"}},
    {"URA", {"Ww", "Hhg", "Ssz"}},  {"THY", {"Ww", "H", "Ss"}},
};

constexpr std::size_t kExamined = 80;  // columns of a record the loader looks at

}  // namespace

int base_number(char letter) {
  switch (letter) {
    case 'A':
      return 1;
    case 'G':
      return 2;
    case 'C':
      return 3;
    case 'U':
      return 4;
    case 'T':
      return 5;
    default:
      return 0;
  }
}

std::optional<int> slot_of_header(std::string_view residue, char edge) {
  for (int b = 0; b < 5; ++b) {
    if (kResidues[b].residue != residue) continue;
    for (int e = 0; e < 3; ++e)
      if (kResidues[b].edges[e].find(edge) != std::string_view::npos) return 3 * b + e;
  }
  return std::nullopt;
}

Stop missing_template_file_stop() {
  return stop_code_1(
      free_form::records_of({"Please copy DataSet.dat file at /usr/local/bin before runing the program"}));
}

void load_templates(Units& units, const std::string& path, TemplateSlots& slots, TemplateCache* cache) {
  if (!units.open_existing(kTemplateUnit, path)) throw missing_template_file_stop();
  // The whole file, when it is small enough to keep; its records are then
  // read from these bytes.
  std::optional<std::string> whole;
  if (cache != nullptr) {
    const std::string_view bytes = units.peek(kTemplateUnit, kMaxCachedTemplateBytes + 1);
    if (bytes.size() <= kMaxCachedTemplateBytes) {
      if (cache->valid && bytes == cache->bytes) return;
      whole = std::string(bytes);
    }
    // The slots change from here on; the cache holds again only after a
    // load that ends without a stop.
    cache->valid = false;
  }
  long record_number = 0;
  auto next = [&]() -> std::string {
    std::string r = units.read_record_or_stop(kTemplateUnit);
    ++record_number;
    if (r.size() > kExamined) r.resize(kExamined);
    return r;
  };
  auto parse = [&](std::span<const fixed::Descriptor> layout, const std::string& record,
                   std::initializer_list<fixed::InTarget> targets) {
    try {
      fixed::read_record(layout, record, targets);
    } catch (const fixed::ConversionError&) {
      throw conversion_stop(kTemplateUnit, units.file_name(kTemplateUnit));
    }
  };

  while (true) {
    std::optional<std::string> header = units.read_record(kTemplateUnit);
    if (!header) break;
    ++record_number;
    if (header->size() > kExamined) header->resize(kExamined);
    if (header->compare(0, 6, "COMPND") != 0) continue;
    const long header_number = record_number;
    int count = 0;
    parse(kHeaderCount.view(), *header, {&count});
    if (count > kMaxTemplateAtoms)
      throw stop_code_1(free_form::records_of(
          {"Template block at record " + std::to_string(header_number) + " declares " + std::to_string(count) +
           " atoms; the most is 40"}));
    const std::string padded = *header + std::string(13, ' ');
    const std::optional<int> slot = slot_of_header(std::string_view(padded).substr(8, 3), padded[12]);
    if (slot) slots.natmbase[static_cast<std::size_t>(*slot)] = count;
    const auto k = static_cast<std::size_t>(slot.value_or(0));

    // The block's records are read whether or not its header is known, so
    // the file stays in step; an unknown block's values are dropped.
    for (int row = 0; row < 4; ++row) {
      std::array<float, 3> values{};
      parse(kMotionRecord.view(), next(), {&values[0], &values[1], &values[2]});
      if (!slot) continue;
      if (row == 0) {
        slots.transl[k] = values;
      } else {
        // Rotation row r fills R(r, 1..3), kept column by column.
        for (std::size_t j = 0; j < 3; ++j) slots.rotmats[k][j * 3 + static_cast<std::size_t>(row - 1)] = values[j];
      }
    }
    for (int i = 0; i < count; ++i) {
      std::string name(4, ' '), residue(3, ' ');
      Vec3f xyz;
      parse(kAtomRecord.view(), next(), {&name, &residue, &xyz.x, &xyz.y, &xyz.z});
      if (!slot) continue;
      const auto a = static_cast<std::size_t>(i);
      slots.atomnm[k][a] = FixedText<4>::of(name);
      slots.residue[k][a] = FixedText<3>::of(residue);
      slots.xyzbase[k][a] = xyz;
    }
  }
  if (cache != nullptr && whole) {
    cache->bytes = std::move(*whole);
    cache->valid = true;
  }
}

}  // namespace strandor
