// Fuzz target for the journal beside a journaled file: arbitrary bytes lie
// as notes.idx-journal beside a small notes.idx in an in-memory file system,
// are judged by journal_state and then met by an open through the journaled
// layer, which replays or discards them. A second layout drives a commit
// instead and holds the journal it leaves to what the judge and the replay
// make of it.
//
// Input layout:
//   offset  size  meaning
//   0       1     flags: bit 0 seals the journal (below); bit 1 also opens
//                 once more with a crash at call C and then again, which must
//                 end as the open without a crash did; bit 2 chooses the
//                 commit layout
//   1       2     the length of notes.idx, little-endian; its bytes are a
//                 fixed pattern
//   3       1     C, the crash point: the C-th call below the layer dies
//   4       ...   the journal, in either layout the program reads (the one
//                 it writes, with old length and digests, or the earlier
//                 one without); sealed, its last 16 bytes (appended when the
//                 journal is shorter) become the checksum of everything
//                 before them and the commit mark, so that a whole journal is
//                 within reach of a mutation
//
// Commit layout (bit 2): from offset 4, writes of four bytes each (a
// position of two bytes, a length byte, a fill byte) through the layer onto
// notes.idx, then a sync whose writes into notes.idx fail from the
// (1 + C mod 4)-th on, as when the process dies in the middle once the
// journal is whole.
//
// What aborts, so that the fuzzer keeps the input:
//   - journal_state changing a file, writing anything or leaving a handle
//     open, or calling a journal in memory unreadable;
//   - an open that fails, leaves the journal, or, for a journal judged torn
//     or already applied, changes notes.idx at all;
//   - a replay writing at or past the length the journal claims, a claimed
//     length beyond what 32-bit positions address or below the file's old
//     length, a notes.idx left at another length than the claimed one, a
//     byte past the old end that no write reached (a hole), or a byte
//     changed outside the writes;
//   - an open after a crash in the first one ending elsewhere than the open
//     without a crash;
//   - a journal left by a commit cut short that is not judged whole, or
//     whose replay does not give the bytes the commit was given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/journaled_file_io.h"
#include "support/file_io_twins.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* FILE_NAME = "notes.idx";
constexpr const char* JOURNAL = "notes.idx-journal";
constexpr size_t TAIL_SIZE = 16;
constexpr size_t MAX_COMMIT_WRITES = 32;

[[noreturn]] void finding(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "journal fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

const char* state_name(JournalState state) {
  switch (state) {
    case JournalState::NONE:
      return "none";
    case JournalState::COMPLETE:
      return "complete";
    case JournalState::APPLIED:
      return "applied";
    case JournalState::TORN:
      return "torn";
    case JournalState::FOREIGN:
      return "foreign";
    case JournalState::UNREADABLE:
      return "unreadable";
  }
  return "?";
}

Bytes old_file(size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

uint64_t get_le(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

// The new length a journal claims, by the layout its magic names; 0 for
// one of no layout.
uint64_t claimed_length(const Bytes& journal) {
  if (journal.size() >= 24 && std::memcmp(journal.data(), "SVNJRNL2", 8) == 0)
    return get_le(journal.data() + 16, 8);
  if (journal.size() >= 16 && std::memcmp(journal.data(), "SVNJRNL1", 8) == 0)
    return get_le(journal.data() + 8, 8);
  return 0;
}

// The journal's checksum, FNV-1a 64, and its commit mark, over `journal`
// short of its last 16 bytes, which it overwrites.
void seal(Bytes& journal) {
  if (journal.size() < TAIL_SIZE) journal.resize(TAIL_SIZE, 0);
  size_t body = journal.size() - TAIL_SIZE;
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < body; ++i) hash = (hash ^ journal[i]) * 1099511628211ull;
  for (int i = 0; i < 8; ++i) journal[body + i] = static_cast<uint8_t>(hash >> (8 * i));
  std::memcpy(journal.data() + body + 8, "COMMITOK", 8);
}

// One open through a fresh journaled layer, the handle closed again; the
// calls below it are logged. Result: whether the open succeeded.
bool open_once(FaultyFileIo& below) {
  JournaledFileIo layer(below, {FILE_NAME});
  int handle = layer.open_file(FILE_NAME);
  if (handle <= 0) return false;
  layer.close_file(handle);
  return true;
}

void judge_looks_only(MemoryFileIo& memory, const Bytes& file, const Bytes& journal,
                      JournalState* state) {
  FaultyFileIo counting(memory);
  *state = journal_state(counting, FILE_NAME);
  if (memory.file_bytes(FILE_NAME) != file || memory.file_bytes(JOURNAL) != journal)
    finding("journal_state changed a file");
  for (IoCall kind : ALL_IO_CALLS)
    if (io_call_for_writing(kind) && counting.count(kind) != 0)
      finding("journal_state made a call of kind", io_call_name(kind));
  if (memory.open_handles() != 0) finding("journal_state left a handle open");
  if (*state == JournalState::NONE || *state == JournalState::UNREADABLE)
    finding("a journal in memory judged", state_name(*state));
}

// Holds one open's writes into notes.idx to what the journal claims.
void check_replay(const FaultyFileIo& below, const Bytes& journal, const Bytes& old,
                  const Bytes& after, JournalState state) {
  std::vector<bool> written(after.size(), false);
  uint64_t claimed = claimed_length(journal);
  // Handles are given out in order, so the one opened on notes.idx is the
  // one of the open whose name is not the journal's; the log does not name
  // files, so the journal's handle is told by the first read, which judges
  // the journal before anything of the file is read or written.
  int journal_handle = -1;
  for (const IoCallRecord& call : below.log()) {
    if (call.kind == IoCall::READ && journal_handle < 0) journal_handle = call.handle;
    if (call.kind != IoCall::WRITE) continue;
    if (call.handle == journal_handle) finding("the open wrote into the journal");
    if (state != JournalState::COMPLETE)
      finding("a journal judged", std::string(state_name(state)) + " wrote into the file");
    if (static_cast<uint64_t>(call.position) + call.size > claimed)
      finding("a replay wrote past the length the journal claims",
              std::to_string(call.position) + "+" + std::to_string(call.size) + " > " +
                  std::to_string(claimed));
    size_t from = static_cast<size_t>(call.position);
    for (size_t i = from; i < from + call.size && i < written.size(); ++i) written[i] = true;
  }
  if (state == JournalState::TORN || state == JournalState::APPLIED) {
    if (after != old) finding("a journal not replayed changed notes.idx", state_name(state));
    return;
  }
  // A commit never shortens the file, and writes every byte of its growth.
  if (claimed < old.size()) finding("a replay of a journal that shortens notes.idx");
  if (after.size() != claimed)
    finding("a replay left notes.idx at", std::to_string(after.size()) + " bytes, claimed " +
                                              std::to_string(claimed) + ", old " +
                                              std::to_string(old.size()));
  for (size_t i = 0; i < after.size(); ++i) {
    if (!written[i] && i >= old.size()) finding("a replay left a hole at", std::to_string(i));
    if (!written[i] && after[i] != old[i])
      finding("a replay changed a byte it did not write", std::to_string(i));
  }
}

void run_journal(const Bytes& old, Bytes journal, uint8_t flags, uint8_t crash_at) {
  if (flags & 1) seal(journal);
  MemoryFileIo memory;
  memory.put_file(FILE_NAME, old);
  memory.put_file(JOURNAL, journal);

  JournalState state;
  judge_looks_only(memory, old, journal, &state);
  // Judged before the replay is tried, which would make the file that long.
  uint64_t claimed = claimed_length(journal);
  if (state == JournalState::COMPLETE && claimed > static_cast<uint64_t>(MAX_JOURNALED_LENGTH))
    finding("a journal judged whole claims a length of", std::to_string(claimed));

  FaultyFileIo below(memory);
  bool opened = open_once(below);
  if (memory.open_handles() != 0) finding("the open left a handle open");
  // A journal no commit writes is refused and kept, and nothing is written.
  if (state == JournalState::FOREIGN) {
    if (opened) finding("the open took a foreign journal");
    if (memory.file_bytes(FILE_NAME) != old || memory.file_bytes(JOURNAL) != journal)
      finding("the open of a foreign journal changed a file");
    return;
  }
  if (!opened) finding("the open failed on a journal judged", state_name(state));
  if (memory.has_file(JOURNAL)) finding("the open left the journal it judged", state_name(state));
  if (memory.open_handles() != 0) finding("the open left a handle open");
  Bytes after = memory.file_bytes(FILE_NAME);
  check_replay(below, journal, old, after, state);
  if (journal_state(memory, FILE_NAME) != JournalState::NONE) finding("a journal after the open");

  if (!(flags & 2)) return;
  // The same open dying at the C-th call, then an open with nothing wrong:
  // a replay repeated from its start writes the same bytes again, and a
  // removal cut short removes afresh.
  MemoryFileIo again;
  again.put_file(FILE_NAME, old);
  again.put_file(JOURNAL, journal);
  {
    FaultyFileIo dying(again);
    dying.set_logging(false);
    dying.inject_crash(1 + crash_at % 24, (crash_at & 0x80) ? FaultMode::SHORTEN : FaultMode::FAIL);
    open_once(dying);
    dying.close_all_open();
  }
  FaultyFileIo after_crash(again);
  after_crash.set_logging(false);
  if (!open_once(after_crash)) finding("the open after a crash failed");
  if (again.has_file(JOURNAL)) finding("the open after a crash left the journal");
  if (again.file_bytes(FILE_NAME) != after) finding("the open after a crash ended elsewhere");
}

// Fails every write into one file from its `nth` on, as when the process
// dies once its journal is whole: the journal's own writes, however many
// pieces it is written in, go through.
class FileWritesFail : public ForwardingFileIo {
 public:
  explicit FileWritesFail(FileIo& inner) : ForwardingFileIo(inner) {}
  void fail_from(int handle, long nth) {
    handle_ = handle;
    nth_ = nth;
  }
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
    if (handle == handle_ && ++writes_ >= nth_) return -1;
    return inner().write_at(handle, position, buffer, n);
  }

 private:
  int handle_ = -1;
  long nth_ = 0;
  long writes_ = 0;
};

// A commit cut short by the death of the process after its journal is
// written: the journal must be whole and bring the file to what was written.
void run_commit(const Bytes& old, const uint8_t* script, size_t size, uint8_t crash_at) {
  MemoryFileIo memory;
  memory.put_file(FILE_NAME, old);
  Bytes model = old;
  {
    FileWritesFail below(memory);
    JournaledFileIo layer(below, {FILE_NAME});
    int handle = layer.open_file(FILE_NAME);
    if (handle <= 0) finding("open of notes.idx failed");
    for (size_t n = 0; n + 4 <= size && n / 4 < MAX_COMMIT_WRITES; n += 4) {
      size_t position = script[n] | (script[n + 1] << 8);
      size_t length = 1 + script[n + 2];
      Bytes fill(length, script[n + 3]);
      if (layer.write_at(handle, static_cast<int64_t>(position), fill.data(), length) !=
          static_cast<long>(length))
        finding("a write to the layer failed");
      if (model.size() < position + length) model.resize(position + length, 0);
      std::memcpy(model.data() + position, fill.data(), length);
    }
    below.fail_from(handle, 1 + crash_at % 4);
    layer.sync_file(handle);
    layer.close_file(handle);
  }
  if (memory.has_file(JOURNAL)) {
    JournalState state = journal_state(memory, FILE_NAME);
    if (state != JournalState::COMPLETE && state != JournalState::APPLIED)
      finding("the journal of a commit cut short is judged", state_name(state));
    FaultyFileIo below(memory);
    below.set_logging(false);
    if (!open_once(below)) finding("the open after a commit cut short failed");
  }
  if (memory.file_bytes(FILE_NAME) != model)
    finding("a commit cut short and recovered does not give what was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint8_t flags = data[0];
  Bytes old = old_file(data[1] | (data[2] << 8));
  // SAVNOTES_FUZZ_NO_COMMITS set leaves the commit layout out, so that a
  // finding already known there does not end every job of a long run.
  static const bool commits = std::getenv("SAVNOTES_FUZZ_NO_COMMITS") == nullptr;
  if (flags & 4) {
    if (commits) run_commit(old, data + 4, size - 4, data[3]);
    return 0;
  }
  run_journal(old, Bytes(data + 4, data + size), flags, data[3]);
  return 0;
}
