// Opening onto regular files only: O_NONBLOCK keeps a fifo from holding the
// open, fstat then says what was opened, and the descriptor is made
// blocking again for the reads and writes that follow.
#include "platform/regular_file_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_regular_file(const char* name, int flags, bool sole_name) {
  int fd = ::open(name, flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    // What a non-blocking open for writing says of a fifo no one reads, a
    // socket or a device that is not there: none of them a regular file.
    if (errno == ENXIO) errno = EINVAL;
    return -1;
  }
  struct stat info;
  int status = 0;
  int why = 0;
  if (fstat(fd, &info) != 0)
    why = errno;
  else if (!S_ISREG(info.st_mode))
    why = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  else if (sole_name && info.st_nlink > 1)
    why = EMLINK;
  else if ((status = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    why = errno;
  if (why != 0) {
    ::close(fd);
    errno = why;
    return -1;
  }
  return fd;
}
