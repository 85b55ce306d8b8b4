/*
 * Builds free-form output records and reads lists of integers. Writer gathers items in record_ and
 * moves each full record to out_, which finish() hands over. read_integers pulls records through a
 * callback and splits them into tokens, which parse_value converts.
 */
#include "textio/free_form.hpp"

#include <limits>

#include "textio/fixed_column.hpp"

namespace strandor::free_form {

// Leaves last_was_integer_ alone: text() also checks that the record is not empty, so an old flag
// adds no second blank.
void Writer::end_record() {
  out_ += record_;
  out_ += '\n';
  record_.clear();
}

Writer& Writer::integer(long long value) {
  // record_ never exceeds 80 characters, so the subtraction cannot wrap. Six integers take 72
  // columns; the seventh finds 8 left and starts a new record.
  if (kRecordWidth - record_.size() < kIntegerWidth) end_record();
  record_ += fixed::format_int(value, static_cast<int>(kIntegerWidth));
  last_was_integer_ = true;
  return *this;
}

Writer& Writer::text(std::string_view item) {
  const bool separate = last_was_integer_ && !record_.empty();
  const std::size_t needed = item.size() + (separate ? 1 : 0);
  if (!record_.empty() && needed > kRecordWidth - record_.size()) end_record();
  // The leading blank of a new record, or the blank that separates an item
  // from the integer before it.
  if (record_.empty() || separate) record_.push_back(' ');
  // A new record has 79 columns after its blank, so an item of 100 characters is cut into 79 and
  // 21.
  while (true) {
    const std::size_t free = kRecordWidth - record_.size();
    if (item.size() <= free) {
      record_ += item;
      break;
    }
    record_ += item.substr(0, free);
    item.remove_prefix(free);
    end_record();
    record_.push_back(' ');
  }
  last_was_integer_ = false;
  return *this;
}

std::string Writer::finish() {
  // The record is empty here only if no item was written; the statement then still gives one
  // record, a single blank.
  if (record_.empty()) record_.push_back(' ');
  end_record();
  last_was_integer_ = false;
  return std::move(out_);
}

std::string records_of(std::initializer_list<std::string_view> items) {
  Writer w;
  for (std::string_view item : items) w.text(item);
  return w.finish();
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The result is known to fit an int, so the callers' casts lose nothing.
long long parse_value(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  if (i == token.size()) throw BadInteger("sign without digits");
  long long v = 0;
  for (; i < token.size(); ++i) {
    if (!is_digit(token[i])) throw BadInteger("not an integer");
    v = v * 10 + (token[i] - '0');
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) throw BadInteger("out of range");
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
    throw BadInteger("out of range");
  return v;
}

}  // namespace

void read_integers(const std::function<std::optional<std::string>()>& next_record,
                   std::span<int> items) {
  std::size_t filled = 0;  // items that have been given a value or a null
  // True at the start and after a comma: a further comma then gives a null.
  bool after_comma = true;
  // With no items to fill, no record is taken. after_comma lives outside the loop, so a comma
  // ending one record and a comma starting the next enclose a null value.
  while (filled < items.size()) {
    std::optional<std::string> record = next_record();
    if (!record) throw EndOfFile();
    const std::string& r = *record;
    std::size_t i = 0;
    while (i < r.size() && filled < items.size()) {
      const char c = r[i];
      if (c == ' ') {
        ++i;
      } else if (c == ',') {
        // For items 7, 8, 9 the record "1,,3" gives 1, 8, 3: the first comma only ends the value
        // 1, the second skips an item.
        if (after_comma) ++filled;  // null value: the item keeps its value
        after_comma = true;
        ++i;
      } else if (c == '/') {
        return;
      } else {
        std::size_t j = i;
        while (j < r.size() && r[j] != ' ' && r[j] != ',' && r[j] != '/') ++j;
        const std::string_view token(r.data() + i, j - i);
        // "2*5" stores 5 twice, while "2*" passes over two items and leaves them as they were.
        const std::size_t star = token.find('*');
        if (star == std::string_view::npos) {
          items[filled++] = static_cast<int>(parse_value(token));
        } else {
          const std::string_view count_text = token.substr(0, star);
          const std::string_view value_text = token.substr(star + 1);
          if (count_text.empty()) throw BadInteger("repeat count missing");
          for (char d : count_text)
            if (!is_digit(d)) throw BadInteger("bad repeat count");
          const long long count = parse_value(count_text);
          if (count <= 0) throw BadInteger("zero repeat count");
          if (value_text.empty()) {
            for (long long k = 0; k < count && filled < items.size(); ++k) ++filled;
          } else {
            const int value = static_cast<int>(parse_value(value_text));
            // A count larger than the items left is allowed; the surplus is dropped.
            for (long long k = 0; k < count && filled < items.size(); ++k) items[filled++] = value;
          }
        }
        after_comma = false;
        i = j;
      }
    }
    // The end of a record separates values like a blank.
  }
}

}  // namespace strandor::free_form
