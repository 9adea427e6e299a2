// printer.txt through plain descriptors, written in pieces: a failure is
// seen at the write of the piece that meets it, and no gathered byte is left
// unwritten at a pause, a failure's report or the close.
#include "platform/printer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/regular_file_open.h"

bool PrinterFile::still_named() const {
  struct stat named, held;
  return ::stat(name_.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

const std::string* PrinterFile::file_never_printed() const {
  struct stat held, kept;
  if (::fstat(fd_, &held) != 0) return nullptr;
  for (const std::string& name : never_printed_)
    if (::stat(name.c_str(), &kept) == 0 && kept.st_dev == held.st_dev &&
        kept.st_ino == held.st_ino)
      return &name;
  return nullptr;
}

void PrinterFile::start_job() {
  flush();
  failure_.clear();
  job_start_ = -1;
  job_open_ = true;
}

void PrinterFile::end_job() {
  flush();
  job_open_ = false;
}

void PrinterFile::cut_unfinished_job() {
  if (!job_open_) return;
  cancel_job();
  job_open_ = false;
}

bool PrinterFile::open_for_job() {
  // At a job's first byte the file kept open must still be the one of that
  // name: one the user removed or replaced since the last report would take
  // the new report where nobody can read it.
  if (fd_ >= 0 && job_start_ < 0 && !still_named()) close();
  bool created = false;
  if (fd_ < 0) {
    struct stat before;
    created = ::stat(name_.c_str(), &before) != 0 && errno == ENOENT;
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
  // Looked at for every job, as the file kept open may have been given a
  // second name since the last.
  if (job_start_ < 0) {
    if (const std::string* kept = file_never_printed()) {
      // A link that led nowhere has just made the file it names (the
      // journal, which is there only while a change is saved): that empty
      // file goes again, so that nothing is left where the link pointed.
      struct stat made;
      if (created && ::fstat(fd_, &made) == 0 && made.st_size == 0) ::unlink(kept->c_str());
      failure_ = name_ + " is the same file as " + *kept;
      close();
      return false;
    }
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
  // The file is opened, and its length taken, at the job's first byte.
  if (!failure_.empty() || !open_for_job()) return;
  gathered_.append(bytes, n);
  if (gathered_.size() >= WRITE_PIECE) flush();
}

void PrinterFile::flush() {
  const char* bytes = gathered_.data();
  size_t n = gathered_.size();
  while (n > 0 && failure_.empty()) {
    ssize_t written = ::write(fd_, bytes, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure_ = name_ + " cannot be written: " + std::strerror(written < 0 ? errno : ENOSPC);
      break;
    }
    bytes += written;
    n -= static_cast<size_t>(written);
  }
  gathered_.clear();
}

bool PrinterFile::cancel_job() {
  gathered_.clear();
  if (job_start_ < 0) return true;
  // The file is only ever appended to, so the job's bytes are all after
  // the length it had at the job's first byte.
  return ::ftruncate(fd_, job_start_) == 0;
}

void PrinterFile::close() {
  flush();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string PrinterFile::place() const {
  char directory[PATH_MAX];
  if (!name_.empty() && name_[0] == '/') return name_;
  if (::getcwd(directory, sizeof directory) == nullptr) return name_;
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  return path + name_;
}
