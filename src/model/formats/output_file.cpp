#include "model/formats/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <system_error>

#include "model/model_file.hpp"

namespace strandor::model::formats {

namespace {

// A new file in `dir` named ".NAME.XXXXXX" (six random letters), made with
// O_EXCL (an existing name is never opened) and mode 0666 less the umask,
// which the system applies: the umask is not read, so that writes on other
// threads never see it changed. The descriptor, or -1 with errno set.
int make_new_file(const std::filesystem::path& dir, const std::string& name, std::string& made) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;  // drawn afresh each time: a forked process does not repeat its parent's names
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string file = "." + name + ".";
    for (int k = 0; k < 6; ++k) file += kLetters[random() % (sizeof kLetters - 1)];
    made = (dir / file).string();
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void write_file(const std::filesystem::path& file, const std::function<void(Sink&)>& write) {
  const std::string shown = file.string();
  auto failure = [&](int error) {
    return ModelFileError{"cannot write model file " + shown + ": " + std::strerror(error), true};
  };
  struct stat info;
  const bool exists = ::stat(file.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw failure(errno);
    Sink out(fd);
    write(out);
    const int e = out.flush();
    ::close(fd);
    if (e) throw failure(e);
    return;
  }
  std::filesystem::path target = file;
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) {
    target = std::filesystem::canonical(file, ec);
    if (ec) throw failure(ec.value());
  }
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string tmp;
  const int fd = make_new_file(dir, target.filename().string(), tmp);
  if (fd < 0) throw failure(errno);
  if (exists) ::fchmod(fd, info.st_mode & 07777);
  int e = 0;
  {
    Sink out(fd);
    write(out);
    e = out.flush();
  }
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(tmp.c_str());
    throw failure(e);
  }
}

}  // namespace strandor::model::formats
