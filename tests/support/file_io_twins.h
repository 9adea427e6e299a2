// Three twins of the file seam for tests, the fuzzer and the benchmark.
//
// `MemoryFileIo` is a file system in memory: named byte vectors (links are
// not modelled, so the own-file calls are create_file and open_file), handles
// handed out lowest-free-first as the operating system does, so that a file
// opened after a close receives the closed file's handle again. A handle
// from open_read_only refuses writes, as a descriptor opened O_RDONLY does.
//
// `FaultyFileIo` sits on top of any seam (the POSIX one or a MemoryFileIo),
// passes every call through and counts it by kind (all but can_create_beside,
// which changes nothing, and view_at, which it never gives, so that reads come
// through read_at), and can make the Nth call
// of one kind fail or, for reads and writes, transfer only half of its bytes:
// once, or from that call on. It can also play the process dying: from the
// Nth call of any kind on, every call fails. A fault can say it met a full
// disk, as the POSIX seam says of ENOSPC, so that a disk that fills is
// played by write faults from some call on. It logs each call with its
// handle, position and byte count, so that a test knows exactly which call it
// broke.
//
// `PowerCutFileIo` is a file system in memory that also knows what has
// reached stable storage: a file's writes and truncation only once it is
// synced, the creation and removal of a name only once its directory is. A
// power cut throws away what was not yet stable, or keeps part of it, as a
// disk may; tests use it to find a sync missing or in the wrong place.
//
// None of the classes reports anything itself; what the index does with a failed
// call is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"

// The kinds of call FaultyFileIo counts, logs and can fail, one line each:
// the kind, its name in a test's messages, and whether a call of it is made
// only by a writer (it changes a file or a name, forces one to storage, or
// opens a file for reading and writing): a reader that must change nothing
// makes none of them. The enum, the names and ALL_IO_CALLS are made from this
// one list, so a kind is added here and in the switches over IoCall that the
// compiler then points to.
#define IO_CALL_KIND_LIST(X)          \
  X(OPEN, "open", true)               \
  X(CREATE, "create", true)           \
  X(READ, "read", false)              \
  X(WRITE, "write", true)             \
  X(LENGTH, "length", false)          \
  X(SYNC, "sync", true)               \
  X(CLOSE, "close", false)            \
  X(EXISTS, "exists", false)          \
  X(REMOVE, "remove", true)           \
  X(SYNC_DIR, "sync directory", true) \
  X(LOCK, "lock", false)              \
  X(OPEN_READ_ONLY, "open read-only", false)

enum class IoCall {
#define IO_CALL_ENUMERATOR(kind, name, for_writing) kind,
  IO_CALL_KIND_LIST(IO_CALL_ENUMERATOR)
#undef IO_CALL_ENUMERATOR
};
inline constexpr IoCall ALL_IO_CALLS[] = {
#define IO_CALL_ELEMENT(kind, name, for_writing) IoCall::kind,
    IO_CALL_KIND_LIST(IO_CALL_ELEMENT)
#undef IO_CALL_ELEMENT
};
constexpr int IO_CALL_KINDS = static_cast<int>(std::size(ALL_IO_CALLS));
const char* io_call_name(IoCall kind);
// Whether only a writer makes calls of the kind, as the list above says.
bool io_call_for_writing(IoCall kind);

// FAIL: the call returns its failure value and transfers nothing.
// SHORTEN: a read or write transfers the first half of its bytes (rounded
// down) and returns that count; other kinds treat SHORTEN as FAIL.
enum class FaultMode { FAIL, SHORTEN };
enum class FaultSpan { ONCE, FROM_THEN_ON };

struct IoCallRecord {
  IoCall kind;
  int handle;        // -1 for the calls by name (opens, creates, exists, remove, sync directory)
  int64_t position;  // reads and writes; 0 otherwise
  size_t size;       // bytes asked for by reads and writes
  bool faulted;
};

class MemoryFileIo : public FileIo {
 public:
  int open_file(const char* name) override;
  int create_file(const char* name) override;
  int open_read_only(const char* name) override;
  int create_new_file(const char* name) override;
  int create_own_file(const char* name) override;
  int open_own_file(const char* name) override;
  // A file of no name, gone at its close; refused after
  // set_temporary_files(false).
  int create_temporary_file() override;
  long read_at(int handle, int64_t position, void* buffer, size_t n) override;
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override;
  int64_t file_length(int handle) override;
  bool sync_file(int handle) override;
  bool close_file(int handle) override;
  bool file_exists(const char* name) override;
  bool regular_file(const char* name) override;
  bool remove_file(const char* name) override;
  bool sync_directory_of(const char* name) override;
  // As set_directory_writable says; creates themselves are not refused.
  bool can_create_beside(const char* name) override;
  bool lock_file(int handle, bool exclusive) override;

  // Test controls: the files by name, independent of any handle.
  void set_directory_writable(bool writable) { directory_writable_ = writable; }
  void set_temporary_files(bool allowed) { temporary_files_ = allowed; }
  // Temporary files made so far.
  long temporary_files_made() const { return temporary_files_made_; }
  void put_file(const std::string& name, std::vector<uint8_t> bytes);
  bool has_file(const std::string& name) const;
  std::vector<uint8_t> file_bytes(const std::string& name) const;
  // The length of the file, 0 when there is none; without a copy.
  size_t file_size(const std::string& name) const;
  size_t open_handles() const { return open_.size(); }
  // Closes every handle still open (what a process exit does).
  void close_all();
  // Makes a name exist that cannot be opened (a file without permission):
  // open and create of it fail.
  void put_unopenable(const std::string& name) { unopenable_.push_back(name); }
  // Makes a name exist that is no regular file (a directory, a fifo): open
  // and create of it fail, and regular_file says no.
  void put_irregular(const std::string& name) {
    unopenable_.push_back(name);
    irregular_.push_back(name);
  }

 private:
  using Bytes = std::shared_ptr<std::vector<uint8_t>>;
  int next_handle() const;
  Bytes* lookup(int handle);

  std::map<std::string, Bytes> files_;
  std::map<int, Bytes> open_;
  std::vector<int> read_only_;  // handles opened by open_read_only
  std::vector<int> temporary_;  // handles of temporary files
  // Locks by file: the handles holding one, and whether it is exclusive.
  struct LockHolders {
    std::vector<int> handles;
    bool exclusive = false;
  };
  std::map<const std::vector<uint8_t>*, LockHolders> locks_;
  void drop_lock(int handle);
  std::vector<std::string> unopenable_;
  bool directory_writable_ = true;
  bool temporary_files_ = true;
  long temporary_files_made_ = 0;
  std::vector<std::string> irregular_;
  bool unopenable(const char* name) const;
  bool read_only(int handle) const;
};

class FaultyFileIo : public ForwardingFileIo {
 public:
  explicit FaultyFileIo(FileIo& inner) : ForwardingFileIo(inner) {}

  // Arms one fault: the `nth` call of `kind` from now on (1 = the next one)
  // misbehaves as `mode` says; with FROM_THEN_ON so does every later call of
  // that kind. Replaces any fault armed before and restarts its count.
  void inject(IoCall kind, long nth, FaultMode mode, FaultSpan span = FaultSpan::ONCE);
  // Plays a crash at the `nth` call of any kind from now on (1 = the next):
  // that call and every later one fail. With SHORTEN, a read or write at
  // that instant first transfers half of its bytes, as a write torn by the
  // crash would. Replaces any fault armed before.
  void inject_crash(long nth, FaultMode mode = FaultMode::FAIL);
  // The same crash at the `nth` call of `kind` from now on, whatever calls
  // of other kinds come before it.
  void inject_crash_at(IoCall kind, long nth, FaultMode mode = FaultMode::FAIL);
  // What last_failure says once a fault has been delivered (OTHER unless
  // told); before one, it is the inner seam's answer.
  void set_fault_failure(FileFailure failure) { fault_failure_ = failure; }
  // Disarms the fault or crash and forgets what it delivered.
  void clear_fault() {
    armed_ = false;
    crash_armed_ = false;
    faults_delivered_ = 0;
  }
  // Calls since construction or the last reset_counts, by kind.
  long count(IoCall kind) const { return counts_[static_cast<int>(kind)]; }
  long total_count() const { return total_count_; }
  void reset_counts();
  // Faults delivered since the fault was armed, and the first of them.
  long faults_delivered() const { return faults_delivered_; }
  const IoCallRecord& first_fault() const { return first_fault_; }
  const std::vector<IoCallRecord>& log() const { return log_; }
  void set_logging(bool on) { logging_ = on; }
  // Handles opened or created through this seam and not yet closed.
  const std::vector<int>& open_handles() const { return open_; }
  // Closes every handle still open in the layer below, as a process exit
  // would; a test calls it after the index ended its run by an exception.
  void close_all_open();

  // The calls counted and faulted, each as the kind it is counted as. The
  // rest pass on as ForwardingFileIo passes them: can_create_beside, which
  // asks and changes nothing, uncounted; view_at not at all, so that every
  // read comes through read_at to be counted.
  int open_file(const char* name) override;
  int create_file(const char* name) override;
  int open_read_only(const char* name) override;
  // The own-file calls count as the create and the open they stand for, a
  // temporary file as a create.
  int create_new_file(const char* name) override;
  int create_own_file(const char* name) override;
  int open_own_file(const char* name) override;
  int create_temporary_file() override;
  long read_at(int handle, int64_t position, void* buffer, size_t n) override;
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override;
  int64_t file_length(int handle) override;
  bool sync_file(int handle) override;
  bool close_file(int handle) override;
  // Counted as the look at a name that it is, as file_exists.
  bool regular_file(const char* name) override;
  bool file_exists(const char* name) override;
  bool remove_file(const char* name) override;
  bool sync_directory_of(const char* name) override;
  bool lock_file(int handle, bool exclusive) override;
  FileFailure last_failure() override {
    return faults_delivered_ > 0 ? fault_failure_ : inner().last_failure();
  }

 private:
  // Counts the call and tells whether it is to misbehave.
  bool take_call(IoCall kind, int handle, int64_t position, size_t size);
  // An open or a create of `kind`: counted, failed, or made by `open` and
  // its handle noted.
  template <typename Open>
  int opened(IoCall kind, Open open);
  // A read or write of `n` bytes that `transfer(count)` makes: counted, and
  // failed or cut to half its bytes.
  template <typename Transfer>
  long transferred(IoCall kind, int handle, int64_t position, size_t n, Transfer transfer);
  void forget_handle(int handle);

  long counts_[IO_CALL_KINDS] = {};
  long total_count_ = 0;
  bool armed_ = false;
  bool crash_armed_ = false;
  long crash_at_ = 0;  // value of total_count_ at which the crash happens
  // A crash armed by kind: it happens when that kind's count reaches the mark.
  bool crash_by_kind_ = false;
  IoCall crash_kind_ = IoCall::READ;
  long crash_kind_at_ = 0;
  // How the call take_call last declared faulty is to misbehave.
  FaultMode call_mode_ = FaultMode::FAIL;
  IoCall fault_kind_ = IoCall::READ;
  long fault_at_ = 0;  // value of the kind's count at which the fault fires
  FaultMode fault_mode_ = FaultMode::FAIL;
  FaultSpan fault_span_ = FaultSpan::ONCE;
  long faults_delivered_ = 0;
  FileFailure fault_failure_ = FileFailure::OTHER;
  IoCallRecord first_fault_{};
  bool logging_ = true;
  std::vector<IoCallRecord> log_;
  std::vector<int> open_;
};

// What of the changes not yet stable survives a power cut: none, all (which
// is what a process killed without a power cut leaves), or every other one in
// the order they were made.
enum class CutKeeps { NOTHING, EVERYTHING, EVERY_OTHER };

class PowerCutFileIo : public FileIo {
 public:
  int open_file(const char* name) override;
  int create_file(const char* name) override;
  // A handle whose writes fail, over the same inode as open_file's.
  int open_read_only(const char* name) override;
  int create_new_file(const char* name) override;
  int create_own_file(const char* name) override;
  int open_own_file(const char* name) override;
  long read_at(int handle, int64_t position, void* buffer, size_t n) override;
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override;
  int64_t file_length(int handle) override;
  bool sync_file(int handle) override;
  bool close_file(int handle) override;
  bool file_exists(const char* name) override;
  bool regular_file(const char* name) override;
  bool remove_file(const char* name) override;
  bool sync_directory_of(const char* name) override;
  bool can_create_beside(const char*) override { return true; }
  // Locks are not modelled: every lock is granted.
  bool lock_file(int handle, bool exclusive) override;

  // Test controls. put_file makes a file that is wholly stable already.
  void put_file(const std::string& name, std::vector<uint8_t> bytes);
  bool has_file(const std::string& name) const { return names_.count(name) == 1; }
  std::vector<uint8_t> file_bytes(const std::string& name) const;
  size_t open_handles() const { return open_.size(); }
  // The power fails: every handle is gone and each file and directory is
  // left as its last sync made it, with what `keeps` says of the rest.
  void power_cut(CutKeeps keeps);

 private:
  // One change not yet stable: a write, or a cut to length 0.
  struct PendingWrite {
    bool truncate;
    int64_t position;
    std::vector<uint8_t> bytes;
  };
  struct Inode {
    std::vector<uint8_t> current;
    std::vector<uint8_t> stable;
    std::vector<PendingWrite> pending;
  };
  // One change of a directory not yet stable: a name made to point at an
  // inode, or removed (inode -1).
  struct PendingName {
    std::string name;
    int inode;
  };
  static void apply_write(std::vector<uint8_t>& bytes, const PendingWrite& change);
  Inode* lookup(int handle);

  std::map<int, Inode> inodes_;
  int next_inode_ = 1;
  std::map<std::string, int> names_;         // as the running system sees them
  std::map<std::string, int> stable_names_;  // as a power cut leaves them
  std::vector<PendingName> pending_names_;
  std::map<int, int> open_;     // handle -> inode
  std::vector<int> read_only_;  // handles from open_read_only
};

// Installs a seam for the lifetime of the object and puts the POSIX one back.
class ScopedFileIo {
 public:
  explicit ScopedFileIo(FileIo& io) { file_io_install(&io); }
  ~ScopedFileIo() { file_io_install(nullptr); }
  ScopedFileIo(const ScopedFileIo&) = delete;
  ScopedFileIo& operator=(const ScopedFileIo&) = delete;
};
