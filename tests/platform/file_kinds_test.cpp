// What the POSIX seam opens, on the real file system in a temporary
// directory: only regular files, found so without waiting (a fifo's open
// for reading would wait for a writer for ever), with handles that block as
// usual afterwards; a link the user made to a regular file is followed, and
// one in the place of the program's own file is replaced, never written
// through.
//
// Each open that could wait runs in a child process that is watched until
// it ends or is seen asleep inside the open, so that a seam that blocks
// fails the test instead of hanging the suite, however slow the machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include "platform/file_io.h"

namespace {

namespace fs = std::filesystem;

class FileKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "file_kinds_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How a call run in a watched child ended.
enum class ChildEnd { REFUSED, OPENED, HUNG, CRASHED };

const char* end_name(ChildEnd end) {
  switch (end) {
    case ChildEnd::REFUSED:
      return "refused";
    case ChildEnd::OPENED:
      return "opened";
    case ChildEnd::HUNG:
      return "hung";
    case ChildEnd::CRASHED:
      return "crashed";
  }
  return "?";
}

void PrintTo(ChildEnd end, std::ostream* os) { *os << end_name(end); }

// Whether the process is asleep inside an open call, as one that opens a
// fifo for reading is until a writer comes: an open that would not return
// by itself, seen as such and not guessed from how long it takes.
bool asleep_in_open(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size() || line[name_end + 2] != 'S')
    return false;
  std::ifstream call_file("/proc/" + std::to_string(pid) + "/syscall");
  long call = -1;
  call_file >> call;
#ifdef SYS_open
  if (call == SYS_open) return true;
#endif
  return call == SYS_openat;
}

// Runs `open` in a child process, which says whether it got a handle; one
// seen asleep in the open is killed as hung.
ChildEnd open_in_child(const std::function<int()>& open) {
  pid_t pid = fork();
  if (pid == 0) {
    int handle = open();
    _exit(handle > 0 ? 10 : 11);
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (asleep_in_open(pid)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return ChildEnd::HUNG;
    }
    usleep(1000);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 10) return ChildEnd::OPENED;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 11) return ChildEnd::REFUSED;
  return ChildEnd::CRASHED;
}

struct OpenCall {
  const char* name;
  int (*call)(FileIo&, const char*);
};

// The opens that follow a link the user made.
const OpenCall OPEN_CALLS[] = {
    {"open_file", [](FileIo& io, const char* name) { return io.open_file(name); }},
    {"open_read_only", [](FileIo& io, const char* name) { return io.open_read_only(name); }},
    {"create_file", [](FileIo& io, const char* name) { return io.create_file(name); }},
};
// The opens of the program's own files.
const OpenCall OWN_CALLS[] = {
    {"create_own_file", [](FileIo& io, const char* name) { return io.create_own_file(name); }},
    {"open_own_file", [](FileIo& io, const char* name) { return io.open_own_file(name); }},
};

TEST_F(FileKindsTest, NoOpenTakesAFifoOrADirectoryAndNoneWaits) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(path("directory").c_str(), 0755), 0);
  ASSERT_EQ(symlink(path("fifo").c_str(), path("link-to-fifo").c_str()), 0);
  for (const OpenCall& open : OPEN_CALLS) {
    for (const char* name : {"fifo", "directory", "link-to-fifo"}) {
      std::string target = path(name);
      ChildEnd end = open_in_child([&] { return open.call(posix_file_io(), target.c_str()); });
      EXPECT_EQ(end, ChildEnd::REFUSED) << open.name << " of " << name;
    }
  }
  // Nor is a fifo or a directory in the place of an own file replaced.
  for (const OpenCall& open : OWN_CALLS) {
    for (const char* name : {"fifo", "directory"}) {
      std::string target = path(name);
      ChildEnd end = open_in_child([&] { return open.call(posix_file_io(), target.c_str()); });
      EXPECT_EQ(end, ChildEnd::REFUSED) << open.name << " of " << name;
    }
  }
  EXPECT_TRUE(fs::is_fifo(path("fifo"))) << "the fifo was replaced";
  EXPECT_TRUE(fs::is_directory(path("directory")));
  EXPECT_TRUE(posix_file_io().file_exists(path("fifo").c_str()));
  EXPECT_FALSE(posix_file_io().regular_file(path("fifo").c_str()));
  EXPECT_FALSE(posix_file_io().regular_file(path("directory").c_str()));
  EXPECT_FALSE(posix_file_io().regular_file(path("absent").c_str()));
}

// Writes through the handle and closes it; false when any of it fails.
bool write_and_close(FileIo& io, int handle, const std::string& text) {
  bool written = io.write_at(handle, 0, text.data(), text.size()) == static_cast<long>(text.size());
  return io.close_file(handle) && written;
}

TEST_F(FileKindsTest, AnOwnFileReplacesALinkInItsPlaceAndLeavesWhatItLedTo) {
  FileIo& io = posix_file_io();
  write_text(path("outside.dat"), "not the program's");
  write_text(path("shared.dat"), "has two names");
  struct Case {
    const char* what;
    std::function<int(const std::string&)> make;  // lays out the name, 0 on success
  };
  const Case cases[] = {
      {"a link to a file",
       [&](const std::string& name) { return symlink(path("outside.dat").c_str(), name.c_str()); }},
      {"a dangling link",
       [&](const std::string& name) { return symlink(path("absent.dat").c_str(), name.c_str()); }},
      {"a second name",
       [&](const std::string& name) { return link(path("shared.dat").c_str(), name.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string own = path("nsort.dat");
    ASSERT_EQ(c.make(own), 0);
    // Opened again, such a name is refused.
    EXPECT_EQ(io.open_own_file(own.c_str()), -1);
    int handle = io.create_own_file(own.c_str());
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(write_and_close(io, handle, "the report's copy"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(own)));
    EXPECT_EQ(fs::hard_link_count(own), 1u);
    EXPECT_EQ(read_text(own), "the report's copy");
    handle = io.open_own_file(own.c_str());
    EXPECT_GT(handle, 0) << "the new file does not open again";
    if (handle > 0) io.close_file(handle);
    ASSERT_TRUE(fs::remove(own));
  }
  EXPECT_EQ(read_text(path("outside.dat")), "not the program's");
  EXPECT_EQ(read_text(path("shared.dat")), "has two names");
  EXPECT_EQ(fs::hard_link_count(path("shared.dat")), 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("absent.dat"))));
}

TEST_F(FileKindsTest, AnOwnFileThatIsAlreadyThereIsEmptiedInPlace) {
  FileIo& io = posix_file_io();
  std::string own = path("notes.idx-journal");
  write_text(own, "an old journal, longer than the new one");
  int handle = io.create_own_file(own.c_str());
  ASSERT_GT(handle, 0);
  EXPECT_EQ(io.file_length(handle), 0);
  EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_TRUE(write_and_close(io, handle, "new"));
  EXPECT_EQ(read_text(own), "new");
}

TEST_F(FileKindsTest, ARegularFileOpensThroughALinkTheUserMadeAndItsHandleBlocks) {
  write_text(path("elsewhere.dat"), "register bytes");
  ASSERT_EQ(symlink(path("elsewhere.dat").c_str(), path("notes.dat").c_str()), 0);
  FileIo& io = posix_file_io();
  for (const OpenCall& open : OPEN_CALLS) {
    SCOPED_TRACE(open.name);
    int handle = open.call(io, path("notes.dat").c_str());
    ASSERT_GT(handle, 0);
    int flags = fcntl(handle, F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, 0) << "the handle was left non-blocking";
    EXPECT_TRUE(io.close_file(handle));
  }
  // create_file empties the file the link leads to; the link stays.
  EXPECT_TRUE(fs::is_symlink(path("notes.dat")));
  EXPECT_EQ(read_text(path("elsewhere.dat")), "");
}

}  // namespace
