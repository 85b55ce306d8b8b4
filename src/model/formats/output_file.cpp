#include "model/formats/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <system_error>

#include "model/model_file.hpp"

namespace strandor::model::formats {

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
  std::string tmp = (dir / std::string(".").append(target.filename().string()).append(".XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw failure(errno);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, exists ? (info.st_mode & 07777) : (0666 & ~mask));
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
