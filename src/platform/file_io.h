// Files by handle: the one seam through which the program touches its files
// (the index files, the note data file and the sort data file). The program
// runs on the POSIX implementation; tests and the fuzzer install their own
// to fail, shorten or redirect any call.
#pragma once

#include <cstddef>
#include <cstdint>

// Why a call on the seam failed, as far as the program tells the user: a
// full disk (no space left, or the user's quota used up), or anything else.
enum class FileFailure { OTHER, DISK_FULL };

// Every open below gives a handle only on a regular file: a fifo, a
// directory or a device is refused (-1), and found so without waiting.
class FileIo {
 public:
  virtual ~FileIo() = default;
  // Open an existing file / create or truncate one, for reading and writing.
  // Result: a handle above 0, or -1 on failure. A name that is a symbolic
  // link is followed, so a register may be a link the user made.
  virtual int open_file(const char* name) = 0;
  virtual int create_file(const char* name) = 0;
  // Opens an existing file for reading only; writes through the handle
  // fail. A lock can still be taken on it. Same result as open_file.
  virtual int open_read_only(const char* name) = 0;
  // Creates a file that must not exist yet; -1 when it exists or on failure.
  virtual int create_new_file(const char* name) = 0;
  // The program's own files (the report's work files, a journal), which no
  // one else has a reason to name: they are never made or written through a
  // link. create_own_file creates or empties the file as create_file does,
  // but a name that is a symbolic link, or a second name of a file that has
  // others, is first removed (what it led to is left untouched) and a new
  // file made in its place. open_own_file opens it again for reading and
  // writing and refuses such a name. Same results as open_file.
  virtual int create_own_file(const char* name) = 0;
  virtual int open_own_file(const char* name) = 0;
  // A new, empty work file for reading and writing that no name leads to,
  // made in the system's folder for temporary files (never beside the
  // register): it is gone once its handle is closed or the process ends in
  // any way, so nothing is left behind by a crash. -1 when none can be made,
  // and by default, so that a layer that cannot make one says so.
  virtual int create_temporary_file() { return -1; }
  // Positioned transfers; result: bytes transferred, -1 on failure.
  virtual long read_at(int handle, int64_t position, void* buffer, size_t n) = 0;
  virtual long write_at(int handle, int64_t position, const void* buffer, size_t n) = 0;
  // Current length in bytes, -1 on failure.
  virtual int64_t file_length(int handle) = 0;
  // The `n` bytes at `position` as read_at would give them now, seen in
  // place without a copy or a system call, or nullptr when this layer cannot
  // show them so (the caller then uses read_at). The view is read-only and
  // lasts until the next call on the seam. None by default, so that a layer
  // that changes reads never has them bypassed.
  virtual const void* view_at(int handle, int64_t position, size_t n) {
    (void)handle;
    (void)position;
    (void)n;
    return nullptr;
  }
  // Forces written data to stable storage; false on failure.
  virtual bool sync_file(int handle) = 0;
  // false on failure.
  virtual bool close_file(int handle) = 0;

  // Whether a file of that name exists (whatever it is and whether or not it
  // can be opened).
  virtual bool file_exists(const char* name) = 0;
  // Whether the name, links followed, is a regular file; looking never
  // waits, whatever the name is.
  virtual bool regular_file(const char* name) = 0;
  // Removes the name; false on failure (a missing file is a failure).
  virtual bool remove_file(const char* name) = 0;
  // Forces the directory entry of `name` (its creation or removal) to
  // stable storage; false on failure. Where the name is a symbolic link,
  // the entry of the file it leads to is forced as well, since a file made
  // through the link has its entry in the link's target directory.
  virtual bool sync_directory_of(const char* name) = 0;
  // Whether a new file could be made now in the directory that holds
  // `name`, judged without making one.
  virtual bool can_create_beside(const char* name) = 0;
  // Takes an advisory lock on the open file without waiting, exclusive or
  // shared; false when another process holds a lock that conflicts. The lock
  // goes with the handle's close.
  virtual bool lock_file(int handle, bool exclusive) = 0;
  // Why the last call that failed did, kept until another fails: asked
  // right after a failed call, it tells a full disk from other failures.
  // OTHER for a seam that cannot tell.
  virtual FileFailure last_failure() { return FileFailure::OTHER; }
};

// A seam that hands every call to another; layers that change some calls
// (the journal; in tests the fault injector and the recorders) derive from
// it, and a new call on the seam is forwarded here once for all of them.
// Views are the exception: they are not passed on unless the layer says so,
// since a view would go around the layer's own read_at.
class ForwardingFileIo : public FileIo {
 public:
  explicit ForwardingFileIo(FileIo& inner) : inner_(inner) {}
  // Never copied: a copy would hold its own state over the same seam, and a
  // layer built over another layer would be taken for a copy of it.
  ForwardingFileIo(const ForwardingFileIo&) = delete;
  ForwardingFileIo& operator=(const ForwardingFileIo&) = delete;
  int open_file(const char* name) override { return inner_.open_file(name); }
  int create_file(const char* name) override { return inner_.create_file(name); }
  int open_read_only(const char* name) override { return inner_.open_read_only(name); }
  int create_new_file(const char* name) override { return inner_.create_new_file(name); }
  int create_own_file(const char* name) override { return inner_.create_own_file(name); }
  int open_own_file(const char* name) override { return inner_.open_own_file(name); }
  int create_temporary_file() override { return inner_.create_temporary_file(); }
  long read_at(int handle, int64_t position, void* buffer, size_t n) override {
    return inner_.read_at(handle, position, buffer, n);
  }
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
    return inner_.write_at(handle, position, buffer, n);
  }
  int64_t file_length(int handle) override { return inner_.file_length(handle); }
  bool sync_file(int handle) override { return inner_.sync_file(handle); }
  bool close_file(int handle) override { return inner_.close_file(handle); }
  bool file_exists(const char* name) override { return inner_.file_exists(name); }
  bool regular_file(const char* name) override { return inner_.regular_file(name); }
  bool remove_file(const char* name) override { return inner_.remove_file(name); }
  bool sync_directory_of(const char* name) override { return inner_.sync_directory_of(name); }
  bool can_create_beside(const char* name) override { return inner_.can_create_beside(name); }
  bool lock_file(int handle, bool exclusive) override {
    return inner_.lock_file(handle, exclusive);
  }
  FileFailure last_failure() override { return inner_.last_failure(); }

 protected:
  FileIo& inner() { return inner_; }

 private:
  FileIo& inner_;
};

// The seam in force; the POSIX one unless a test installed another.
FileIo& file_io();
// The POSIX implementation itself, for a layer that stacks on it.
FileIo& posix_file_io();
// nullptr puts the POSIX implementation back.
void file_io_install(FileIo* io);
