// The output files' safety: which outputs of a run collide with its other
// files, and how an output is written (through links, whole, in place for
// devices and pipes), each case laid out in a fresh temporary directory.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_identity.hpp"
#include "files/output_file.hpp"
#include "support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using strandor::files::check_run_files;
using strandor::files::FileCollision;
using strandor::files::FileSink;
using strandor::files::OutputFile;
using strandor::files::OutputFileError;
using strandor::files::OutputWay;
using strandor::files::RunFile;
using strandor::files::write_streamed;
using strandor::files::write_whole;
using strandor::testing::read_file;
using strandor::testing::TempDir;
using strandor::testing::write_file;

// A directory's entries, each a name and what to make of it: "/" a
// directory, "->X" a link to X ("@" in X: the directory's own absolute
// path), "=X" a hard link to X, "(fifo)", "(socket)"; anything else is the
// content of a regular file.
using Layout = std::vector<std::pair<std::string, std::string>>;

// Each '@' gives way to the root and the search then starts again at the front, so the root's own
// path must hold no '@'. With root /tmp/x, "@/sub/t" becomes "/tmp/x/sub/t".
std::string with_root(std::string text, const fs::path& root) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root.string());
  return text;
}

// Entries are made in the order given, so a directory has to be listed before what lies in it and
// a hard link after the file it names. A failed ASSERT leaves only this function: the calling test
// goes on with the tree as far as it got.
void lay_out(const fs::path& root, const Layout& layout) {
  for (const auto& [name, what] : layout) {
    const fs::path path = root / name;
    if (what == "/") {
      fs::create_directories(path);
    } else if (what.rfind("->", 0) == 0) {
      // The target is stored as text and need not exist, which is how the dangling links and the
      // loops are made. A relative one counts from the directory that holds the link, not from the
      // root.
      fs::create_symlink(with_root(what.substr(2), root), path);
    } else if (what.rfind("=", 0) == 0) {
      // Unlike a symbolic link, a hard link's target is named from the root and must be there
      // already.
      fs::create_hard_link(root / what.substr(1), path);
    } else if (what == "(fifo)") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << name;
    } else if (what == "(socket)") {
      // Binding is what makes the node in the file system. It outlives the descriptor, so the
      // socket can be closed at once and the node still stands for the test.
      const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // sun_path is a short fixed array. The strict comparison keeps one byte for the terminating
      // zero that strcpy writes.
      ASSERT_LT(path.string().size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, path.c_str());
      ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << name;
      ::close(s);
    } else {
      write_file(path, what);
    }
  }
}

// Everything under `root`, by path: a file's content, a link's target, a
// directory, a node's kind. Hidden names are listed too (a new file left
// behind shows).
// A file's content as a snapshot holds it: a long one by its length and hash.
std::string shown(const std::string& content) {
  // The hash is only good for comparing within one run of the program, which is enough: both
  // snapshots of a comparison are taken by the same process. Short contents stay readable in a
  // failure message.
  if (content.size() <= 100) return content;
  return std::to_string(content.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(content));
}

// Holds names, kinds, contents and link targets, but no modes, owners, inode numbers or times.
// Tests that care about those call stat themselves.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  // The iterator does not go down into linked directories by default, so a link such as "alias" to
  // "." is listed once and does not send the walk round in circles.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().lexically_relative(root).string();
    // The status is that of the entry itself. With the status of what it leads to, a link replaced
    // by a regular file would look the same as before, and a dangling link would have no kind.
    const fs::file_status s = e.symlink_status();
    if (fs::is_symlink(s)) tree[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (fs::is_directory(s)) tree[name] = "directory";
    else if (fs::is_regular_file(s)) tree[name] = "file: " + shown(read_file(e.path()));
    else if (fs::is_fifo(s)) tree[name] = "fifo";
    else if (fs::is_socket(s)) tree[name] = "socket";
    else if (fs::is_character_file(s)) tree[name] = "character device";
    else if (fs::is_block_file(s)) tree[name] = "block device";
    else tree[name] = "other";
  }
  return tree;
}

// The name stays as a user would type it, because the messages quote it, while the path is placed
// under the test's root. An absolute name such as /dev/null is used as it is.
RunFile in(const fs::path& root, const std::string& role, const std::string& name) {
  return RunFile{role, name, fs::path(name).is_absolute() ? fs::path(name) : root / name};
}

// A text of many buffers' length.
std::string long_text(std::size_t bytes, char seed = 'a') {
  std::string text;
  for (std::size_t line = 0; text.size() < bytes; ++line)
    text += "ATOM " + std::to_string(line) + " " + std::string(60, static_cast<char>('a' + (seed - 'a' + line) % 26)) +
            "\n";
  return text;
}

// --- Collisions ---------------------------------------------------------

struct CollisionCase {
  const char* what;
  Layout layout;
  // The order of the outputs matters to the expected text: when two outputs collide, the later one
  // is named first, as in "parameter file x is the report file x".
  std::vector<std::pair<std::string, std::string>> inputs, outputs;  // role, name
  std::string refusal;  // empty: the run's files do not collide
};

TEST(RunFiles, AnOutputThatIsAnInputOrAnotherOutputIsRefusedNamingBoth) {
  // Only the inputs exist at the start. An output is there beforehand only if a case adds it,
  // which separates "the same file" from "the same path" in the expected messages.
  const Layout strandor_inputs = {{"p.loc", "parameters\n"}, {"sequence.ply", "sequence\n"}, {"DataSet.dat", "t\n"}};
  // Two outputs have fixed names and the model file alone varies, so a case makes a collision by
  // pointing the model file at an input, at double.hlx or at allatoms.pdb.
  const auto strandor = [](const std::string& model) {
    return std::vector<std::pair<std::string, std::string>>{
        {"coordinate file", "allatoms.pdb"}, {"report file", "double.hlx"}, {"model file", model}};
  };
  const std::vector<std::pair<std::string, std::string>> strandor_in = {
      {"parameter file", "p.loc"}, {"sequence file", "sequence.ply"}, {"template file", "DataSet.dat"}};
  const std::vector<std::pair<std::string, std::string>> fit_in = {
      {"structure file", "in.pdb"}, {"pair list", "pairs.txt"}, {"template file", "DataSet.dat"}};
  const Layout fit_inputs = {{"in.pdb", "ATOM\n"}, {"pairs.txt", "A:1 B:12\n"}, {"DataSet.dat", "t\n"}};
  const auto fit = [](const std::string& report, const std::string& parameters) {
    return std::vector<std::pair<std::string, std::string>>{{"report file", report}, {"parameter file", parameters}};
  };
  // The additions go behind the base entries, so a hard link like "=p.loc" finds its target
  // already made.
  auto plus = [](Layout a, const Layout& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The ending of a message tells how the two names meet: nothing for a plain path, "the same file
  // through a link" for an existing file, "the same path through a link" when neither file exists
  // yet, "by another name" for a hard link. Links are followed from their own directory: m.cif
  // leads to l1, to sub/l2, and from sub "../p.loc" is the parameter file, but out/m.pdb to
  // "p.loc" means out/p.loc and is accepted. Devices and pipes may be shared by two outputs.
  const std::vector<CollisionCase> cases = {
      {"a link to the sequence file", plus(strandor_inputs, {{"m.pdb", "->sequence.ply"}}), strandor_in,
       strandor("m.pdb"),
       "model file m.pdb is the sequence file sequence.ply of this run (the same file through a link)"},
      {"a link to the template file", plus(strandor_inputs, {{"m.cif", "->DataSet.dat"}}), strandor_in,
       strandor("m.cif"),
       "model file m.cif is the template file DataSet.dat of this run (the same file through a link)"},
      {"a chain of links, one relative to its own directory", 
       plus(strandor_inputs, {{"sub", "/"}, {"m.cif", "->l1"}, {"l1", "->sub/l2"}, {"sub/l2", "->../p.loc"}}),
       strandor_in, strandor("m.cif"),
       "model file m.cif is the parameter file p.loc of this run (the same file through a link)"},
      {"a link from another directory", plus(strandor_inputs, {{"out", "/"}, {"out/m.pdb", "->../p.loc"}}),
       strandor_in, strandor("out/m.pdb"),
       "model file out/m.pdb is the parameter file p.loc of this run (the same file through a link)"},
      {"a relative link is read from its own directory, not the working one",
       plus(strandor_inputs, {{"out", "/"}, {"out/m.pdb", "->p.loc"}}), strandor_in, strandor("out/m.pdb"), ""},
      {"an absolute link", plus(strandor_inputs, {{"m.pdb", "->@/DataSet.dat"}}), strandor_in, strandor("m.pdb"),
       "model file m.pdb is the template file DataSet.dat of this run (the same file through a link)"},
      {"a hard link to the parameter file", plus(strandor_inputs, {{"m.pdb", "=p.loc"}}), strandor_in,
       strandor("m.pdb"), "model file m.pdb is the parameter file p.loc of this run (the same file by another name)"},
      {"the report file by its name", plus(strandor_inputs, {{"sub", "/"}, {"double.hlx", "old\n"}}), strandor_in,
       strandor("./sub/../double.hlx"), "model file ./sub/../double.hlx is the report file double.hlx of this run"},
      {"a link to the report file", plus(strandor_inputs, {{"double.hlx", "old\n"}, {"m.pdb", "->double.hlx"}}),
       strandor_in, strandor("m.pdb"),
       "model file m.pdb is the report file double.hlx of this run (the same file through a link)"},
      {"a dangling link to where the report file goes", plus(strandor_inputs, {{"m.pdb", "->double.hlx"}}),
       strandor_in, strandor("m.pdb"),
       "model file m.pdb is the report file double.hlx of this run (the same path through a link)"},
      {"a dangling chain to where the coordinate file goes",
       plus(strandor_inputs, {{"m.pdb", "->l"}, {"l", "->allatoms.pdb"}}), strandor_in, strandor("m.pdb"),
       "model file m.pdb is the coordinate file allatoms.pdb of this run (the same path through a link)"},
      {"a \"..\" after a link is the parent of the link's target",
       plus(strandor_inputs, {{"sub", "/"}, {"sub/deep", "/"}, {"sub/p.loc", "->../p.loc"}, {"l", "->sub/deep"}}),
       strandor_in, strandor("l/../p.loc"),
       "model file l/../p.loc is the parameter file p.loc of this run (the same file through a link)"},
      {"a model file of its own", plus(strandor_inputs, {{"m.cif", "old\n"}, {"double.hlx", "old\n"}}), strandor_in,
       strandor("m.cif"), ""},
      {"a link to a model file of its own", plus(strandor_inputs, {{"models", "/"}, {"m.cif", "->models/m.cif"}}),
       strandor_in, strandor("m.cif"), ""},
      {"-o in.pdb in.pdb", fit_inputs, fit_in, fit("r.txt", "in.pdb"),
       "parameter file in.pdb is the structure file in.pdb of this run"},
      {"-o x --report x", fit_inputs, fit_in, fit("x", "x"), "parameter file x is the report file x of this run"},
      {"a link to the pair list", plus(fit_inputs, {{"link.loc", "->pairs.txt"}}), fit_in, fit("r.txt", "link.loc"),
       "parameter file link.loc is the pair list pairs.txt of this run (the same file through a link)"},
      {"the structure file through a linked directory", plus(fit_inputs, {{"alias", "->."}}), fit_in,
       fit("r.txt", "alias/in.pdb"),
       "parameter file alias/in.pdb is the structure file in.pdb of this run (the same file through a link)"},
      {"two names of one new file, one through a linked directory", plus(fit_inputs, {{"sub", "/"}, {"d", "->sub"}}),
       fit_in, fit("sub/x", "d/x"), "parameter file d/x is the report file sub/x of this run (the same path through a link)"},
      {"a dangling link to where the report goes", plus(fit_inputs, {{"p.loc", "->r.txt"}}), fit_in,
       fit("r.txt", "p.loc"), "parameter file p.loc is the report file r.txt of this run (the same path through a link)"},
      {"both outputs to one character device", fit_inputs, fit_in, fit("/dev/null", "/dev/null"), ""},
      {"both outputs into one pipe, once through a link", plus(fit_inputs, {{"pipe", "(fifo)"}, {"l", "->pipe"}}),
       fit_in, fit("pipe", "l"), ""},
  };
  for (const CollisionCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    lay_out(dir.path(), c.layout);
    std::vector<RunFile> inputs, outputs;
    for (const auto& [role, name] : c.inputs) inputs.push_back(in(dir.path(), role, name));
    for (const auto& [role, name] : c.outputs) outputs.push_back(in(dir.path(), role, name));
    // Taken to show that the check only looks: whether it refuses or accepts, it may neither
    // create an output nor touch an existing file.
    const auto before = snapshot(dir.path());
    try {
      check_run_files(inputs, outputs);
      // Reached only when nothing was thrown. If the case expected a refusal, the comparison fails
      // and prints the message that did not come.
      EXPECT_EQ("", c.refusal);
    } catch (const FileCollision& e) {
      EXPECT_EQ(e.what(), c.refusal);
    }
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// --- Writing through links -----------------------------------------------

struct WriteCase {
  const char* what;
  Layout layout;
  std::string output;   // the name written
  std::string written;  // the file that then holds the text (every other entry as it was)
};

TEST(OutputFile, WritesTheFileALinkLeadsToAndLeavesTheLinkALink) {
  // At 250 letters the name is just under the 255 bytes common file systems allow, so a writer
  // that made its temporary name by adding a longer suffix to the target's would fail here.
  const std::string long_name(250, 'n');
  // The decoys catch links resolved from the wrong place. In the chain, a leads to b, then sub/l,
  // whose "c" is sub/c and not the c at the top. In "l/../x" the link leads to sub/deep, whose
  // parent is sub, so the file is sub/x; striking out "l/.." as text would give the decoy x.
  const std::vector<WriteCase> cases = {
      {"a new file", {}, "new.txt", "new.txt"},
      {"a file replaced", {{"old.txt", "old\n"}}, "old.txt", "old.txt"},
      {"a link to a file", {{"old.txt", "old\n"}, {"l", "->old.txt"}}, "l", "old.txt"},
      {"a chain of links, one relative to its own directory",
       {{"sub", "/"}, {"sub/c", "old\n"}, {"c", "decoy\n"}, {"a", "->b"}, {"b", "->sub/l"}, {"sub/l", "->c"}}, "a",
       "sub/c"},
      {"a dangling link: the file is made where it points", {{"m.pdb", "->made.pdb"}}, "m.pdb", "made.pdb"},
      {"a dangling chain ending in another directory",
       {{"sub", "/"}, {"c", "decoy\n"}, {"a", "->sub/b"}, {"sub/b", "->c"}}, "a", "sub/c"},
      {"a relative link in another directory", {{"sub", "/"}, {"t", "old\n"}, {"sub/l", "->../t"}}, "sub/l", "t"},
      {"an absolute link", {{"sub", "/"}, {"sub/t", "old\n"}, {"l", "->@/sub/t"}}, "l", "sub/t"},
      {"a file in a directory reached through a link", {{"sub", "/"}, {"sub/f", "old\n"}, {"alias", "->sub"}},
       "alias/f", "sub/f"},
      {"a \"..\" after a link: the parent of the link's target",
       {{"sub", "/"}, {"sub/deep", "/"}, {"x", "decoy\n"}, {"l", "->sub/deep"}}, "l/../x", "sub/x"},
      {"a name as long as a name may be", {{long_name, "old\n"}}, long_name, long_name},
      {"a file of a name \"-\" where no stream is given for it", {}, "-", "-"},
  };
  const std::string text = long_text(300000);
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    lay_out(dir.path(), c.layout);
    auto expected = snapshot(dir.path());
    // The expected tree is the old one with a single entry set, so the comparison also fails if a
    // link was turned into a file, a decoy was written or a temporary file stayed behind.
    expected[c.written] = "file: " + shown(text);
    write_whole(in(dir.path(), "report file", c.output), text);
    EXPECT_EQ(snapshot(dir.path()), expected);
  }
}

// The name is quoted as given, followed by the resolved target if a link led there, then the
// reason. '@' in an expected message stands for the root, as in a layout.
TEST(OutputFile, PathsThatCannotBeWrittenAreRefusedNamingTheFileAndTheReason) {
  const std::vector<std::tuple<const char*, Layout, std::string, std::string>> cases = {
      {"a directory", {{"sub", "/"}}, "sub", "cannot write report file sub: Is a directory"},
      {"a link to a directory", {{"sub", "/"}, {"l", "->sub"}}, "l",
       "cannot write report file l (through a link to @/sub): Is a directory"},
      {"a socket", {{"sock", "(socket)"}}, "sock", "cannot write report file sock: it is a socket"},
      {"a loop of links", {{"a", "->b"}, {"b", "->a"}}, "a",
       "cannot write report file a: Too many levels of symbolic links"},
      {"a directory that does not exist", {}, "nodir/r.txt",
       "cannot write report file nodir/r.txt: No such file or directory"},
      {"a dangling link into a directory that does not exist", {{"l", "->nodir/x"}}, "l",
       "cannot write report file l (through a link to @/nodir/x): No such file or directory"},
      {"a file as a directory", {{"f", "old\n"}}, "f/x", "cannot write report file f/x: Not a directory"},
  };
  for (const auto& [what, layout, output, message] : cases) {
    SCOPED_TRACE(what);
    TempDir dir;
    lay_out(dir.path(), layout);
    const auto before = snapshot(dir.path());
    try {
      write_whole(in(dir.path(), "report file", output), "text\n");
      ADD_FAILURE() << "written";
    } catch (const OutputFileError& e) {
      // The message shows the target with links resolved, and the temporary directory may itself
      // lie behind a link, so the root has to be made canonical before it is put in for '@'.
      EXPECT_EQ(e.what(), with_root(message, fs::canonical(dir.path())));
    }
    // A refusal has to come without side effects: no file made at the end of a dangling link, no
    // temporary file left and nothing existing changed.
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

TEST(OutputFile, AReplacedFileKeepsItsModeAndOwnerANewOneTakesTheUmask) {
  TempDir dir;
  dir.write("kept.txt", "old\n");
  fs::permissions(dir / "kept.txt", fs::perms(0600));
  // Only root may give a file to another user, so the owner is changed, and later checked, only in
  // that case. The mode is checked for everyone.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir / "kept.txt").c_str(), 65534, 65534), 0);
  }
  // The umask belongs to the whole process. It is put back right after the two writes and before
  // the first assertion, so a failed one cannot leave it changed for later tests.
  const mode_t mask = ::umask(027);
  write_whole(in(dir.path(), "report file", "kept.txt"), "new\n");
  write_whole(in(dir.path(), "report file", "new.txt"), "new\n");
  ::umask(mask);
  struct stat kept, made;
  ASSERT_EQ(::stat((dir / "kept.txt").c_str(), &kept), 0);
  ASSERT_EQ(::stat((dir / "new.txt").c_str(), &made), 0);
  EXPECT_EQ(dir.read("kept.txt"), "new\n");
  // The mask drops the file type bits of st_mode and keeps the permission bits together with
  // set-user-ID, set-group-ID and sticky.
  EXPECT_EQ(kept.st_mode & 07777, 0600u);
  EXPECT_EQ(made.st_mode & 07777, 0640u);  // 0666 less 027
  if (root) {
    EXPECT_EQ(kept.st_uid, 65534u);
    EXPECT_EQ(kept.st_gid, 65534u);
  }
}

// What `body` returns, run by a user whom permission bits bind: the tests'
// own user, or, for root (whom they do not bind), a child process that has
// become nobody (65534) over a tree given to nobody.
std::string unprivileged(const fs::path& tree, const std::function<std::string()>& body) {
  // A user other than root is bound by permission bits already, so the body runs directly, in this
  // process. Otherwise it runs in a child and only its returned text comes back, so a body should
  // report through that text and not through assertions.
  if (::geteuid() != 0) return body();
  // lchown changes a link itself and not the file it points to, which might lie outside the tree.
  // The iterator does not visit the tree's own directory, hence the separate chown after the loop.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(tree))
    if (::lchown(e.path().c_str(), 65534, 65534) != 0) return "chown failed";
  if (::chown(tree.c_str(), 65534, 65534) != 0) return "chown failed";
  // The child works on a copy of the memory, so its result needs a channel back to the parent.
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    std::string said = "could not become nobody";
    // The order is fixed: the groups and the group ID can be changed only while the process is
    // still root, so the user ID goes last. Without setgroups the child would keep root's
    // supplementary groups.
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) said = body();
    // The child leaves through _exit so that it neither runs the test program's exit handlers nor
    // flushes output buffers copied from the parent a second time.
    if (::write(channel[1], said.data(), said.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string said;
  char part[512];
  // The read reports the end only once every write end is closed, which is why the parent closed
  // its own copy first. Reading comes before waitpid, so a child with more text than the pipe
  // holds is not left blocked.
  for (ssize_t n; (n = ::read(channel[0], part, sizeof part)) > 0;) said.append(part, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return said;
}

TEST(OutputFile, AnUnwritableDirectoryOrFileIsLeftAsItWas) {
  TempDir dir;
  lay_out(dir.path(), {{"ro", "/"}, {"ro/r.txt", "old\n"}, {"locked.txt", "old\n"}});
  // The two cases are opposites. ro/r.txt could be opened for writing, but its directory takes no
  // new file beside it. locked.txt lies in a writable directory, where a rename could replace it,
  // yet its own mode forbids writing and that has to be respected.
  fs::permissions(dir / "ro/r.txt", fs::perms(0644));
  fs::permissions(dir / "ro", fs::perms(0555));
  fs::permissions(dir / "locked.txt", fs::perms(0444));
  fs::permissions(dir.path(), fs::perms(0755));
  const auto before = snapshot(dir.path());
  // Outcomes are gathered as text, a line for each name, since the body may run in a child process
  // whose test failures would never reach the parent.
  const std::string said = unprivileged(dir.path(), [&] {
    std::string messages;
    for (const char* name : {"ro/r.txt", "locked.txt"}) {
      try {
        write_whole(in(dir.path(), "report file", name), "new\n");
        messages += std::string(name) + " written\n";
      } catch (const OutputFileError& e) {
        messages += std::string(e.what()) + "\n";
      }
    }
    return messages;
  });
  EXPECT_EQ(said,
            "cannot write report file ro/r.txt: cannot create a file beside it: Permission denied\n"
            "cannot write report file locked.txt: Permission denied\n");
  // Removing ro/r.txt needs write permission on its directory, so this is given back for the
  // clean-up. The comparison is not affected, as a snapshot holds no modes.
  fs::permissions(dir / "ro", fs::perms(0755));
  EXPECT_EQ(snapshot(dir.path()), before);
}

// --- Devices, pipes, descriptors, standard output ------------------------

TEST(OutputFile, DevicesAreWrittenInPlaceAndStayDevices) {
  TempDir dir;
  // The nodes of /dev/null, /dev/full and an unused block device, made in
  // the test's own directory.
  if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
      ::mknod((dir / "full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0 ||
      ::mknod((dir / "block").c_str(), S_IFBLK | 0600, ::makedev(61, 0)) != 0)
    GTEST_SKIP() << "device nodes cannot be made here: " << std::strerror(errno);
  // The link checks that the way of writing is chosen by what the name leads to and not by the
  // link itself.
  lay_out(dir.path(), {{"sink.out", "->null"}});
  struct stat node_before;
  // The snapshot says only "character device", so the inode and device numbers are kept too. A
  // node that had been replaced by a new one would have another inode.
  ASSERT_EQ(::stat((dir / "null").c_str(), &node_before), 0);
  const auto before = snapshot(dir.path());
  const std::string text = long_text(200000);
  for (const char* name : {"null", "sink.out"}) {
    // OutputFile is used directly here because way() is wanted. The steps are those of any write
    // through it: construct, add to the sink, then commit.
    OutputFile out(in(dir.path(), "report file", name));
    EXPECT_EQ(out.way(), OutputWay::kInPlace) << name;
    out.sink().add(text);
    out.commit();
  }
  struct stat node_after;
  ASSERT_EQ(::stat((dir / "null").c_str(), &node_after), 0);
  EXPECT_EQ(node_after.st_ino, node_before.st_ino);
  EXPECT_EQ(node_after.st_rdev, node_before.st_rdev);
  // The two fail at different points: the full device can be opened but answers writes with
  // ENOSPC, while a block device is refused for its kind, with EINVAL as the error number.
  for (const auto& [name, message, error] : std::vector<std::tuple<const char*, const char*, int>>{
           {"full", "cannot write report file full: No space left on device", ENOSPC},
           {"block", "cannot write report file block: it is a block device", EINVAL}}) {
    try {
      write_whole(in(dir.path(), "report file", name), text);
      ADD_FAILURE() << name << " written";
    } catch (const OutputFileError& e) {
      EXPECT_EQ(e.what(), std::string(message));
      EXPECT_EQ(e.error_number, error);
    }
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

// Reads a pipe opened without waiting for its writer, to the writer's end,
// or gives up after `seconds` without a byte.
std::string read_pipe(int fd, int seconds, bool& timed_out) {
  // The caller sets `timed_out` to false beforehand, as it is only ever set to true here. The time
  // limit is for each wait and starts anew after every poll, so a slow but steady writer is never
  // cut off.
  std::string got;
  char part[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, seconds * 1000);
    if (ready == 0) {
      timed_out = true;
      break;
    }
    const ssize_t n = ::read(fd, part, sizeof part);
    // A read of 0 bytes means the writers have closed and ends the loop, as does a real error.
    // EAGAIN and EINTR lead back to poll.
    if (n > 0) got.append(part, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
  }
  return got;
}

TEST(OutputFile, AFifoIsWrittenInPlaceToItsReader) {
  for (const char* name : {"pipe", "l"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    lay_out(dir.path(), {{"pipe", "(fifo)"}, {"l", "->pipe"}});
    const auto before = snapshot(dir.path());
    // Opened for reading first, not waiting: the writer's open then finds a
    // reader (and a writer that never comes makes the reader give up).
    const int fd = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string got;
    bool timed_out = false;
    // The reader has to run alongside the write: with nobody emptying the pipe, the writer would
    // block as soon as it was full.
    std::thread reader([&] { got = read_pipe(fd, 20, timed_out); });
    const std::string text = long_text(1 << 20);  // many times a pipe's buffer
    // The error is caught here so that the join below is reached. Leaving the scope with the
    // thread still joinable would end the whole program.
    try {
      write_whole(in(dir.path(), "report file", name), text);
    } catch (const OutputFileError& e) {
      ADD_FAILURE() << e.what();
    }
    reader.join();
    ::close(fd);
    EXPECT_FALSE(timed_out);
    // A plain truth test with the two sizes keeps a failure from printing a megabyte of text.
    EXPECT_TRUE(got == text) << got.size() << " bytes of " << text.size();
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

TEST(OutputFile, ADescriptorIsWrittenWhereItStands) {
  // A file open for appending, named as the process's descriptor.
  TempDir dir;
  dir.write("log", "before\n");
  const int fd = ::open((dir / "log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  struct stat log_before;
  ASSERT_EQ(::fstat(fd, &log_before), 0);
  // Both names stand for the already open descriptor. As it was opened for appending, the two
  // texts must follow "before" in this order, and nothing may be truncated.
  for (const std::string& name : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)})
    write_whole(in(dir.path(), "report file", name), name + "\n");
  ::close(fd);
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{
                                      {"log", "file: before\n/dev/fd/" + std::to_string(fd) + "\n/proc/self/fd/" +
                                                  std::to_string(fd) + "\n"}}));
  struct stat log_after;
  ASSERT_EQ(::stat((dir / "log").c_str(), &log_after), 0);
  // The same inode shows that the open file itself was written and not replaced by a new one under
  // its name.
  EXPECT_EQ(log_after.st_ino, log_before.st_ino);

  // A pipe, whose link names no path ("pipe:[1234]").
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string got;
  // The text is larger than a pipe usually holds (64 KiB on Linux), so a thread must take the
  // bytes out while they are written.
  std::thread reader([&] {
    char part[4096];
    for (ssize_t n; (n = ::read(ends[0], part, sizeof part)) > 0;) got.append(part, static_cast<std::size_t>(n));
  });
  const std::string text = long_text(200000);
  try {
    write_whole(in(dir.path(), "report file", "/dev/fd/" + std::to_string(ends[1])), text);
  } catch (const OutputFileError& e) {
    ADD_FAILURE() << e.what();
  }
  ::close(ends[1]);
  // The reader stops only when the last write end is closed, so the close has to come before this
  // join.
  reader.join();
  ::close(ends[0]);
  EXPECT_TRUE(got == text) << got.size() << " bytes of " << text.size();

  // /dev/stdout, in a child whose standard output is a file it has
  // written to already.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open((dir / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // "head" leaves the file offset at 5. The report must go on from there: a file opened anew
    // would start at offset 0 and overwrite the head. Status 2 means the set-up failed, 1 that the
    // write was refused.
    if (out < 0 || ::dup2(out, 1) < 0 || ::write(1, "head\n", 5) != 5) ::_exit(2);
    try {
      write_whole(RunFile{"report file", "/dev/stdout"}, "report\n");
    } catch (const OutputFileError&) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dir.read("console"), "head\nreport\n");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"console", "log"}));
}

// A stream's buffer that holds what it is given until it is synced (as a
// console's does), and may refuse to take it or to sync.
class HeldBuffer : public std::streambuf {
 public:
  enum Refusal { kNone, kTake, kSync };
  // The put area is the 4096-byte array. Nothing here overrides overflow(), so a write that does
  // not fit before the next sync is refused by the base class.
  explicit HeldBuffer(Refusal refusal) : refusal_(refusal) { setp(held_, held_ + sizeof held_); }
  std::string synced;

 protected:
  // Reporting 0 characters taken makes the stream set its bad bit, as a broken device would.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return refusal_ == kTake ? 0 : std::streambuf::xsputn(s, n);
  }
  // A result of -1 makes a flush of the stream fail. Otherwise the held bytes move to `synced` and
  // the put area starts empty again, so no byte is counted twice.
  int sync() override {
    if (refusal_ == kSync) return -1;
    synced.append(pbase(), pptr());
    setp(held_, held_ + sizeof held_);
    return 0;
  }

 private:
  Refusal refusal_;
  char held_[4096];
};

TEST(OutputFile, DashIsStandardOutputWhereAStreamIsGivenForIt) {
  TempDir dir;
  HeldBuffer console(HeldBuffer::kNone);
  std::ostream out(&console);
  write_whole(in(dir.path(), "parameter file", "-"), "parameters\n", out);
  EXPECT_EQ(console.synced, "parameters\n");  // out by the time the write returns
  EXPECT_TRUE(dir.files().empty());

  // With kSync the buffer takes all the bytes and only the flush fails, so a write that did not
  // look at the flush would pass for done. Both refusals must end in the same error.
  for (HeldBuffer::Refusal refusal : {HeldBuffer::kTake, HeldBuffer::kSync}) {
    HeldBuffer broken(refusal);
    std::ostream stream(&broken);
    try {
      write_whole(in(dir.path(), "parameter file", "-"), "parameters\n", stream);
      ADD_FAILURE() << "written, refusal " << refusal;
    } catch (const OutputFileError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write parameter file to standard output: Input/output error");
    }
  }
  EXPECT_TRUE(dir.files().empty());
}

// --- Whole or not at all -------------------------------------------------

// Text number `round` of writer `writer`: its own length and letters, with
// a head that says which it is, so that a reader can tell a whole one.
std::string writer_text(int writer, int round) {
  // Lengths run from 40000 to 129999 bytes: writer 1 gives 47919 in round 0 and, as 112648 % 90000
  // is 22648, 62648 in round 1. With differing lengths, a short text written over a long one would
  // leave a tail that shows.
  const std::size_t bytes = 40000 + static_cast<std::size_t>((writer * 7919 + round * 104729) % 90000);
  return "writer " + std::to_string(writer) + " round " + std::to_string(round) + "\n" +
         long_text(bytes, static_cast<char>('a' + writer % 20)) + "end\n";
}

// The head names the text, which is then built again and compared in full, so a cut or mixed file
// fails. An empty file fails already at the scan.
bool whole(const std::string& text) {
  int writer = -1, round = -1;
  if (std::sscanf(text.c_str(), "writer %d round %d", &writer, &round) != 2) return false;
  return text == writer_text(writer, round);
}

TEST(OutputFile, ConcurrentWritesToOneTargetEachLandWholeAndLeaveNothingBehind) {
  TempDir dir;
  const RunFile target = in(dir.path(), "parameter file", "p.loc");
  // The target begins as a valid text of writer 0, so the watcher can count anything else as torn
  // from its first read on. Threads use the numbers 1 to 12 and processes 101 to 106, so no two
  // writers share a text.
  dir.write("p.loc", writer_text(0, 0));
  std::atomic<bool> writing{true};
  std::atomic<int> torn{0}, reads{0};
  auto watch = [&] {
    while (writing) {
      std::string seen;
      try {
        seen = read_file(target.path);
      } catch (const std::exception&) {
        ++torn;  // the file was missing for a moment
        continue;
      }
      ++reads;
      if (!whole(seen)) ++torn;
    }
  };

  // Processes, forked before any thread runs.
  constexpr int kProcesses = 6, kThreads = 12, kRounds = 20;
  std::vector<pid_t> children;
  // A child forked from a process with running threads gets only the forking thread, and a lock
  // held by another would stay held in it for good. Hence the forks come before the watcher.
  for (int p = 1; p <= kProcesses; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The count becomes the exit status, which has room for 0 to 255; at most 20 rounds can
      // fail.
      int failed = 0;
      for (int r = 0; r < kRounds; ++r) {
        try {
          write_whole(target, writer_text(100 + p, r));
        } catch (const OutputFileError&) {
          ++failed;
        }
      }
      ::_exit(failed);
    }
    children.push_back(pid);
  }
  std::thread watcher(watch);
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 1; t <= kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        try {
          write_whole(target, writer_text(t, r));
        } catch (const OutputFileError& e) {
          ++failed;
          ADD_FAILURE() << e.what();
        }
      }
    });
  for (std::thread& t : threads) t.join();
  for (pid_t pid : children) {
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process's writes failed: " << status;
  }
  // The watcher is stopped only after the threads are joined and the children reaped, so it reads
  // through the whole time in which anything is written.
  writing = false;
  watcher.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_TRUE(whole(dir.read("p.loc")));
  // Each write may use a temporary file beside the target, but after all 360 of them the target
  // must be the only entry.
  EXPECT_EQ(dir.files(), std::vector<std::string>{"p.loc"});
}

// A limit on the size of a file the process writes (as a full disk would
// stop it), lifted again at the end of the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process, so it has to be ignored before the limit is set.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past it then fails with EFBIG
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered. The hard limit stays, since an ordinary user could not raise
    // it again and the old value could not be restored.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the old handler returns, so no write can meet the limit with the
  // signal's default action in force.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int);
};

TEST(OutputFile, AWriteThatFailsHalfWayLeavesTheOldFileByteForByte) {
  const std::string old_text = long_text(100000, 'o');
  const std::string text = long_text(1 << 20);
  struct Case {
    const char* what;
    std::function<void(const RunFile&)> write;
    std::string message;  // of the OutputFileError; empty: what `write` throws is its own
  };
  // The failures come at different stages: while bytes are written (the limit of 262144 lies below
  // the text's 1048576), in the caller's own code after 300000 bytes, and at the end, when the
  // finished file is to take its place. '@' again stands for the root.
  const std::vector<Case> cases = {
      {"the file system takes no more (a full disk)",
       [&](const RunFile& f) {
         FileSizeLimit limit(256 * 1024);
         write_whole(f, text);
       },
       "cannot write report file r.txt (through a link to @/data/r.txt): File too large"},
      {"the writer stops with an exception",
       [&](const RunFile& f) {
         write_streamed(f, [&](FileSink& out) {
           out.add(std::string_view(text).substr(0, 300000));
           throw std::runtime_error("stopped");
         });
       },
       ""},
      {"the target becomes a directory while written",
       [&](const RunFile& f) {
         write_streamed(f, [&](FileSink& out) {
           out.add(text);
           // f.path is the link r.txt at the root, so the file it leads to is spelled out as
           // data/r.txt. Moving that one away and putting a directory there makes the final step
           // fail although all the text was written.
           fs::path target = f.path.parent_path() / "data/r.txt";
           fs::rename(target, f.path.parent_path() / "kept.txt");
           fs::create_directory(target);
         });
       },
       "cannot write report file r.txt (through a link to @/data/r.txt): cannot put the new file in its place: Is a "
       "directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The old file is reached through a link, so each case also shows that a failed write leaves
    // the link as it was.
    lay_out(dir.path(), {{"data", "/"}, {"data/r.txt", old_text}, {"r.txt", "->data/r.txt"}});
    const auto before = snapshot(dir.path());
    try {
      c.write(in(dir.path(), "report file", "r.txt"));
      ADD_FAILURE() << "written";
    } catch (const OutputFileError& e) {
      EXPECT_EQ(e.what(), with_root(c.message, fs::canonical(dir.path())));
    } catch (const std::runtime_error& e) {
      // Only the writer's own exception may arrive here, passed on as it was thrown. A case that
      // expects a message fails at this point.
      EXPECT_EQ(c.message, "") << e.what();
    }
    auto after = snapshot(dir.path());
    if (after.count("kept.txt")) {  // the old file, moved aside by the case itself
      EXPECT_EQ(after["data/r.txt"], "directory");
      // The old content is put back under its first name in the snapshot only, not on disk, so
      // that one comparison serves every case and still finds any temporary file left behind.
      after["data/r.txt"] = after["kept.txt"];
      after.erase("kept.txt");
    }
    EXPECT_EQ(after, before);
  }
}

}  // namespace
