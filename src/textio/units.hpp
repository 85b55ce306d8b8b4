// Units: the small numbers by which the program names its open text files.
//
// A unit read without an open is opened as the existing file "fort.N"; a unit
// written without an open writes the file "fort.N". A file opened for writing
// is written from its start, and when it is closed it holds exactly what was
// written to it; one that was opened but never written keeps what it held.
//
// The files may instead be held in memory (MemoryFiles): the same reads and
// writes, the same stops, and nothing read from or written to the disk.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <initializer_list>

#include "textio/fixed_column.hpp"
#include "textio/memory_files.hpp"
#include "textio/stop.hpp"

namespace strandor {

// The fatal input conditions and the output failure, with their texts.
Stop end_of_file_stop(int unit, const std::string& file);
Stop conversion_stop(int unit, const std::string& file);
Stop file_not_found_stop(int unit, const std::string& file);
Stop output_failure_stop(int unit, const std::string& file);

// The longest record a read accepts. No layout of the program looks past column
// 106, but a file without line feeds (a device, a binary file) would
// otherwise be held whole; a longer record ends the run with a read
// diagnostic instead.
inline constexpr std::size_t kMaxRecordLength = std::size_t{1} << 20;
Stop record_too_long_stop(int unit, const std::string& file);

class Units {
 public:
  // Relative file names are taken in `directory` (empty: the current one).
  // With `memory` (which outlives the units) every file is held there
  // instead, and `directory` is not used.
  explicit Units(std::filesystem::path directory = {}, MemoryFiles* memory = nullptr);
  ~Units();
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  // Opens an existing file for reading; false when it cannot be opened.
  bool open_existing(int unit, const std::string& name);
  // Opens a file for reading, creating it empty when it is absent.
  void open_or_create_for_reading(int unit, const std::string& name);
  // Opens a file for writing from its start, creating it when it is absent.
  void open_or_create_for_writing(int unit, const std::string& name);

  // The next record, without its line feed (and without one carriage return
  // directly before it); nullopt at end of file.
  std::optional<std::string> read_record(int unit);
  // The next record; end of file is fatal.
  std::string read_record_or_stop(int unit);
  // Up to `n` of the bytes that the next reads will return, without taking
  // them: fewer only when the file ends first. The bytes are read from the
  // file as the record reads would read them, and those reads then start
  // from them.
  std::string_view peek(int unit, std::size_t n);
  // One fixed-column record; end of file and bad numbers are fatal.
  void read_fixed(int unit, std::span<const fixed::Descriptor> layout,
                  std::initializer_list<fixed::InTarget> targets);
  // Free-form integers; end of file and bad values are fatal.
  void read_integers(int unit, std::span<int> items);

  // Writes records (each ending with its line feed).
  void write(int unit, std::string_view records);
  // Sends what has been written so far to the file.
  void flush(int unit);
  void close(int unit);
  // Closes every unit, writing out its data. Throws the output failure of
  // the first unit that cannot be written.
  void close_all();
  // Closes every unit without reporting failures (after another stop).
  void close_all_quietly() noexcept;

  bool is_open(int unit) const;
  // The name the unit's file was opened under (as the messages show it).
  std::string file_name(int unit) const;

 private:
  struct File;
  File& input(int unit);
  File& output(int unit);
  std::string path_of(const std::string& name) const;
  void drain(int unit, File& f);
  // Reads the next chunk of the file onto the end of its window; at the end
  // of the file (or a failed read), marks it so.
  void read_chunk(File& f);

  std::filesystem::path directory_;
  MemoryFiles* memory_ = nullptr;
  std::map<int, File*> files_;
  // The read buffer of the last input file closed, for the next one opened:
  // a file read at every pair then costs no allocation.
  std::string spare_buffer_;
  // Where each read lands before it joins a file's window.
  std::unique_ptr<char[]> chunk_;
};

// "fort.N", the file of a unit used without an open.
std::string default_file_name(int unit);

// A name held in a fixed-length text value, without its trailing blanks.
std::string trim_trailing_blanks(std::string_view text);

}  // namespace strandor
