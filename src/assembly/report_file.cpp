/*
 * Collects the whole report in one string and sends it out with a single write and a flush: the
 * heading, four rows that walk the same pairs in the same order, then a record for each C1' atom
 * in table order. An empty table leaves just the heading and the rows.
 */
#include "assembly/report_file.hpp"

#include "textio/fixed_column.hpp"
#include "textio/free_form.hpp"

namespace strandor {

namespace {

using namespace fixed;

constexpr Layout kHeading{Text{"Sequence of Generated Nucleotides:"}};
// C1' record: 3F10.3, 3X, A1
constexpr Layout kC1Record{Real{10, 3}, Real{10, 3}, Real{10, 3}, Skip{3}, Chars{1}};

char shown(char symbol) { return symbol == '\0' ? ' ' : symbol; }

}  // namespace

void write_report(Units& units, std::span<const ReportPair> pairs, const AtomTable& table) {
  std::string out = write_record(kHeading.view(), {}) + "\n";
  auto group = [&](std::initializer_list<std::string_view> before, auto pick,
                   std::initializer_list<std::string_view> after) {
    free_form::Writer w;
    for (std::string_view item : before) w.text(item);
    for (const ReportPair& p : pairs) {
      const char c = pick(p);
      w.text(std::string_view(&c, 1));
    }
    for (std::string_view item : after) w.text(item);
    out += w.finish();
  };
  group({"5", "'", "-"}, [](const ReportPair& p) { return p.first_letter; }, {"-3", "'"});
  // The three blanks are as wide as the "5'-" and "3'-" that open the letter rows.
  group({"   "}, [](const ReportPair& p) { return shown(p.first_symbol); }, {});
  group({"   "}, [](const ReportPair& p) { return shown(p.second_symbol); }, {});
  group({"3", "'", "-"}, [](const ReportPair& p) { return p.second_letter; }, {"-5", "'", "\\n"});
  for (int m = 0; m < table.natom; ++m) {
    const auto a = static_cast<std::size_t>(m);
    // Names in the table are four characters wide, so the trailing blank is part of the match; an
    // atom named C1* gets no record.
    if (table.atom_name[a].view() != "C1' ") continue;
    const char letter = table.residue_name[a][3];
    out += write_record(kC1Record.view(), {table.x[a], table.y[a], table.z[a], std::string_view(&letter, 1)});
    out += '\n';
  }
  units.write(kReportUnit, out);
  units.flush(kReportUnit);
}

}  // namespace strandor
