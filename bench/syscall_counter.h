// The kernel's count of system call entries made by this thread, read from
// the raw_syscalls:sys_enter tracepoint through perf_event_open. It is
// unavailable where tracefs is not mounted (mount -t tracefs nodev
// /sys/kernel/tracing makes it so, as root) or the process may not open the
// event; benchmarks then print "-" rather than a count. While the
// tracepoint is open every system call of the thread costs more, which
// flatters the code that makes fewer: time a run with the counter off and
// count in a run of its own. With `with_children`, the count takes in the
// calls of every child process started afterwards, each added when it ends.
#pragma once

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

class SyscallCounter {
 public:
  explicit SyscallCounter(bool enabled = true, bool with_children = false) {
    if (!enabled) return;
    for (const char* events : {"/sys/kernel/tracing", "/sys/kernel/debug/tracing"}) {
      std::ifstream id_file(std::string(events) + "/events/raw_syscalls/sys_enter/id");
      long id = -1;
      if (!(id_file >> id)) continue;
      perf_event_attr attr{};
      attr.type = PERF_TYPE_TRACEPOINT;
      attr.size = sizeof attr;
      attr.config = static_cast<uint64_t>(id);
      attr.inherit = with_children ? 1 : 0;
      fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
      if (fd_ >= 0) break;
    }
    // Reading the count is itself a system call; measure what a pair of
    // reads adds so that it can be taken off.
    long first = read_count();
    long second = read_count();
    overhead_ = first < 0 ? 0 : second - first;
  }
  ~SyscallCounter() {
    if (fd_ >= 0) close(fd_);
  }
  SyscallCounter(const SyscallCounter&) = delete;
  SyscallCounter& operator=(const SyscallCounter&) = delete;

  bool available() const { return fd_ >= 0; }
  long now() const { return read_count(); }
  // Calls between two readings, without the reading itself; -1 when the
  // count is unavailable.
  long between(long before, long after) const {
    return available() ? after - before - overhead_ : -1;
  }

 private:
  long read_count() const {
    uint64_t value = 0;
    if (fd_ < 0 || read(fd_, &value, sizeof value) != sizeof value) return -1;
    return static_cast<long>(value);
  }
  int fd_ = -1;
  long overhead_ = 0;
};
