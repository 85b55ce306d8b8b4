// The files of a run judged by what they are, not by how they are named: a
// path is followed through its links (chains of them, relative ones from the
// link's own directory, a dangling one to the path it names) to the file it
// reaches, and two paths are the same file when they reach one device and
// inode, or, where no file exists yet, one resolved path.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "textio/error.hpp"

namespace strandor::files {

// A file of a run as the user named it and as the program opens it.
struct RunFile {
  std::string role;  // what it is to the run: "model file", "template file"
  std::string name;  // as the user gave it, for messages
  std::filesystem::path path = name;  // where the program opens it (the name in the run's directory)
};

// What a path reaches.
struct FileIdentity {
  // Absolute, with every link followed, the last one included: for a
  // dangling link, the path the link names (where a write creates the file).
  std::filesystem::path resolved;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;  // type and permission bits, where it exists
  // The path passes through a link on its way (a directory or the file).
  bool through_link = false;
  // The path reaches one of the process's open descriptors (/dev/stdout,
  // /dev/fd/N, /proc/self/fd/N): N, and the identity is the descriptor's
  // file; else -1.
  int descriptor = -1;
  // The errno of a path that cannot be followed (a loop of links, a
  // directory in the path that is a file), or 0.
  int error = 0;
};

// Follows `path` (relative to the working directory) to what it reaches.
// Never throws for a path that does not resolve; says why in `error`.
FileIdentity identify(const std::filesystem::path& path);

// The same file: one device and inode where both exist, else one resolved
// path (two names of a file not written yet, a dangling link to where
// another file goes).
bool same_file(const FileIdentity& a, const FileIdentity& b);

// A run refused because one of its outputs is another of its files.
class FileCollision : public Error {
 public:
  FileCollision(const std::string& message, RunFile output, RunFile other)
      : Error(message), output(std::move(output)), other(std::move(other)) {}
  RunFile output;  // the output that collides
  RunFile other;   // the input or the earlier output it collides with
};

// Throws FileCollision when `output` is one of `inputs` (the files the run
// reads) or one of `others` (the run's other outputs), in that order. An
// output written in place (one that exists and is not a regular file: a
// character device, a pipe; one of the process's descriptors) replaces
// nothing: it collides with nothing, and two such outputs may be one.
// The message names both: "model file m.cif is the template file
// DataSet.dat of this run (the same file through a link)".
void check_output(const RunFile& output, const std::vector<RunFile>& inputs, const std::vector<RunFile>& others);

// Every output against every input and against every output before it.
void check_run_files(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs);

}  // namespace strandor::files
