// The in-memory file systems and the fault-injecting, counting seam.
#include "support/file_io_twins.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// What the kind list says of one IoCall, kept in an array whose index is the enumerator's value.
struct IoCallKindFacts {
  const char* name;
  bool for_writing;
};

// Built from the same list as the enum, so entry i describes the enumerator of value i. READ, for
// instance, is third in the list, has value 2 and finds "read" at index 2. No separate order has
// to be kept in step by hand.
constexpr IoCallKindFacts IO_CALL_KIND_FACTS[] = {
#define IO_CALL_FACTS(kind, name, for_writing) {name, for_writing},
    IO_CALL_KIND_LIST(IO_CALL_FACTS)
#undef IO_CALL_FACTS
};

}  // namespace

const char* io_call_name(IoCall kind) { return IO_CALL_KIND_FACTS[static_cast<int>(kind)].name; }

bool io_call_for_writing(IoCall kind) {
  return IO_CALL_KIND_FACTS[static_cast<int>(kind)].for_writing;
}

// ---- MemoryFileIo ----------------------------------------------------------

int MemoryFileIo::next_handle() const {
  // Lowest free handle above 0, as an operating system reuses descriptors.
  int handle = 1;
  while (open_.count(handle)) ++handle;
  return handle;
}

// The pointer goes into the handle table, so it holds only until that handle is closed. Null means
// the handle is not open, which callers turn into their own failure value.
MemoryFileIo::Bytes* MemoryFileIo::lookup(int handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

bool MemoryFileIo::unopenable(const char* name) const {
  return std::find(unopenable_.begin(), unopenable_.end(), name) != unopenable_.end();
}

int MemoryFileIo::open_file(const char* name) {
  if (unopenable(name)) return -1;
  auto it = files_.find(name);
  if (it == files_.end()) return -1;
  int handle = next_handle();
  // The handle shares the file's bytes rather than copying them, so two handles on one name see
  // each other's writes.
  open_[handle] = it->second;
  return handle;
}

int MemoryFileIo::open_read_only(const char* name) {
  int handle = open_file(name);
  // Only a real handle is noted; a failed open returns -1, which must not enter the list.
  if (handle > 0) read_only_.push_back(handle);
  return handle;
}

bool MemoryFileIo::read_only(int handle) const {
  return std::find(read_only_.begin(), read_only_.end(), handle) != read_only_.end();
}

int MemoryFileIo::create_new_file(const char* name) {
  if (file_exists(name)) return -1;
  return create_file(name);
}

int MemoryFileIo::create_file(const char* name) {
  if (unopenable(name)) return -1;
  Bytes& bytes = files_[name];
  // An existing file is emptied in place, not given a new vector, so handles already open on it
  // see the truncation and locks keyed by the vector's address still apply.
  if (bytes)
    bytes->clear();
  else
    bytes = std::make_shared<std::vector<uint8_t>>();
  int handle = next_handle();
  open_[handle] = bytes;
  return handle;
}

int MemoryFileIo::create_own_file(const char* name) { return create_file(name); }

int MemoryFileIo::open_own_file(const char* name) { return open_file(name); }

int MemoryFileIo::create_temporary_file() {
  if (!temporary_files_) return -1;
  int handle = next_handle();
  // The bytes are held by the handle table alone and never enter files_, so no name finds them and
  // erasing the handle at close frees them.
  open_[handle] = std::make_shared<std::vector<uint8_t>>();
  temporary_.push_back(handle);
  ++temporary_files_made_;
  return handle;
}

long MemoryFileIo::read_at(int handle, int64_t position, void* buffer, size_t n) {
  Bytes* bytes = lookup(handle);
  if (bytes == nullptr || position < 0) return -1;
  const std::vector<uint8_t>& data = **bytes;
  // A negative position is already refused, so the cast keeps its value. A read at or past the end
  // returns 0, which is end of file, not failure.
  if (static_cast<uint64_t>(position) >= data.size()) return 0;
  size_t available = data.size() - static_cast<size_t>(position);
  // A read that crosses the end is cut short: with 10 bytes in the file, asking for 5 at position
  // 8 has 2 available and returns 2.
  size_t count = std::min(n, available);
  std::memcpy(buffer, data.data() + position, count);
  return static_cast<long>(count);
}

long MemoryFileIo::write_at(int handle, int64_t position, const void* buffer, size_t n) {
  Bytes* bytes = lookup(handle);
  if (bytes == nullptr || position < 0 || read_only(handle)) return -1;
  std::vector<uint8_t>& data = **bytes;
  // Writing past the end leaves a hole of zeros, as a sparse file reads.
  size_t end = static_cast<size_t>(position) + n;
  // The file only grows here, and a write inside it keeps the tail. With 3 bytes held, writing 2
  // at position 6 gives an end of 8, and bytes 3 to 5 read as zero.
  if (data.size() < end) data.resize(end, 0);
  if (n > 0) std::memcpy(data.data() + position, buffer, n);
  return static_cast<long>(n);
}

int64_t MemoryFileIo::file_length(int handle) {
  Bytes* bytes = lookup(handle);
  return bytes == nullptr ? -1 : static_cast<int64_t>((*bytes)->size());
}

bool MemoryFileIo::sync_file(int handle) { return lookup(handle) != nullptr; }

bool MemoryFileIo::close_file(int handle) {
  // The lock goes first, because drop_lock finds the file through the handle's entry in open_,
  // which the last line of this method erases.
  drop_lock(handle);
  temporary_.erase(std::remove(temporary_.begin(), temporary_.end(), handle), temporary_.end());
  // Handle numbers are reused, so a number left in this list would make the next file to receive
  // it refuse writes.
  read_only_.erase(std::remove(read_only_.begin(), read_only_.end(), handle), read_only_.end());
  return open_.erase(handle) == 1;
}

bool MemoryFileIo::file_exists(const char* name) {
  return files_.count(name) == 1 || unopenable(name);
}

bool MemoryFileIo::regular_file(const char* name) {
  return file_exists(name) &&
         std::find(irregular_.begin(), irregular_.end(), name) == irregular_.end();
}

// Only the name goes. Handles still open share the bytes and can go on reading and writing them,
// as with an unlinked file.
bool MemoryFileIo::remove_file(const char* name) { return files_.erase(name) == 1; }

bool MemoryFileIo::can_create_beside(const char*) { return directory_writable_; }

bool MemoryFileIo::sync_directory_of(const char*) { return true; }

// Locks belong to the file's byte vector, so two handles on the same file compete while handles on
// different files do not. The call never waits: a conflict returns false and leaves the present
// holders as they were.
bool MemoryFileIo::lock_file(int handle, bool exclusive) {
  Bytes* bytes = lookup(handle);
  if (bytes == nullptr) return false;
  LockHolders& holders = locks_[bytes->get()];
  // The caller's own lock does not count against it, so a handle can change between shared and
  // exclusive. If handles 1 and 2 both hold shared locks, handle 1 asking for exclusive is refused
  // until 2 lets go.
  std::vector<int> others;
  for (int h : holders.handles)
    if (h != handle) others.push_back(h);
  if (!others.empty() && (exclusive || holders.exclusive)) return false;
  holders.handles = others;
  // The list was rebuilt without this handle, so asking again does not enter it twice and one
  // erase in drop_lock releases it.
  holders.handles.push_back(handle);
  holders.exclusive = exclusive;
  return true;
}

void MemoryFileIo::drop_lock(int handle) {
  Bytes* bytes = lookup(handle);
  if (bytes == nullptr) return;
  auto it = locks_.find(bytes->get());
  if (it == locks_.end()) return;
  auto& handles = it->second.handles;
  handles.erase(std::remove(handles.begin(), handles.end(), handle), handles.end());
  // An entry without holders is removed, so no exclusive flag or vector address outlives the locks
  // it described.
  if (handles.empty()) locks_.erase(it);
}

void MemoryFileIo::put_file(const std::string& name, std::vector<uint8_t> bytes) {
  // Replaces the contents in place so that handles already open see them.
  Bytes& slot = files_[name];
  if (slot)
    *slot = std::move(bytes);
  else
    slot = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
}

bool MemoryFileIo::has_file(const std::string& name) const { return files_.count(name) == 1; }

std::vector<uint8_t> MemoryFileIo::file_bytes(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? std::vector<uint8_t>{} : *it->second;
}

size_t MemoryFileIo::file_size(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? 0 : it->second->size();
}

// The files stay, as after a process exit; a new open finds the bytes as they were last written.
void MemoryFileIo::close_all() {
  open_.clear();
  read_only_.clear();
  locks_.clear();
}

// ---- PowerCutFileIo -------------------------------------------------------

namespace {

// "a/b/c" gives "a/b" and a name without a slash gives the empty string. The results are only
// compared with each other, to tell which names one directory sync covers.
std::string directory_of(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash);
}

// Whether the `index`th change not yet stable survives a cut.
bool cut_keeps(CutKeeps keeps, size_t index) {
  return keeps == CutKeeps::EVERYTHING || (keeps == CutKeeps::EVERY_OTHER && index % 2 == 0);
}

}  // namespace

// Used both for the live contents and for replaying pending changes after a cut, so a replayed
// change has the same effect on length and holes as it had when made.
void PowerCutFileIo::apply_write(std::vector<uint8_t>& bytes, const PendingWrite& change) {
  if (change.truncate) {
    bytes.clear();
    return;
  }
  size_t end = static_cast<size_t>(change.position) + change.bytes.size();
  if (bytes.size() < end) bytes.resize(end, 0);
  std::copy(change.bytes.begin(), change.bytes.end(), bytes.begin() + change.position);
}

// Handles lead to inode numbers, not names, and inodes are never erased. A handle therefore keeps
// working after its name is removed or made to point elsewhere.
PowerCutFileIo::Inode* PowerCutFileIo::lookup(int handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &inodes_[it->second];
}

int PowerCutFileIo::open_file(const char* name) {
  auto it = names_.find(name);
  if (it == names_.end()) return -1;
  int handle = 1;
  while (open_.count(handle)) ++handle;
  open_[handle] = it->second;
  return handle;
}

int PowerCutFileIo::open_read_only(const char* name) {
  int handle = open_file(name);
  if (handle > 0) read_only_.push_back(handle);
  return handle;
}

int PowerCutFileIo::create_new_file(const char* name) {
  if (names_.count(name) == 1) return -1;
  return create_file(name);
}

int PowerCutFileIo::create_file(const char* name) {
  auto it = names_.find(name);
  if (it != names_.end()) {
    Inode& inode = inodes_[it->second];
    // The truncation takes effect at once for the running system but is queued like a write, so a
    // power cut before the next sync can bring the old contents back.
    PendingWrite cut{true, 0, {}};
    apply_write(inode.current, cut);
    inode.pending.push_back(cut);
  } else {
    int inode = next_inode_++;
    // The lookup itself creates the empty inode. Its name is then recorded as pending, since it is
    // not stable until its directory is synced.
    inodes_[inode];
    names_[name] = inode;
    pending_names_.push_back({name, inode});
  }
  return open_file(name);
}

int PowerCutFileIo::create_own_file(const char* name) { return create_file(name); }

int PowerCutFileIo::open_own_file(const char* name) { return open_file(name); }

long PowerCutFileIo::read_at(int handle, int64_t position, void* buffer, size_t n) {
  Inode* inode = lookup(handle);
  if (inode == nullptr || position < 0) return -1;
  const std::vector<uint8_t>& data = inode->current;
  if (static_cast<uint64_t>(position) >= data.size()) return 0;
  size_t count = std::min(n, data.size() - static_cast<size_t>(position));
  std::memcpy(buffer, data.data() + position, count);
  return static_cast<long>(count);
}

long PowerCutFileIo::write_at(int handle, int64_t position, const void* buffer, size_t n) {
  Inode* inode = lookup(handle);
  if (inode == nullptr || position < 0 ||
      std::find(read_only_.begin(), read_only_.end(), handle) != read_only_.end())
    return -1;
  // An empty write must not be queued: it would take up an index and so shift which later changes
  // EVERY_OTHER keeps.
  if (n == 0) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  PendingWrite change{false, position, std::vector<uint8_t>(in, in + n)};
  apply_write(inode->current, change);
  inode->pending.push_back(std::move(change));
  return static_cast<long>(n);
}

int64_t PowerCutFileIo::file_length(int handle) {
  Inode* inode = lookup(handle);
  return inode == nullptr ? -1 : static_cast<int64_t>(inode->current.size());
}

// Makes the contents stable but not the name. A new file that is synced while its directory is not
// still has no name after a cut that keeps nothing.
bool PowerCutFileIo::sync_file(int handle) {
  Inode* inode = lookup(handle);
  if (inode == nullptr) return false;
  inode->stable = inode->current;
  inode->pending.clear();
  return true;
}

bool PowerCutFileIo::close_file(int handle) {
  read_only_.erase(std::remove(read_only_.begin(), read_only_.end(), handle), read_only_.end());
  return open_.erase(handle) == 1;
}

bool PowerCutFileIo::file_exists(const char* name) { return names_.count(name) == 1; }

bool PowerCutFileIo::regular_file(const char* name) { return file_exists(name); }

bool PowerCutFileIo::remove_file(const char* name) {
  if (names_.erase(name) != 1) return false;
  pending_names_.push_back({name, -1});
  return true;
}

// Makes stable all pending name changes in the directory of the given name, not just that name's
// own: syncing for "a/x" also settles "a/y" but leaves "b/z" waiting. Changes are applied in the
// order made, so a create followed by a remove ends with the name gone.
bool PowerCutFileIo::sync_directory_of(const char* name) {
  std::string directory = directory_of(name);
  std::vector<PendingName> elsewhere;
  for (const PendingName& change : pending_names_) {
    if (directory_of(change.name) != directory) {
      elsewhere.push_back(change);
    } else if (change.inode < 0) {
      stable_names_.erase(change.name);
    } else {
      stable_names_[change.name] = change.inode;
    }
  }
  pending_names_ = elsewhere;
  return true;
}

bool PowerCutFileIo::lock_file(int handle, bool) { return open_.count(handle) == 1; }

void PowerCutFileIo::put_file(const std::string& name, std::vector<uint8_t> bytes) {
  // A new inode is made even when the name exists, so handles already open keep the old contents,
  // unlike MemoryFileIo's put_file, which replaces them in place.
  int inode = next_inode_++;
  inodes_[inode].current = bytes;
  inodes_[inode].stable = std::move(bytes);
  names_[name] = inode;
  stable_names_[name] = inode;
}

std::vector<uint8_t> PowerCutFileIo::file_bytes(const std::string& name) const {
  auto it = names_.find(name);
  return it == names_.end() ? std::vector<uint8_t>{} : inodes_.at(it->second).current;
}

// Names and contents are settled separately, so a name may survive with contents that did not, or
// the reverse. Afterwards the running and the stable view are equal and nothing is pending, so the
// test can carry on as after a restart.
void PowerCutFileIo::power_cut(CutKeeps keeps) {
  for (size_t i = 0; i < pending_names_.size(); ++i) {
    if (!cut_keeps(keeps, i)) continue;
    const PendingName& change = pending_names_[i];
    if (change.inode < 0)
      stable_names_.erase(change.name);
    else
      stable_names_[change.name] = change.inode;
  }
  pending_names_.clear();
  names_ = stable_names_;
  for (auto& [number, inode] : inodes_) {
    // Indexes restart for each inode. With a truncation and then writes of bytes 0-3 and 4-7
    // pending, EVERY_OTHER keeps indexes 0 and 2: the file is emptied, then grows to 8 bytes with
    // zeros in the first four.
    for (size_t i = 0; i < inode.pending.size(); ++i)
      if (cut_keeps(keeps, i)) apply_write(inode.stable, inode.pending[i]);
    inode.pending.clear();
    inode.current = inode.stable;
  }
  open_.clear();
  read_only_.clear();
}

// ---- FaultyFileIo ----------------------------------------------------------

void FaultyFileIo::inject(IoCall kind, long nth, FaultMode mode, FaultSpan span) {
  armed_ = true;
  fault_kind_ = kind;
  // The mark is absolute, so nth counts from now: after 4 writes, nth 1 sets it to 5 and the next
  // write fires it.
  fault_at_ = count(kind) + nth;
  fault_mode_ = mode;
  fault_span_ = span;
  faults_delivered_ = 0;
}

void FaultyFileIo::inject_crash(long nth, FaultMode mode) {
  armed_ = false;
  crash_armed_ = true;
  crash_by_kind_ = false;
  crash_at_ = total_count_ + nth;
  fault_mode_ = mode;
  faults_delivered_ = 0;
}

void FaultyFileIo::inject_crash_at(IoCall kind, long nth, FaultMode mode) {
  // This call must come first: it arms the crash but also clears crash_by_kind_ and sets
  // crash_at_, both of which are overwritten below.
  inject_crash(0, mode);
  // Holds the crash off until take_call sees the chosen call and puts that call's total here.
  crash_at_ = LONG_MAX;
  crash_by_kind_ = true;
  crash_kind_ = kind;
  crash_kind_at_ = counts_[static_cast<int>(kind)] + nth;
}

void FaultyFileIo::reset_counts() {
  std::fill(std::begin(counts_), std::end(counts_), 0);
  total_count_ = 0;
  log_.clear();
  // Armed marks are absolute counts, so they would fall at the wrong calls once the counters
  // restart; a test must arm its fault after the reset.
  armed_ = false;
  crash_armed_ = false;
  crash_by_kind_ = false;
  faults_delivered_ = 0;
}

// Every counted call passes through here before the inner seam is touched. It advances the
// counters, decides on a fault and logs the call, and it leaves in call_mode_ how the fault
// behaves, which is valid only until the next call.
bool FaultyFileIo::take_call(IoCall kind, int handle, int64_t position, size_t size) {
  long number = ++counts_[static_cast<int>(kind)];
  long total = ++total_count_;
  bool faulted =
      armed_ && kind == fault_kind_ &&
      (number == fault_at_ || (fault_span_ == FaultSpan::FROM_THEN_ON && number > fault_at_));
  call_mode_ = fault_mode_;
  // From here a crash by kind is an ordinary crash by total: if the chosen sync is call 17
  // overall, crash_at_ becomes 17 and calls 18 onward fail whatever their kind.
  if (crash_armed_ && crash_by_kind_ && kind == crash_kind_ && number == crash_kind_at_)
    crash_at_ = total;
  if (crash_armed_ && total >= crash_at_) {
    faulted = true;
    // Only the call at the instant of the crash can be torn; after it
    // nothing gets through.
    if (total > crash_at_) call_mode_ = FaultMode::FAIL;
  }
  IoCallRecord record{kind, handle, position, size, faulted};
  // The increment runs only for a faulted call, and the record is stored only for the first, so
  // later failures do not hide where the trouble began.
  if (faulted && faults_delivered_++ == 0) first_fault_ = record;
  if (logging_) log_.push_back(record);
  return faulted;
}

void FaultyFileIo::forget_handle(int handle) {
  auto it = std::find(open_.begin(), open_.end(), handle);
  if (it != open_.end()) open_.erase(it);
}

void FaultyFileIo::close_all_open() {
  // Goes straight to the inner seam, so these closes are neither counted nor logged, and an armed
  // crash cannot stop them.
  for (int handle : open_) inner().close_file(handle);
  open_.clear();
}

// The fault is decided before `open` runs, so a failed create neither makes nor truncates a file
// below.
template <typename Open>
int FaultyFileIo::opened(IoCall kind, Open open) {
  if (take_call(kind, -1, 0, 0)) return -1;
  int handle = open();
  if (handle > 0) open_.push_back(handle);
  return handle;
}

// A shortened transfer really takes place below, and its count is returned: 7 bytes asked for
// become 3. The log still shows the 7 asked for.
template <typename Transfer>
long FaultyFileIo::transferred(IoCall kind, int handle, int64_t position, size_t n,
                               Transfer transfer) {
  if (!take_call(kind, handle, position, n)) return transfer(n);
  if (call_mode_ == FaultMode::FAIL) return -1;
  return transfer(n / 2);
}

int FaultyFileIo::open_file(const char* name) {
  return opened(IoCall::OPEN, [&] { return inner().open_file(name); });
}

int FaultyFileIo::open_read_only(const char* name) {
  return opened(IoCall::OPEN_READ_ONLY, [&] { return inner().open_read_only(name); });
}

int FaultyFileIo::create_new_file(const char* name) {
  return opened(IoCall::CREATE, [&] { return inner().create_new_file(name); });
}

int FaultyFileIo::create_file(const char* name) {
  return opened(IoCall::CREATE, [&] { return inner().create_file(name); });
}

int FaultyFileIo::create_own_file(const char* name) {
  return opened(IoCall::CREATE, [&] { return inner().create_own_file(name); });
}

int FaultyFileIo::create_temporary_file() {
  return opened(IoCall::CREATE, [&] { return inner().create_temporary_file(); });
}

int FaultyFileIo::open_own_file(const char* name) {
  return opened(IoCall::OPEN, [&] { return inner().open_own_file(name); });
}

long FaultyFileIo::read_at(int handle, int64_t position, void* buffer, size_t n) {
  return transferred(IoCall::READ, handle, position, n, [&](size_t count) {
    return inner().read_at(handle, position, buffer, count);
  });
}

long FaultyFileIo::write_at(int handle, int64_t position, const void* buffer, size_t n) {
  return transferred(IoCall::WRITE, handle, position, n, [&](size_t count) {
    return inner().write_at(handle, position, buffer, count);
  });
}

int64_t FaultyFileIo::file_length(int handle) {
  if (take_call(IoCall::LENGTH, handle, 0, 0)) return -1;
  return inner().file_length(handle);
}

bool FaultyFileIo::sync_file(int handle) {
  if (take_call(IoCall::SYNC, handle, 0, 0)) return false;
  return inner().sync_file(handle);
}

bool FaultyFileIo::close_file(int handle) {
  // A failed close does not reach the inner seam, so the handle stays open there and stays in
  // open_, where close_all_open can still find it.
  if (take_call(IoCall::CLOSE, handle, 0, 0)) return false;
  bool closed = inner().close_file(handle);
  if (closed) forget_handle(handle);
  return closed;
}

bool FaultyFileIo::file_exists(const char* name) {
  // A fault here looks to the caller just like a name that does not exist, since the result has no
  // separate failure value.
  if (take_call(IoCall::EXISTS, -1, 0, 0)) return false;
  return inner().file_exists(name);
}

bool FaultyFileIo::regular_file(const char* name) {
  if (take_call(IoCall::EXISTS, -1, 0, 0)) return false;
  return inner().regular_file(name);
}

bool FaultyFileIo::remove_file(const char* name) {
  if (take_call(IoCall::REMOVE, -1, 0, 0)) return false;
  return inner().remove_file(name);
}

bool FaultyFileIo::sync_directory_of(const char* name) {
  if (take_call(IoCall::SYNC_DIR, -1, 0, 0)) return false;
  return inner().sync_directory_of(name);
}

bool FaultyFileIo::lock_file(int handle, bool exclusive) {
  if (take_call(IoCall::LOCK, handle, 0, 0)) return false;
  return inner().lock_file(handle, exclusive);
}
