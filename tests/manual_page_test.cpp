// The manual page docs/strandor.1 is the reference of the options: its
// OPTIONS section names exactly the options that --help lists, and --help
// lists every row of the program's option tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "driver/command_line.hpp"
#include "driver/options.hpp"
#include "support/run_program.hpp"

namespace fs = std::filesystem;
using strandor::testing::read_file;
using strandor::testing::run_program;
using strandor::testing::TempDir;

namespace {

using Names = std::set<std::string>;

// The option names in a piece of text: words that begin with one or two
// hyphens and a lower-case letter, at the start or after a blank, a quote,
// a comma or a bar.
Names option_names(const std::string& text) {
  static const std::regex name(R"((?:^|[\s",|])(--?[a-z][a-z-]*))");
  Names names;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), name); m != std::sregex_iterator(); ++m)
    names.insert((*m)[1]);
  return names;
}

// The tag of every entry (the line after ".TP") of the manual page's
// OPTIONS section, roff's "\-" read as a hyphen.
Names manual_page_options(const std::string& page) {
  std::istringstream in(page);
  Names names;
  bool in_options = false, tag_next = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) {
      in_options = line == ".SH OPTIONS";
      continue;
    }
    if (!in_options) continue;
    if (tag_next) {
      const std::string tag = std::regex_replace(line, std::regex(R"(\\-)"), "-");
      for (const std::string& n : option_names(tag)) names.insert(n);
    }
    tag_next = line == ".TP";
  }
  return names;
}

// The names of every entry of the help's option lists (the lines from
// "Options" to the next empty line, each entry's names in its first 26
// columns).
Names help_options(const std::string& help) {
  std::istringstream in(help);
  Names names;
  bool in_options = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Options", 0) == 0) {
      in_options = true;
      continue;
    }
    if (line.empty()) in_options = false;
    if (in_options && line.rfind("  -", 0) == 0)
      for (const std::string& n : option_names(line.substr(0, 26))) names.insert(n);
  }
  return names;
}

std::string manual_page() { return read_file(fs::path(STRANDOR_TEST_DATA).parent_path() / "docs" / "strandor.1"); }

std::string help() {
  TempDir dir;
  const auto run = run_program(dir.path(), {"--help"});
  EXPECT_EQ(run.status, 0);
  return run.out;
}

TEST(ManualPage, NamesExactlyTheOptionsTheHelpLists) {
  const Names page = manual_page_options(manual_page());
  const Names listed = help_options(help());
  for (const std::string& n : listed)
    if (!page.count(n)) ADD_FAILURE() << n << " is in --help, not in the manual page's OPTIONS";
  for (const std::string& n : page)
    if (!listed.count(n)) ADD_FAILURE() << n << " is in the manual page's OPTIONS, not in --help";
}

TEST(ManualPage, TheHelpListsEveryRowOfTheOptionTables) {
  const Names listed = help_options(help());
  Names rows;
  for (const strandor::LegacyOption& o : strandor::kLegacyOptions) {
    for (std::string_view letters : o.letters) rows.insert(std::string("-").append(letters));
    if (!o.two_word_letters.empty()) rows.insert(std::string("-").append(o.two_word_letters));
  }
  for (const strandor::Option& o : strandor::option_table()) {
    rows.insert(std::string(o.name));
    if (!o.alias.empty()) rows.insert(std::string(o.alias));
  }
  EXPECT_EQ(listed, rows);
}

}  // namespace
