/*
 * Sorts a command line into plain words, the files that two options name and a help flag, looking
 * up each "--" word in the program's own option table.
 */
#include "words.hpp"

#include <algorithm>

#include "driver/options.hpp"

namespace strandor::fuzz {

Words split_words(const std::vector<std::string>& words) {
  Words w;
  const auto table = strandor::option_table();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.rfind("--", 0) != 0) {
      w.legacy.push_back(word);
      continue;
    }
    const auto option = std::find_if(table.begin(), table.end(), [&](const Option& o) { return o.name == word; });
    if (option == table.end()) continue;
    if (option->instead_of_run) w.help = true;
    // A following "--" word is not taken as a value: "--model --steps x" leaves model empty and
    // gives x to steps.
    if (option->takes != Takes::kNothing && i + 1 < words.size() && words[i + 1].rfind("--", 0) != 0) {
      if (option->name == "--model") w.model = words[i + 1];
      if (option->name == "--steps") w.steps = words[i + 1];
      ++i;
    }
  }
  return w;
}

}  // namespace strandor::fuzz
