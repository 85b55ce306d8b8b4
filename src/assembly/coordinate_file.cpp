/*
 * Writes the finished model as fixed-column text: one pass up the table for atoms with odd raw
 * residue numbers, one pass down it for the even ones, then an END record. Both passes share one
 * residue counter, so the numbering runs on from strand to strand. The caller gets back the count
 * of atoms written with asterisks.
 */
#include "assembly/coordinate_file.hpp"

#include "textio/fixed_column.hpp"

namespace strandor {

namespace {

using namespace fixed;

constexpr Layout kAtomRecord{Text{"ATOM"}, Skip{9}, Chars{4}, Chars{3}, Skip{2},
                             Int{4}, Skip{4}, Real{8, 3}, Real{8, 3}, Real{8, 3}};
// END record: A3
constexpr Layout kEndRecord{Chars{3}};

// Columns 31-54 of an ATOM record: x, y, z.
constexpr std::size_t kCoordinateColumns = 30;

}  // namespace

int write_coordinate_file(Units& units, const std::string& file_name, const AtomTable& table) {
  units.open_or_create_for_writing(kCoordinateUnit, file_name);
  int residue_number = 0;
  int last_raw = 0;
  int lost = 0;
  std::string record;  // one buffer for every record
  // A new number is given when raw_residue changes, whatever its value: two pairs are met as raw
  // 1, 3, 4, 2 and written as 1, 2, 3, 4.
  auto write_atom = [&](int m) {
    const auto a = static_cast<std::size_t>(m);
    if (table.raw_residue[a] != last_raw) {
      last_raw = table.raw_residue[a];
      ++residue_number;
    }
    record.clear();
    // The search for asterisks below starts past column 30, so an atom name such as C1* is not
    // counted.
    append_record(record, kAtomRecord.view(),
                  {table.atom_name[a].view(), table.residue_name[a].view().substr(1, 3), residue_number, table.x[a],
                   table.y[a], table.z[a]});
    // A coordinate that does not fit its field is written as asterisks.
    if (record.find('*', kCoordinateColumns) != std::string::npos) ++lost;
    record += '\n';
    units.write(kCoordinateUnit, record);
  };
  for (int m = 0; m < table.natom; ++m)
    if (table.raw_residue[static_cast<std::size_t>(m)] % 2 != 0) write_atom(m);
  // Going down also reverses the atoms within each residue.
  for (int m = table.natom - 1; m >= 0; --m)
    if (table.raw_residue[static_cast<std::size_t>(m)] % 2 == 0) write_atom(m);
  units.write(kCoordinateUnit, write_record(kEndRecord.view(), {std::string_view("END")}) + "\n");
  units.close(kCoordinateUnit);
  return lost;
}

std::string lost_atoms_message(int atoms) {
  return std::to_string(atoms) + (atoms == 1 ? " atom" : " atoms") +
         " could not be written: a coordinate lies outside -999.999 to 9999.999, the range of the "
         "coordinate columns\n";
}

}  // namespace strandor
