// Writing an output file whole or not at all.
//
// The path is followed through its links (see file_identity.hpp) to the file
// it reaches, the target, and written one of three ways:
//   - a regular file, or none yet (a dangling link: the file is made at the
//     path the link names): the bytes go to a new file of a name unique to
//     the write, beside the target, which is renamed over the target at the
//     end; a link stays the link it was. A replaced file keeps its
//     permission bits (and its owner and group where the process may give
//     them); a new one gets 0666 less the umask. Every failure removes the
//     new file and leaves the target byte for byte as it was.
//   - a character device or a pipe (/dev/null, a FIFO), or one of the
//     process's descriptors (/dev/stdout, /dev/fd/N): written directly, in
//     place, never renamed over. A descriptor is written where it stands
//     (after what went there before).
//   - "-", where the caller gives a stream for it: standard output.
// A directory, a socket and a block device are refused, as is a regular
// file the process may not write (the directory may allow a rename over it;
// the file's own bits say no).
//
// Nothing is synced to the disk: the rename makes the file whole against a
// run that fails (an error, a full disk, a kill), not against the machine
// losing power before the system has written the new file out.
#pragma once

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_identity.hpp"
#include "textio/error.hpp"

namespace strandor::files {

// Why an output file was not written; the file is as it was. The message
// names the file and the system's reason: "cannot write model file m.cif:
// No space left on device".
class OutputFileError : public Error {
 public:
  OutputFileError(const std::string& message, int error_number) : Error(message), error_number(error_number) {}
  int error_number;  // the errno behind it
};

// A buffered sink for a file's bytes, or for the same bytes onto the end of
// a text in memory (a caller wanting the file's text without the file). A
// failed write is kept (the first errno) and every later byte is dropped;
// flush() and commit say so.
// add, room and commit are inline: a writer of rows calls them per row.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd), buffer_(new char[size_]) {}
  explicit FileSink(std::ostream& stream) : stream_(&stream), buffer_(new char[size_]) {}
  explicit FileSink(std::string& text) : text_(&text), buffer_(new char[size_]) {}

  void add(std::string_view text) {
    if (text.size() > kSize / 2) {  // a long text goes out as it is
      flush();
      write_all(text.data(), text.size());
      return;
    }
    char* p = room(text.size());
    if (!text.empty()) std::memcpy(p, text.data(), text.size());  // an empty text may point nowhere
    commit(p + text.size());
  }
  void add(char c) {
    char* p = room(1);
    *p = c;
    commit(p + 1);
  }
  // Room for n bytes after what is buffered (the buffer grows for a piece
  // longer than it): the caller writes into it and commits where its
  // writing ended.
  char* room(std::size_t n) {
    if (used_ + n > size_) flush();
    if (n > size_) {
      size_ = n;
      buffer_.reset(new char[size_]);
    }
    return buffer_.get() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  // Writes what is buffered; the errno of the first failed write, or 0.
  int flush();
  int error() const { return error_; }

 private:
  void write_all(const char* data, std::size_t size);
  // 64 KB: each page of the buffer costs the system a fault the first time
  // it is written (a model file streamed through a 1 MB buffer filled every
  // page of it).
  static constexpr std::size_t kSize = 1 << 16;
  int fd_ = -1;
  std::ostream* stream_ = nullptr;
  std::string* text_ = nullptr;
  int error_ = 0;
  std::size_t size_ = kSize;
  std::unique_ptr<char[]> buffer_;  // left untouched where the file is shorter
  std::size_t used_ = 0;
};

enum class OutputWay {
  kReplace,         // a new file beside the target, renamed over it
  kInPlace,         // the target itself (a device, a pipe, a descriptor)
  kStandardOutput,  // "-": the caller's stream
};

// One output file being written: opened (the new file made, or the device
// opened) when constructed, in place when committed. Gone without commit
// (an exception on the way), it leaves the target as it was.
class OutputFile {
 public:
  // Throws OutputFileError: the path cannot be followed, names a directory,
  // a socket or a block device, or cannot be opened or written beside.
  explicit OutputFile(const RunFile& file);
  // The same, except that the name "-" is standard output, `standard_output`.
  OutputFile(const RunFile& file, std::ostream& standard_output);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  FileSink& sink() { return *sink_; }
  // Writes what is buffered and puts the file in place. Throws
  // OutputFileError (the target then as it was). Once only.
  void commit();

  OutputWay way() const { return way_; }
  // The file written: the path with its links followed.
  const std::filesystem::path& target() const { return target_; }

 private:
  void open(std::ostream* standard_output);
  [[noreturn]] void fail(const std::string& what, int error) const;
  void discard() noexcept;

  RunFile file_;
  OutputWay way_ = OutputWay::kReplace;
  std::filesystem::path target_;
  std::filesystem::path temporary_;  // the new file, until renamed
  std::string shown_;                // the file's role and name, and the link's target
  int fd_ = -1;
  std::ostream* stream_ = nullptr;  // standard output's
  std::optional<FileSink> sink_;
  bool committed_ = false;
};

// The whole text into `file`, as OutputFile writes it.
void write_whole(const RunFile& file, std::string_view text);
// The same, "-" being `standard_output`.
void write_whole(const RunFile& file, std::string_view text, std::ostream& standard_output);
// The bytes `fill` gives its sink into `file`; what `fill` throws goes on,
// the target left as it was.
void write_streamed(const RunFile& file, const std::function<void(FileSink&)>& fill);

}  // namespace strandor::files
