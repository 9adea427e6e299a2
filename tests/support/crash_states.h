// Crash states of a recorded stretch of file calls, in the manner of the
// crash-consistency explorers that replay a program's calls against a model
// of what a file system keeps.
//
// `CallRecorder` sits on the file seam over an in-memory file system and
// keeps, besides passing every call on, a model of the files by inode and a
// log of the calls that change something: writes, truncations (a create of
// a name that exists), the linking of a new name, removals, and the syncs of
// a file and of a directory. Reads, lengths, opens, closes, locks and
// existence tests change nothing a crash could keep, so they are counted (by
// a FaultyFileIo below it) but not logged.
//
// `explore_crash_states` builds from a log every file system a crash can
// leave:
//   - a kill after any number of the calls: every call so far is kept whole,
//     as the page cache keeps it for the next process;
//   - a power cut after any number of the calls: what a sync has made stable
//     stays (a file's writes and truncations once that file is synced; the
//     linking or removal of a name once its directory is synced), and of each
//     change not yet stable any version may survive, independently of the
//     others: lost, whole, or for a write torn at its 512-byte sectors.
// Each distinct file system is handed to the caller once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/file_io_twins.h"

// Files by name with their bytes: a directory as a crash leaves it.
using FileImage = std::map<std::string, std::vector<uint8_t>>;

// Writes are torn at sectors of this size, counted from the file's start.
constexpr int64_t CRASH_SECTOR_SIZE = 512;

enum class FileOpKind { WRITE, TRUNCATE, LINK, UNLINK, SYNC_FILE, SYNC_DIRECTORY };

// One logged call that changes what a crash can keep.
struct FileOp {
  FileOpKind kind;
  int inode = 0;               // WRITE, TRUNCATE, LINK, SYNC_FILE
  std::string name;            // the file's name, as its handle was opened or the call gave it
  std::string directory;       // LINK, UNLINK, SYNC_DIRECTORY: the directory of the name
  int64_t position = 0;        // WRITE
  std::vector<uint8_t> bytes;  // WRITE: what the call transferred
};
std::string describe_op(const FileOp& op);
// The 512-byte sectors a write touches: 1 for anything else.
int op_sector_count(const FileOp& op);

// Which of an op survives: for a write one flag per sector, for anything
// else one flag.
using OpKeep = std::vector<bool>;

// Names, inodes and their bytes, changed one op at a time.
struct DiskModel {
  std::map<std::string, int> names;
  std::map<int, std::vector<uint8_t>> inodes;
  int next_inode = 1;

  static DiskModel from_image(const FileImage& image);
  FileImage image() const;
  // Applies `op` with only what `keep` says of it (everything when empty).
  void apply(const FileOp& op, const OpKeep& keep = {});
};

// The counter of every call CallRecorder passes on, put below it before the
// recorder itself is built (a base, so that it is made first).
struct CallCounterBelow {
  explicit CallCounterBelow(FileIo& inner) : counter(inner) { counter.set_logging(false); }
  FaultyFileIo counter;
};

class CallRecorder : private CallCounterBelow, public ForwardingFileIo {
 public:
  // `inner` must hold exactly the files of `start`.
  CallRecorder(FileIo& inner, const FileImage& start);

  // The recorded stretch starts here: the log and counts are cleared and the
  // model as it stands becomes the stretch's starting point.
  void begin();
  const DiskModel& start() const { return start_; }
  const std::vector<FileOp>& ops() const { return ops_; }
  // The files as the calls so far have left them, by the model.
  FileImage image() const { return model_.image(); }
  // Calls since begin(): all of them that FaultyFileIo counts, and the syncs
  // of files and of directories.
  long calls() const { return counter.total_count(); }
  long file_syncs() const { return counter.count(IoCall::SYNC); }
  long directory_syncs() const { return counter.count(IoCall::SYNC_DIR); }

  // The calls the model follows: the opens and creates, by which it knows
  // the file of each handle, and the calls that change what a crash can
  // keep. Every other call passes on as ForwardingFileIo passes it.
  int open_file(const char* name) override;
  int create_file(const char* name) override;
  int open_read_only(const char* name) override;
  int create_new_file(const char* name) override;
  // The program's own files are recorded as any other create and open: the
  // file system in memory has no links to replace.
  int create_own_file(const char* name) override;
  int open_own_file(const char* name) override;
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override;
  bool sync_file(int handle) override;
  bool close_file(int handle) override;
  bool remove_file(const char* name) override;
  bool sync_directory_of(const char* name) override;

 private:
  void log(FileOp op);
  int after_open(int handle, const char* name);
  // A create seen through: the name made, or the file it named emptied.
  int after_create(int handle, const char* name);

  DiskModel model_;
  DiskModel start_;
  std::vector<FileOp> ops_;
  // Open handles: the inode and the name each was opened by.
  std::map<int, std::pair<int, std::string>> handles_;
};

// How far the power-cut states of one stretch between syncs are taken. The
// changes not yet stable at a moment each have a few versions (lost, whole,
// torn); when the product of their counts is at most `all_combinations_up_to`
// every combination is built, otherwise a bounded set: all lost, all whole,
// each change alone in each of its versions with the others lost and with
// the others whole, and `samples` combinations drawn from a generator seeded
// with `seed` (printed by the caller, so that a failure can be had again).
struct ExploreLimits {
  size_t all_combinations_up_to = 4096;
  // A write of at most this many sectors survives as any subset of them;
  // a longer one as every prefix and as every version missing one sector.
  int all_sector_subsets_up_to = 6;
  int samples = 300;
  uint32_t seed = 20240611;
};

struct ExploreCounts {
  long changing_calls = 0;
  long kill_states = 0;        // one per prefix of the log, before dedup
  long power_cut_states = 0;   // combinations built, before dedup
  long sampled_stretches = 0;  // stretches whose combinations were bounded
  long distinct_states = 0;    // handed to the caller
};

struct CrashState {
  const FileImage& files;
  size_t prefix;  // the ops made before the crash
  // How the state came about, built only when asked (for a failure).
  std::function<std::string()> describe;
};

// The caller's judgement of a state may depend on how far the calls had got
// (a save that had returned must not be lost); `stage_of` groups the
// prefixes that are judged alike, and each distinct file system is handed
// over once per stage.
ExploreCounts explore_crash_states(const DiskModel& start, const std::vector<FileOp>& ops,
                                   const ExploreLimits& limits,
                                   const std::function<int(size_t prefix)>& stage_of,
                                   const std::function<void(const CrashState&)>& visit);

// The files a kill after the first `prefix` ops leaves.
FileImage kill_image(const DiskModel& start, const std::vector<FileOp>& ops, size_t prefix);
// The files a power cut after the first `prefix` ops leaves when, of the
// changes not yet stable, those in `kept` survive as given there and the
// rest are lost.
FileImage power_cut_image(const DiskModel& start, const std::vector<FileOp>& ops, size_t prefix,
                          const std::map<size_t, OpKeep>& kept);
