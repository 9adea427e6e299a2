// The POSIX implementation of the file seam, and the switch that lets
// tests and the fuzzer put their own in its place.
#include "platform/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_directories.h"
#include "platform/file_map_guard.h"
#include "platform/regular_file_open.h"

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

// Views are served from a shared read-only map of the whole file, one per
// handle, made at the first view. The page cache backs both the map and the
// positioned writes, so a view always shows what was written last through
// any handle. The map reaches past the end of the file so that it seldom has
// to be made again as the file grows; a view is given only below a length
// the file is known to have (measured, or reached by a write through this
// handle), since touching the map past the end of the file would fault.
struct FileMap {
  uint8_t* base = nullptr;
  size_t mapped = 0;
  int64_t known_length = 0;  // the file is at least this long
  dev_t device = 0;
  ino_t inode = 0;
};

constexpr size_t MIN_MAP_SIZE = size_t{1} << 20;

class PosixFileIo : public FileIo {
 public:
  int open_file(const char* name) override {
    return noted(usable_handle(open_regular_file(name, O_RDWR, false)));
  }
  int create_file(const char* name) override {
    return noted(emptied(open_regular_file(name, O_RDWR | O_CREAT, false)));
  }
  int open_read_only(const char* name) override {
    return noted(usable_handle(open_regular_file(name, O_RDONLY, false)));
  }
  int create_new_file(const char* name) override {
    return noted(usable_handle(open_regular_file(name, O_RDWR | O_CREAT | O_EXCL, false)));
  }
  // A link in the place of an own file is removed, never written through:
  // what it leads to is left as it is, and a new file is made where the
  // name is now free (O_EXCL, so that nothing that appeared meanwhile is
  // taken either).
  int create_own_file(const char* name) override {
    constexpr int OWN = O_RDWR | O_CREAT | O_NOFOLLOW;
    int fd = open_regular_file(name, OWN, true);
    if (fd < 0 && (errno == ELOOP || errno == EMLINK)) {
      if (::unlink(name) != 0) return noted(-1);
      fd = open_regular_file(name, OWN | O_EXCL, true);
    }
    return noted(emptied(fd));
  }
  int open_own_file(const char* name) override {
    return noted(usable_handle(open_regular_file(name, O_RDWR | O_NOFOLLOW, true)));
  }
  // An unnamed file in the folder for temporary files where the file system
  // can make one; elsewhere a file made under a fresh name and unlinked at
  // once, so that only the handle leads to it.
  int create_temporary_file() override {
    int fd = ::open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      std::string name = std::string(P_tmpdir) + "/savnotes-work-XXXXXX";
      fd = mkostemp(name.data(), O_CLOEXEC);
      if (fd >= 0 && ::unlink(name.c_str()) != 0) {
        ::close(fd);
        fd = -1;
      }
    }
    return noted(usable_handle(fd));
  }
  // A short count is passed on as short: the caller decides what it means.
  long read_at(int handle, int64_t position, void* buffer, size_t n) override {
    ssize_t got;
    do {
      got = ::pread(handle, buffer, n, position);
    } while (got < 0 && errno == EINTR);
    if (got < 0) note_failure();
    return got;
  }
  // A write the system takes only part of is carried on from where it
  // stopped, so that the write that fails says why (a full disk, mostly);
  // what got through is still passed on as a short count.
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
    const char* bytes = static_cast<const char*>(buffer);
    ssize_t put = 0;
    while (static_cast<size_t>(put) < n) {
      ssize_t more = ::pwrite(handle, bytes + put, n - static_cast<size_t>(put), position + put);
      if (more < 0 && errno == EINTR) continue;
      if (more < 0) {
        note_failure();
        if (put == 0) put = -1;
      }
      if (more <= 0) break;
      put += more;
    }
    if (put > 0 && static_cast<size_t>(handle) < maps_.size()) {
      FileMap& map = maps_[static_cast<size_t>(handle)];
      if (map.base != nullptr && position + put > map.known_length)
        map.known_length = position + put;
    }
    return put;
  }
  const void* view_at(int handle, int64_t position, size_t n) override {
    if (handle <= 0 || position < 0) return nullptr;
    int64_t end = position + static_cast<int64_t>(n);
    if (static_cast<size_t>(handle) < maps_.size()) {
      // A map that met the file cut short under it shows zeros where pages
      // were: it is made again from what the file now holds.
      if (file_map_guard_spoiled(maps_[static_cast<size_t>(handle)].base)) unmap(handle);
      const FileMap& map = maps_[static_cast<size_t>(handle)];
      if (map.base != nullptr && end <= map.known_length && static_cast<size_t>(end) <= map.mapped)
        return map.base + position;
    }
    return view_after_remap(handle, position, end);
  }
  int64_t file_length(int handle) override {
    struct stat info;
    if (fstat(handle, &info) != 0) return noted(-1);
    return info.st_size;
  }
  bool sync_file(int handle) override { return noted(fsync(handle)) == 0; }
  bool close_file(int handle) override {
    unmap(handle);
    return noted(::close(handle)) == 0;
  }

  bool file_exists(const char* name) override {
    struct stat info;
    return ::stat(name, &info) == 0;
  }
  bool regular_file(const char* name) override {
    struct stat info;
    return ::stat(name, &info) == 0 && S_ISREG(info.st_mode);
  }
  bool remove_file(const char* name) override { return noted(::unlink(name)) == 0; }
  bool sync_directory_of(const char* name) override {
    bool synced = true;
    for (const std::string& directory : directories_holding(name)) {
      int fd = noted(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (fd < 0) return false;
      synced = noted(fsync(fd)) == 0 && synced;
      ::close(fd);
    }
    return synced;
  }
  // Asked of the effective ids, as the open itself would be; a read-only
  // file system answers no as well.
  bool can_create_beside(const char* name) override {
    return faccessat(AT_FDCWD, directory_of(name).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  }
  // flock locks belong to the open file description, so a second open of
  // the same file in this process conflicts as another process would.
  bool lock_file(int handle, bool exclusive) override {
    int result;
    do {
      result = flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return noted(result) == 0;
  }
  FileFailure last_failure() override { return last_failure_; }

 private:
  // Keeps why a call failed, from errno, and passes its result on.
  void note_failure() {
    last_failure_ =
        errno == ENOSPC || errno == EDQUOT ? FileFailure::DISK_FULL : FileFailure::OTHER;
  }
  template <typename Result>
  Result noted(Result result) {
    if (result < 0) note_failure();
    return result;
  }

  // The opened file cut to length 0, as a handle. Truncating a file that
  // another handle has mapped would leave that map showing bytes past the
  // new end, which fault when touched: every map of the same file starts
  // afresh.
  int emptied(int fd) {
    if (fd < 0) return -1;
    struct stat info;
    if (ftruncate(fd, 0) != 0 || fstat(fd, &info) != 0) {
      ::close(fd);
      return -1;
    }
    for (size_t other = 0; other < maps_.size(); ++other)
      if (maps_[other].base != nullptr && maps_[other].device == info.st_dev &&
          maps_[other].inode == info.st_ino)
        unmap(static_cast<int>(other));
    return usable_handle(fd);
  }
  // Measures the file and maps it anew if the view lies past the map.
  const void* view_after_remap(int handle, int64_t position, int64_t end) {
    struct stat info;
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || end > info.st_size) return nullptr;
    if (static_cast<size_t>(handle) >= maps_.size()) maps_.resize(static_cast<size_t>(handle) + 1);
    FileMap& map = maps_[static_cast<size_t>(handle)];
    if (map.base == nullptr || map.device != info.st_dev || map.inode != info.st_ino ||
        static_cast<size_t>(end) > map.mapped) {
      unmap(handle);
      size_t size = MIN_MAP_SIZE;
      while (size < static_cast<size_t>(info.st_size) * 2) size *= 2;
      void* base = mmap(nullptr, size, PROT_READ, MAP_SHARED, handle, 0);
      if (base == MAP_FAILED) return nullptr;
      file_map_guard_add(base, size);
      map.base = static_cast<uint8_t*>(base);
      map.mapped = size;
      map.device = info.st_dev;
      map.inode = info.st_ino;
    }
    map.known_length = info.st_size;
    return map.base + position;
  }
  void unmap(int handle) {
    if (handle <= 0 || static_cast<size_t>(handle) >= maps_.size()) return;
    FileMap& map = maps_[static_cast<size_t>(handle)];
    if (map.base != nullptr) {
      file_map_guard_remove(map.base);
      munmap(map.base, map.mapped);
    }
    map = FileMap{};
  }

  std::vector<FileMap> maps_;
  FileFailure last_failure_ = FileFailure::OTHER;
};

PosixFileIo posix_io;
FileIo* installed = &posix_io;

}  // namespace

FileIo& file_io() { return *installed; }

FileIo& posix_file_io() { return posix_io; }

void file_io_install(FileIo* io) { installed = io ? io : &posix_io; }
