// Writing a model file: a buffered sink for its bytes, and the file written
// through a temporary file beside it, renamed over it at the end, so that a
// failure leaves the file as it was.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include <unistd.h>

namespace strandor::model::formats {

// Copies the text to p; returns where it ends. (An empty text may have no
// bytes to point at, and memcpy wants a pointer to some.)
inline char* put(char* p, std::string_view text) {
  if (text.empty()) return p;
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// A buffered sink for the model file's bytes.
class Sink {
 public:
  explicit Sink(int fd) : fd_(fd), buffer_(new char[size_]) {}
  void add(std::string_view text) {
    if (text.size() > kSize / 2) {  // a long text goes out as it is
      flush();
      write_all(text.data(), text.size());
      return;
    }
    commit(put(room(text.size()), text));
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
  // Writes what is buffered; the errno of a failed write, or 0.
  int flush() {
    write_all(buffer_.get(), used_);
    used_ = 0;
    return error_;
  }

 private:
  void write_all(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size && error_ == 0) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0 && errno != EINTR) error_ = errno;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
  }
  // 64 KB: each page of the buffer costs the system a fault the first time
  // it is written, and a streamed model file fills every page of its
  // buffer, however large; this size still sends many rows at each write.
  static constexpr std::size_t kSize = 1 << 16;
  int fd_;
  int error_ = 0;
  std::size_t size_ = kSize;
  std::unique_ptr<char[]> buffer_;  // left untouched where the file is shorter
  std::size_t used_ = 0;
};

// Writes the file's bytes through `write` into the file: a regular file
// (or a new one) through a temporary file renamed over it; anything else
// (a device, a pipe) directly. Throws ModelFileError (an output failure).
void write_file(const std::filesystem::path& file, const std::function<void(Sink&)>& write);

}  // namespace strandor::model::formats
