// Filling the gaps among the standard descriptors with the null device.
#include "platform/standard_descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool standard_descriptors_open(const char* null_device) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The descriptors below are open by now, so the lowest free one, which
    // open gives, is this one. What was opened is looked at only then, so
    // that the name cannot be changed between the look and the open.
    int opened = open(null_device, O_RDWR);
    struct stat info;
    if (opened != fd || fstat(opened, &info) != 0 || !S_ISCHR(info.st_mode)) {
      if (opened >= 0) close(opened);
      return false;
    }
  }
  return true;
}

long standard_input_read(void* buffer, size_t n) {
  for (;;) {
    ssize_t got = read(0, buffer, n);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}
