// The standard descriptors made sure of, in a child process started with
// some of them closed: the closed ones come back on /dev/null, an open one
// is left as it was, and the next file opened gets a descriptor above 2;
// a null device that is none (a plain file, a fifo, a directory, nothing)
// is refused and left unopened and unwritten.
#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace {

// What descriptor `fd` is: "null" for /dev/null, "pipe", "closed" or "other".
std::string descriptor_kind(int fd) {
  struct stat info, null_info;
  if (fstat(fd, &info) != 0) return "closed";
  if (stat("/dev/null", &null_info) == 0 && S_ISCHR(info.st_mode) &&
      info.st_rdev == null_info.st_rdev)
    return "null";
  return S_ISFIFO(info.st_mode) ? "pipe" : "other";
}

// Runs the call, with `null_device` as the null device, in a child whose
// descriptors in `closed` are closed and whose others are the pipe to this
// process; the child describes descriptors 0 to 2 afterwards, and the one
// the next open gets. After a refusal it writes a line on each descriptor
// that was closed, as a message would be, so that a file opened in its
// place would show it.
std::string after_call_with_closed(std::initializer_list<int> closed,
                                   const char* null_device = "/dev/null") {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {
    int out = fcntl(report[1], F_DUPFD, 10);
    close(report[0]);
    close(report[1]);
    for (int fd = 0; fd <= 2; ++fd) dup2(out, fd);
    for (int fd : closed) close(fd);
    bool opened = standard_descriptors_open(null_device);
    if (!opened)
      for (int fd : closed)
        if (write(fd, "message\n", 8) < 0) continue;
    // Appended piece by piece: GCC 12 warns falsely on strings added
    // together in optimised builds.
    std::string text = opened ? "true" : "false";
    for (int fd = 0; fd <= 2; ++fd) {
      text += ' ';
      text += std::to_string(fd);
      text += ':';
      text += descriptor_kind(fd);
    }
    int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
    text += " next:";
    text += next > 2 ? "above 2" : std::to_string(next);
    if (write(out, text.data(), text.size()) < 0) _exit(2);
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(report[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

TEST(StandardDescriptors, ClosedOnesComeBackOnDevNullAndOpenOnesStay) {
  struct Case {
    std::initializer_list<int> closed;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "true 0:pipe 1:pipe 2:pipe next:above 2"},
      {{2}, "true 0:pipe 1:pipe 2:null next:above 2"},
      {{0, 2}, "true 0:null 1:pipe 2:null next:above 2"},
      {{0, 1, 2}, "true 0:null 1:null 2:null next:above 2"},
      {{1}, "true 0:pipe 1:null 2:pipe next:above 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(after_call_with_closed(c.closed), c.expected);
}

// Where /dev/null is not the null device, the gap stays a gap: nothing of
// the program's can go to a file through it, and the file stands as it was.
TEST(StandardDescriptors, ANullDeviceThatIsNoCharacterDeviceIsRefused) {
  char pattern[] = "/tmp/savnotes-null-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string plain = dir + "/plain", fifo = dir + "/fifo", absent = dir + "/absent";
  std::ofstream(plain, std::ios::binary) << "the register's first bytes";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string device;
    std::initializer_list<int> closed;
    const char* expected;
  };
  const Case cases[] = {
      {plain, {2}, "false 0:pipe 1:pipe 2:closed next:2"},
      {plain, {0, 1, 2}, "false 0:closed 1:closed 2:closed next:0"},
      {fifo, {1}, "false 0:pipe 1:closed 2:pipe next:1"},
      {dir, {2}, "false 0:pipe 1:pipe 2:closed next:2"},
      {absent, {2}, "false 0:pipe 1:pipe 2:closed next:2"},
      // Nothing closed: the device is never opened, whatever it is.
      {plain, {}, "true 0:pipe 1:pipe 2:pipe next:above 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(after_call_with_closed(c.closed, c.device.c_str()), c.expected);
  }
  std::stringstream text;
  text << std::ifstream(plain, std::ios::binary).rdbuf();
  EXPECT_EQ(text.str(), "the register's first bytes");
  std::remove(plain.c_str());
  std::remove(fifo.c_str());
  rmdir(dir.c_str());
}

}  // namespace
