/*
 * Keeps a program's open text files under small unit numbers, either as file descriptors on disk
 * or as strings in a caller's map. Reads pull chunks into a per-file window, and records are cut
 * from it at line feeds; the fixed-column and free-form readers build on those records. Writes
 * gather in a buffer that is sent on when it grows large, at a flush or at a close. A written file
 * is cut to the bytes sent only at flush or close, after the buffer is emptied. Failures leave as
 * Stop values carrying the unit, the file name and an exit status.
 */
#include "textio/units.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "textio/free_form.hpp"

namespace strandor {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;
constexpr std::size_t kWriteChunk = 1 << 16;

// Unit 3 on fort.3 with "file not found" gives "file not found, unit 3, file fort.3" and a line
// feed.
std::string diagnostic(const char* condition, int unit, const std::string& file) {
  return std::string(condition) + ", unit " + std::to_string(unit) + ", file " + file + "\n";
}

}  // namespace

Stop end_of_file_stop(int unit, const std::string& file) {
  return Stop("", diagnostic("end-of-file during read", unit, file), kExitEndOfFile);
}
Stop conversion_stop(int unit, const std::string& file) {
  return Stop("", diagnostic("input conversion error", unit, file), kExitConversion);
}
Stop record_too_long_stop(int unit, const std::string& file) {
  // With the limit at 1 << 20 the text says 1048576 characters.
  const std::string condition =
      "record longer than " + std::to_string(kMaxRecordLength) + " characters";
  return Stop("", diagnostic(condition.c_str(), unit, file), kExitConversion);
}
Stop file_not_found_stop(int unit, const std::string& file) {
  return Stop("", diagnostic("file not found", unit, file), kExitFileNotFound);
}
Stop output_failure_stop(int unit, const std::string& file) {
  return Stop("", diagnostic("cannot open or write file", unit, file), kExitOutputFailure);
}

std::string default_file_name(int unit) { return "fort." + std::to_string(unit); }

std::string trim_trailing_blanks(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

// One open file, owned through the raw pointer in files_ and deleted by close(). Either fd or
// memory is set, and that choice selects the branch in the reading and writing code.
struct Units::File {
  std::string name;
  int fd = -1;
  bool writing = false;
  // Reading: a window of the file's bytes.
  std::string in;
  std::size_t in_pos = 0;
  // Set by a read that yields nothing, not by a short one.
  bool at_end = false;
  // Writing: bytes not yet sent, bytes sent, whether anything was written.
  std::string out;
  // Also the offset in a held file where the next drain writes, and the length the file is cut to.
  off_t sent = 0;
  // Stays false for a file opened but never written, which keeps its old contents from being cut.
  bool written = false;
  bool failed = false;
  // A regular file is cut to what was written; a device or pipe is not.
  bool regular = false;
  // A file held in memory: its bytes, and how many of them reads have taken.
  std::string* memory = nullptr;
  std::size_t memory_read = 0;
};

Units::Units(std::filesystem::path directory, MemoryFiles* memory)
    : directory_(std::move(directory)), memory_(memory) {}

Units::~Units() { close_all_quietly(); }

std::string Units::path_of(const std::string& name) const {
  if (directory_.empty() || (!name.empty() && name[0] == '/')) return name;
  return (directory_ / name).string();
}

bool Units::is_open(int unit) const { return files_.count(unit) != 0; }

std::string Units::file_name(int unit) const {
  auto it = files_.find(unit);
  return it == files_.end() ? default_file_name(unit) : it->second->name;
}

// A unit already in use is closed first, so it stays closed when the new open returns false.
bool Units::open_existing(int unit, const std::string& name) {
  if (is_open(unit)) close(unit);
  if (memory_) {
    const auto held = memory_->find(name);
    if (held == memory_->end()) return false;
    auto* f = new File;
    f->name = name;
    // A map's elements do not move when others are inserted, so this pointer survives later opens.
    f->memory = &held->second;
    f->in = std::move(spare_buffer_);
    // The spare buffer still holds the previous file's bytes; only its capacity is wanted.
    f->in.clear();
    files_[unit] = f;
    return true;
  }
  const int fd = ::open(path_of(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A directory can be opened read-only, but reading it fails, which read_chunk would take for an
  // empty file.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  auto* f = new File;
  f->name = name;
  f->fd = fd;
  f->in = std::move(spare_buffer_);
  f->in.clear();
  files_[unit] = f;
  return true;
}

void Units::open_or_create_for_reading(int unit, const std::string& name) {
  if (open_existing(unit, name)) return;
  if (memory_) {
    memory_->emplace(name, std::string());
    open_existing(unit, name);
    return;
  }
  // Without O_TRUNC, a file that exists but could not be opened for reading keeps its contents.
  const int fd = ::open(path_of(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw output_failure_stop(unit, name);
  ::close(fd);
  if (!open_existing(unit, name)) throw output_failure_stop(unit, name);
}

void Units::open_or_create_for_writing(int unit, const std::string& name) {
  if (is_open(unit)) close(unit);
  if (memory_) {
    std::string* held = &(*memory_)[name];
    for (const auto& [other, file] : files_)
      if (file->memory == held) throw output_failure_stop(unit, name);
    auto* f = new File;
    f->name = name;
    f->memory = held;
    f->writing = true;
    f->regular = true;
    files_[unit] = f;
    return;
  }
  // No O_TRUNC here: old contents stay until data is sent, so a run that stops before writing
  // leaves them whole.
  const int fd = ::open(path_of(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw output_failure_stop(unit, name);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    throw output_failure_stop(unit, name);
  }
  // A file is on one unit at a time: writing a file that another unit holds
  // (the report, the parameter file) would corrupt both.
  for (const auto& [other, file] : files_) {
    struct stat os {};
    // Device and inode identify the file, so a second name or a link to it is caught too. Devices
    // such as /dev/null may be on several units.
    if (::fstat(file->fd, &os) == 0 && os.st_dev == st.st_dev && os.st_ino == st.st_ino && S_ISREG(st.st_mode)) {
      ::close(fd);
      throw output_failure_stop(unit, name);
    }
  }
  auto* f = new File;
  f->name = name;
  f->fd = fd;
  f->writing = true;
  f->regular = S_ISREG(st.st_mode);
  files_[unit] = f;
}

Units::File& Units::input(int unit) {
  auto it = files_.find(unit);
  if (it == files_.end()) {
    const std::string name = default_file_name(unit);
    if (!open_existing(unit, name)) throw file_not_found_stop(unit, name);
    it = files_.find(unit);
  }
  return *it->second;
}

Units::File& Units::output(int unit) {
  auto it = files_.find(unit);
  if (it == files_.end()) {
    open_or_create_for_writing(unit, default_file_name(unit));
    it = files_.find(unit);
  }
  return *it->second;
}

// The end is noticed only by an extra empty read: 70000 held bytes arrive as 65536, then 4464,
// then 0, which sets at_end.
void Units::read_chunk(File& f) {
  if (f.memory) {
    const std::size_t n = std::min(kReadChunk, f.memory->size() - f.memory_read);
    f.in.append(*f.memory, f.memory_read, n);
    f.memory_read += n;
    f.at_end = n == 0;
    return;
  }
  if (!chunk_) chunk_ = std::make_unique<char[]>(kReadChunk);
  ssize_t got;
  do {
    got = ::read(f.fd, chunk_.get(), kReadChunk);
  } while (got < 0 && errno == EINTR);
  if (got <= 0)
    f.at_end = true;
  else
    f.in.append(chunk_.get(), static_cast<std::size_t>(got));
}

// Carries an unfinished record across chunks, so the search covers only new bytes. "A\r\n\nB"
// gives "A", an empty record, "B", then nullopt.
std::optional<std::string> Units::read_record(int unit) {
  File& f = input(unit);
  std::string record;
  while (true) {
    const std::size_t nl = f.in.find('\n', f.in_pos);
    if (nl != std::string::npos) {
      record.append(f.in, f.in_pos, nl - f.in_pos);
      f.in_pos = nl + 1;
      // Tested on the assembled record, because the carriage return may have come in an earlier
      // chunk than its line feed.
      if (!record.empty() && record.back() == '\r') record.pop_back();
      if (record.size() > kMaxRecordLength) throw record_too_long_stop(unit, f.name);
      return record;
    }
    record.append(f.in, f.in_pos, std::string::npos);
    f.in.clear();
    f.in_pos = 0;
    // Checked before another chunk is read, so input without line feeds cannot grow without bound.
    if (record.size() > kMaxRecordLength) throw record_too_long_stop(unit, f.name);
    if (f.at_end) break;
    read_chunk(f);
  }
  // A last record without its line feed is still a record.
  if (record.empty()) return std::nullopt;
  return record;
}

// The view points into the window, so it is good only until the next read, peek or close of this
// unit.
std::string_view Units::peek(int unit, std::size_t n) {
  File& f = input(unit);
  if (f.in_pos > 0) {
    // Dropping the bytes already taken makes the window's size count unread bytes only.
    f.in.erase(0, f.in_pos);
    f.in_pos = 0;
  }
  while (f.in.size() < n && !f.at_end) read_chunk(f);
  return std::string_view(f.in).substr(0, n);
}

std::string Units::read_record_or_stop(int unit) {
  std::optional<std::string> r = read_record(unit);
  if (!r) throw end_of_file_stop(unit, file_name(unit));
  return std::move(*r);
}

void Units::read_fixed(int unit, std::span<const fixed::Descriptor> layout,
                       std::initializer_list<fixed::InTarget> targets) {
  const std::string record = read_record_or_stop(unit);
  try {
    fixed::read_record(layout, record, targets);
  } catch (const fixed::ConversionError&) {
    throw conversion_stop(unit, file_name(unit));
  }
}

void Units::read_integers(int unit, std::span<int> items) {
  input(unit);  // a unit never opened opens its default file first
  try {
    // Takes as many records as the items need. A record-too-long stop passes through both handlers
    // unchanged.
    free_form::read_integers([&] { return read_record(unit); }, items);
  } catch (const free_form::EndOfFile&) {
    throw end_of_file_stop(unit, file_name(unit));
  } catch (const free_form::BadInteger&) {
    throw conversion_stop(unit, file_name(unit));
  }
}

void Units::drain(int unit, File& f) {
  if (f.memory) {
    // Overwrites in place and extends past the end: "XY" sent at 0 over "abcdef" leaves "XYcdef",
    // and the later resize to 2 leaves "XY".
    f.memory->replace(static_cast<std::size_t>(f.sent), f.out.size(), f.out);
    f.sent += static_cast<off_t>(f.out.size());
    f.out.clear();
    return;
  }
  std::size_t done = 0;
  while (done < f.out.size()) {
    // One call may accept only part of the buffer, so the loop resumes at done.
    const ssize_t n = ::write(f.fd, f.out.data() + done, f.out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Tells close() not to send or cut this file again.
      f.failed = true;
      f.out.clear();
      throw output_failure_stop(unit, f.name);
    }
    done += static_cast<std::size_t>(n);
    f.sent += n;
  }
  f.out.clear();
}

void Units::write(int unit, std::string_view records) {
  File& f = output(unit);
  if (!f.writing) throw output_failure_stop(unit, f.name);
  // Set even for empty records, so writing an empty text still empties the file at close.
  f.written = true;
  f.out += records;
  if (f.out.size() >= kWriteChunk) drain(unit, f);
}

void Units::flush(int unit) {
  auto it = files_.find(unit);
  if (it == files_.end() || !it->second->writing) return;
  File& f = *it->second;
  drain(unit, f);
  if (f.written && f.memory) f.memory->resize(static_cast<std::size_t>(f.sent));
  // Must follow the drain, since sent has to count every byte. Pipes and devices cannot be cut,
  // hence the test of regular.
  if (f.written && f.regular && !f.memory && ::ftruncate(f.fd, f.sent) != 0) throw output_failure_stop(unit, f.name);
}

void Units::close(int unit) {
  auto it = files_.find(unit);
  if (it == files_.end()) return;
  File* f = it->second;
  // Removed before anything can throw, so the loops that close every unit always advance.
  files_.erase(it);
  if (!f->writing) spare_buffer_ = std::move(f->in);
  // Releases the descriptor and the File on every way out, including a throw from drain().
  struct Closer {
    File* f;
    ~Closer() {
      if (f->fd >= 0) ::close(f->fd);
      delete f;
    }
  } closer{f};
  if (f->writing && !f->failed) {
    drain(unit, *f);
    // What the file held beyond the records written is gone.
    if (f->written && f->memory) f->memory->resize(static_cast<std::size_t>(f->sent));
    if (f->written && f->regular && !f->memory && ::ftruncate(f->fd, f->sent) != 0)
      throw output_failure_stop(unit, f->name);
    if (f->memory) return;
    const int fd = f->fd;
    // Cleared first so that Closer does not close the descriptor twice; closing here lets its
    // error be reported.
    f->fd = -1;
    if (::close(fd) != 0) throw output_failure_stop(unit, f->name);
  }
}

// Goes from the lowest unit up; a throw leaves the higher units open for a later close.
void Units::close_all() {
  while (!files_.empty()) close(files_.begin()->first);
}

void Units::close_all_quietly() noexcept {
  while (!files_.empty()) {
    try {
      close(files_.begin()->first);
    } catch (...) {
    }
  }
}

}  // namespace strandor
