// The POSIX implementation of the file seam, and the switch that lets
// tests and the fuzzer put their own in its place.
#include "platform/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

// Handles travel in a 16-bit field in which 0 means "no file", so a
// descriptor is moved above 0 and one that does not fit is refused.
int usable_handle(int fd) {
  if (fd < 0) return -1;
  if (fd == 0) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    fd = moved;
    if (fd < 0) return -1;
  }
  if (fd > INT16_MAX) {
    close(fd);
    return -1;
  }
  return fd;
}

class PosixFileIo : public FileIo {
 public:
  int open_file(const char* name) override {
    return usable_handle(::open(name, O_RDWR | O_CLOEXEC));
  }
  int create_file(const char* name) override {
    return usable_handle(::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  int open_read_only(const char* name) override {
    return usable_handle(::open(name, O_RDONLY | O_CLOEXEC));
  }
  int create_new_file(const char* name) override {
    return usable_handle(::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  }
  // A short count is passed on as short: the caller decides what it means.
  long read_at(int handle, int64_t position, void* buffer, size_t n) override {
    ssize_t got;
    do {
      got = ::pread(handle, buffer, n, position);
    } while (got < 0 && errno == EINTR);
    return got;
  }
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
    ssize_t put;
    do {
      put = ::pwrite(handle, buffer, n, position);
    } while (put < 0 && errno == EINTR);
    return put;
  }
  int64_t file_length(int handle) override {
    struct stat info;
    if (fstat(handle, &info) != 0) return -1;
    return info.st_size;
  }
  bool sync_file(int handle) override { return fsync(handle) == 0; }
  bool close_file(int handle) override { return ::close(handle) == 0; }

  bool file_exists(const char* name) override {
    struct stat info;
    return ::stat(name, &info) == 0;
  }
  bool remove_file(const char* name) override { return ::unlink(name) == 0; }
  bool sync_directory_of(const char* name) override {
    std::string directory = name;
    size_t slash = directory.rfind('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    ::close(fd);
    return synced;
  }
  // flock locks belong to the open file description, so a second open of
  // the same file in this process conflicts as another process would.
  bool lock_file(int handle, bool exclusive) override {
    int result;
    do {
      result = flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
  }
};

PosixFileIo posix_io;
FileIo* installed = &posix_io;

}  // namespace

FileIo& file_io() { return *installed; }

FileIo& posix_file_io() { return posix_io; }

void file_io_install(FileIo* io) { installed = io ? io : &posix_io; }
