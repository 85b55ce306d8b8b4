#include "files/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <random>

namespace strandor::files {

namespace fs = std::filesystem;

int FileSink::flush() {
  write_all(buffer_.get(), used_);
  used_ = 0;
  return error_;
}

void FileSink::write_all(const char* data, std::size_t size) {
  if (size == 0 || error_ != 0) return;
  if (text_) {
    text_->append(data, size);
    return;
  }
  if (stream_) {
    errno = 0;
    stream_->write(data, static_cast<std::streamsize>(size));
    if (!*stream_) error_ = errno != 0 ? errno : EIO;
    return;
  }
  std::size_t done = 0;
  while (done < size && error_ == 0) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0 && errno != EINTR) error_ = errno;
    if (n == 0) error_ = EIO;  // a write that takes nothing would take nothing again
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

namespace {

// The longest part of the target's name kept in the new file's name: with
// the dot before and the suffix after, well within a name's 255 bytes.
constexpr std::size_t kNameKept = 200;

// A new file beside `target`, of a name no other write takes: the target's
// name, hidden, with a random suffix, made with O_EXCL (an existing name is
// never opened) and mode 0666 less the umask, as any new file. The
// descriptor, or -1 with errno set.
int make_new_file(const fs::path& target, fs::path& made) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string stem = target.filename().string();
  if (stem.size() > kNameKept) stem.resize(kNameKept);
  std::random_device random;  // drawn afresh each time: a forked run does not repeat its parent's names
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "." + stem + ".strandor-";
    for (int k = 0; k < 8; ++k) name += kLetters[random() % (sizeof kLetters - 1)];
    made = target.parent_path() / name;
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

// A constructor that throws runs no destructor: what open() made goes here.
OutputFile::OutputFile(const RunFile& file) : file_(file) {
  try {
    open(nullptr);
  } catch (...) {
    discard();
    throw;
  }
}

OutputFile::OutputFile(const RunFile& file, std::ostream& standard_output) : file_(file) {
  try {
    open(&standard_output);
  } catch (...) {
    discard();
    throw;
  }
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
}

void OutputFile::fail(const std::string& what, int error) const {
  throw OutputFileError("cannot write " + shown_ + ": " + what + (what.empty() ? "" : ": ") + std::strerror(error),
                        error);
}

void OutputFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void OutputFile::open(std::ostream* standard_output) {
  shown_ = file_.role + " " + file_.name;
  if (standard_output && file_.name == "-") {
    way_ = OutputWay::kStandardOutput;
    shown_ = file_.role + " to standard output";
    stream_ = standard_output;
    sink_.emplace(*standard_output);
    return;
  }
  const FileIdentity id = identify(file_.path);
  target_ = id.resolved;
  if (id.through_link && id.descriptor < 0 && id.error == 0) shown_ += " (through a link to " + target_.string() + ")";
  if (id.error != 0) fail("", id.error);
  if (id.descriptor >= 0) {
    // Written through a descriptor of its own, which shares the offset.
    way_ = OutputWay::kInPlace;
    fd_ = ::fcntl(id.descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) fail("", errno);
    sink_.emplace(fd_);
    return;
  }
  if (id.exists) {
    auto refuse = [&](const char* what) {
      throw OutputFileError("cannot write " + shown_ + ": " + what, EINVAL);
    };
    if (S_ISDIR(id.mode)) fail("", EISDIR);
    if (S_ISSOCK(id.mode)) refuse("it is a socket");
    if (S_ISBLK(id.mode)) refuse("it is a block device");
    if (!S_ISREG(id.mode)) {
      way_ = OutputWay::kInPlace;
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) fail("", errno);
      sink_.emplace(fd_);
      return;
    }
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) fail("", errno);
  }
  struct stat replaced;
  if (id.exists && ::stat(target_.c_str(), &replaced) != 0) fail("", errno);
  fd_ = make_new_file(target_, temporary_);
  if (fd_ < 0) {
    // Said where the directory is what refuses: the file itself may be
    // writable.
    const int e = errno;
    temporary_.clear();
    fail(e == EACCES || e == EPERM ? "cannot create a file beside it" : "", e);
  }
  if (id.exists) {
    // The owner first: a change of owner clears the set-user-ID bits that
    // the mode then puts back.
    if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()) {
      if (::fchown(fd_, replaced.st_uid, replaced.st_gid) != 0) {
        // Not this process's to give: the file is then the writer's.
      }
    }
    if (::fchmod(fd_, replaced.st_mode & 07777) != 0) fail("", errno);
  }
  sink_.emplace(fd_);
}

void OutputFile::commit() {
  int e = sink_->flush();
  if (way_ == OutputWay::kStandardOutput) {
    committed_ = true;
    errno = 0;
    if (e == 0 && !stream_->flush()) e = errno != 0 ? errno : EIO;
    if (e != 0) fail("", e);
    return;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) {
    discard();
    fail("", e);
  }
  if (way_ == OutputWay::kReplace && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    e = errno;
    discard();
    fail("cannot put the new file in its place", e);
  }
  temporary_.clear();
  committed_ = true;
}

void write_whole(const RunFile& file, std::string_view text) {
  OutputFile out(file);
  out.sink().add(text);
  out.commit();
}

void write_whole(const RunFile& file, std::string_view text, std::ostream& standard_output) {
  OutputFile out(file, standard_output);
  out.sink().add(text);
  out.commit();
}

void write_streamed(const RunFile& file, const std::function<void(FileSink&)>& fill) {
  OutputFile out(file);
  fill(out.sink());
  out.commit();
}

}  // namespace strandor::files
