// printer.txt through plain descriptors: every write goes straight to the
// file, so that a failure is seen at the write that meets it and no bytes
// wait in a buffer to be written, or lost, later.
#include "platform/printer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/regular_file_open.h"

void PrinterFile::start_job() {
  failure_.clear();
  job_start_ = -1;
}

bool PrinterFile::open_for_job() {
  if (fd_ < 0) {
    // Opened as every file of the program is: a fifo of that name would
    // hold the program until something read it.
    fd_ = open_regular_file(name_.c_str(), O_WRONLY | O_APPEND | O_CREAT);
    if (fd_ < 0) {
      failure_ = errno == EINVAL || errno == EISDIR
                     ? name_ + " is not a regular file"
                     : name_ + " cannot be opened: " + std::strerror(errno);
      return false;
    }
  }
  if (job_start_ < 0) {
    struct stat info;
    if (::fstat(fd_, &info) != 0) {
      failure_ = name_ + " cannot be opened: " + std::strerror(errno);
      return false;
    }
    job_start_ = info.st_size;
  }
  return true;
}

void PrinterFile::write(const char* bytes, size_t n) {
  if (!failure_.empty() || !open_for_job()) return;
  while (n > 0) {
    ssize_t written = ::write(fd_, bytes, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure_ = name_ + " cannot be written: " + std::strerror(written < 0 ? errno : ENOSPC);
      return;
    }
    bytes += written;
    n -= static_cast<size_t>(written);
  }
}

bool PrinterFile::cancel_job() {
  if (job_start_ < 0) return true;
  // The file is only ever appended to, so the job's bytes are all after
  // the length it had at the job's first byte.
  return ::ftruncate(fd_, job_start_) == 0;
}

void PrinterFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
