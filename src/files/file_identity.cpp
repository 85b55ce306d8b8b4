#include "files/file_identity.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

namespace strandor::files {

namespace fs = std::filesystem;

namespace {

// The system's own limit on the links one path may pass (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

// The directory with every link in it followed, or the errno of why not.
fs::path real_directory(const fs::path& dir, int& error) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(dir.c_str(), nullptr), &std::free);
  if (!real) {
    error = errno;
    return {};
  }
  error = 0;
  return fs::path(real.get());
}

fs::path lexical_absolute(const fs::path& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  return (ec ? path : p).lexically_normal();
}

// The descriptor a link in `dir` stands for, where `dir` is the process's
// own table of descriptors (/proc/PID/fd, or a thread's /proc/PID/task/TID/fd):
// its links name what the descriptor is open on ("pipe:[1234]", a file
// since removed), not a path to follow. Else -1.
int own_descriptor(const fs::path& dir, const fs::path& name) {
  const std::string pid = std::to_string(::getpid());
  const fs::path own = fs::path("/proc") / pid;
  const bool table = dir == own / "fd" ||
                     (dir.filename() == "fd" && dir.parent_path().parent_path() == own / "task");
  if (!table) return -1;
  const std::string n = name.string();
  if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(n);
}

void take_stat(FileIdentity& id, const struct stat& st) {
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.mode = st.st_mode;
}

}  // namespace

FileIdentity identify(const fs::path& path) {
  FileIdentity id;
  if (path.empty()) {
    id.error = ENOENT;
    return id;
  }
  const fs::path lexical = lexical_absolute(path);
  // Resolved as the system resolves it: a ".." after a link is the link's
  // target's parent, so the path is not made lexically normal first.
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  int followed = 0;  // links
  for (;;) {
    const fs::path name = p.filename();
    if (name.empty() || name == "." || name == "..") {  // a directory's path
      int error = 0;
      id.resolved = real_directory(p, error);
      struct stat st;
      if (error == 0 && ::stat(id.resolved.c_str(), &st) == 0) {
        take_stat(id, st);
      } else if (error == ENOENT) {
        std::error_code ec;
        id.resolved = fs::weakly_canonical(p, ec);
        if (ec) id.resolved = p;
      } else {
        id.error = error != 0 ? error : errno;
        id.resolved = p;
      }
      break;
    }
    int error = 0;
    const fs::path dir = real_directory(p.parent_path(), error);
    if (error == ENOENT) {  // a file in a directory that does not exist
      std::error_code ec;
      id.resolved = fs::weakly_canonical(p, ec);
      if (ec) id.resolved = p;
      break;
    }
    if (error != 0) {
      id.error = error;
      id.resolved = p;
      break;
    }
    const fs::path q = dir / name;
    struct stat st;
    if (::lstat(q.c_str(), &st) != 0) {
      if (errno != ENOENT) id.error = errno;
      id.resolved = q;
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      take_stat(id, st);
      id.resolved = q;
      break;
    }
    if (const int fd = own_descriptor(dir, name); fd >= 0) {
      id.resolved = q;
      id.descriptor = fd;
      if (::fstat(fd, &st) == 0) take_stat(id, st);
      else id.error = errno;
      break;
    }
    if (++followed > kMaxLinks) {
      id.error = ELOOP;
      id.resolved = q;
      break;
    }
    const fs::path target = fs::read_symlink(q, ec);
    if (ec) {
      id.error = ec.value();
      id.resolved = q;
      break;
    }
    // A relative link is read from the link's own directory.
    p = target.is_absolute() ? target : dir / target;
  }
  id.through_link = followed > 0 || id.resolved != lexical;
  return id;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return !a.exists && !b.exists && a.resolved == b.resolved;
}

namespace {

bool written_in_place(const FileIdentity& id) { return id.descriptor >= 0 || (id.exists && !S_ISREG(id.mode)); }

// How two names reach one file, for the message: nothing when they are one
// name (as written, and both through links or neither).
std::string how(const RunFile& a, const FileIdentity& ia, const RunFile& b, const FileIdentity& ib) {
  if (lexical_absolute(a.path) == lexical_absolute(b.path) && ia.through_link == ib.through_link) return "";
  if (ia.through_link || ib.through_link)
    return ia.exists ? " (the same file through a link)" : " (the same path through a link)";
  return " (the same file by another name)";  // a hard link
}

FileCollision collision(const RunFile& output, const FileIdentity& io, const RunFile& other, const FileIdentity& ib) {
  return FileCollision(output.role + " " + output.name + " is the " + other.role + " " + other.name + " of this run" +
                           how(output, io, other, ib),
                       output, other);
}

}  // namespace

void check_output(const RunFile& output, const std::vector<RunFile>& inputs, const std::vector<RunFile>& others) {
  const FileIdentity o = identify(output.path);
  if (written_in_place(o)) return;
  for (const RunFile& input : inputs) {
    const FileIdentity i = identify(input.path);
    if (same_file(o, i)) throw collision(output, o, input, i);
  }
  for (const RunFile& other : others) {
    const FileIdentity i = identify(other.path);
    if (!written_in_place(i) && same_file(o, i)) throw collision(output, o, other, i);
  }
}

void check_run_files(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs) {
  for (std::size_t k = 0; k < outputs.size(); ++k)
    check_output(outputs[k], inputs, std::vector<RunFile>(outputs.begin(), outputs.begin() + static_cast<std::ptrdiff_t>(k)));
}

}  // namespace strandor::files
