// Every state a crash or a power cut can leave in the middle of one save of
// the register, explored: the save's file calls are recorded below the
// journaled layer the program runs on, every state a kill or a power cut can
// leave is built from them (see support/crash_states.h), and each is opened
// by a new run as the program starts: the journal replayed or dropped, the
// register opened. The index must then be sound by the checker, and the
// notes walked through it (serial and record) exactly those of before the
// save or exactly those of after it; once the save has returned (the user
// told), only those of after it.
//
// The saves: an entry, the deletes of a key in a leaf, of a key in the root
// and of one whose leaf merges, an entry that splits every node up to the
// root, an update, two saves in a row, the first start making the register
// from nothing, a CSV import of a few notes into a register and of enough
// notes into an empty directory that the root splits twice, and the
// recovery itself: a state a crash left with a whole journal, whose replay
// is recorded and explored in turn. Each prints the states it explored and
// the syncs the save made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line/csv_import.h"
#include "app/command_line/register_check.h"
#include "index/index.h"
#include "index/index_check.h"
#include "notes/register/note_record.h"
#include "notes/register/note_register.h"
#include "platform/journaled_file_io.h"
#include "support/crash_states.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"
#include "support/module_reset.h"
#include "support/register_reset.h"
#include "support/text_import_source.h"

namespace {

const std::string JOURNAL = journal_name_of(NOTE_INDEX_FILE);

// The register as a user sees it: each index entry's key with the 25 bytes
// of the record it names, in index order.
using NoteList = std::vector<std::pair<std::string, std::string>>;

std::string record_text(const NoteRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// A serial of twelve characters, distinct for every `number` below 10^10:
// the multiplier is prime to 10^10, so the digits are a permutation.
std::string serial_of(long number) {
  char text[16];
  std::snprintf(text, sizeof text, "SN%010lld",
                static_cast<long long>((number + 1) * 2654435761LL % 10000000000LL));
  return text;
}

NoteRecord note_of(const std::string& serial, long number) {
  static const char* const FACES[] = {"25", "50", "75", "100", "200", "500", "1000"};
  NoteRecord note{};
  std::memcpy(note.serial, serial.data(), std::min<size_t>(serial.size(), SERIAL_MAX));
  std::strcpy(note.face_value, FACES[number % 7]);
  std::string year = std::to_string(67 + number % 4), month = std::to_string(1 + number % 12);
  std::memcpy(note.issue_year, year.c_str(), year.size() + 1);
  std::memcpy(note.issue_month, month.c_str(), month.size() + 1);
  return note;
}

// One run of the program over the files of `image`: an in-memory file
// system, the recorder over it and the journaled layer the program installs
// at start over that; the register and index modules as at start.
struct ProgramRun {
  explicit ProgramRun(const FileImage& image) : recorder(memory, image) {
    for (const auto& [name, bytes] : image) memory.put_file(name, bytes);
    reset_screen_modules();
    reset_register_modules();
    file_io_install(&layer);
  }
  ~ProgramRun() {
    reset_register_modules();
    file_io_install(nullptr);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  MemoryFileIo memory;
  CallRecorder recorder;
  JournaledFileIo layer{recorder, {NOTE_INDEX_FILE}};
};

// The calls of the program's changes to an open register, as its dialogs
// make them.
void enter_note(const NoteRecord& note) {
  note_register().note_buffer = note;
  ASSERT_EQ(NoteChange::MADE, register_append(note_register().note_buffer));
}

IndexEntry entry_for(const std::string& key) {
  IndexEntry entry;
  std::snprintf(entry.key, sizeof entry.key, "%s", key.c_str());
  return entry;
}

// As the Delete a Note dialog: find, then the delete and its commit.
void delete_note_of(const std::string& key) {
  IndexEntry entry = entry_for(key);
  ASSERT_TRUE(register_find(entry));
  ASSERT_EQ(NoteChange::MADE, register_delete(entry));
}

// As the Update Note dialog: the old entry out, the new record appended
// under its serial, one commit for both.
void update_note_of(const std::string& key, const NoteRecord& note) {
  IndexEntry entry = entry_for(key);
  ASSERT_TRUE(register_find(entry));
  note_register().note_buffer = note;
  ASSERT_EQ(NoteChange::MADE, register_replace(entry, note_register().note_buffer));
}

// What a new run finds in a state: the register opened, no journal left,
// the checker's verdict and the notes walked through the index.
struct Found {
  std::string trouble;  // empty when the register opened and is sound
  NoteList notes;
};

Found open_and_read(const FileImage& image) {
  ProgramRun run(image);
  Found found;
  FakePlatform& platform = static_cast<FakePlatform&>(the_platform());
  platform.stdout_bytes.clear();
  platform.exit_notices.clear();
  try {
    open_note_files();
    if (run.memory.has_file(JOURNAL)) return {"a journal is left after the open", {}};
    std::vector<std::string> problems = index_check(NOTE_INDEX_FILE);
    if (!problems.empty()) return {"index_check: " + problems.front(), {}};
    KeyIndex& index = note_register().note_index;
    index_go_first(index);
    IndexEntry entry;
    while (index_next(entry, index) == 1) {
      NoteRecord record;
      if (!read_note_record(note_register().note_file, entry.rec_pos, record))
        return {std::string("no record behind ") + entry.key, {}};
      found.notes.emplace_back(entry.key, record_text(record));
    }
  } catch (const ProcessExit&) {
    std::string said = platform.stdout_bytes;
    for (const std::string& line : platform.exit_notices) said += line + " ";
    return {"the run ended: " + said, {}};
  }
  return found;
}

// What `savnotes --check` says of a state before the next start: it must
// agree with what the start then leaves, a journal or none, so that the
// check never calls damaged what the next start mends. Empty when it
// agrees; `journal` tells whether it met a leftover journal.
std::string check_disagrees(const FileImage& image, const Found& found, bool& journal) {
  MemoryFileIo memory;
  for (const auto& [name, bytes] : image) memory.put_file(name, bytes);
  file_io_install(&memory);
  RegisterCheck check = register_check();
  file_io_install(nullptr);
  journal = image.count(JOURNAL) == 1;
  // No notes.dat yet: the check finds no register, the start makes one.
  if (image.count(NOTE_DATA_FILE) == 0)
    return found.trouble.empty() && found.notes.empty() && check.status == 1 &&
                   check.refusal == "savnotes: there is no register here (no notes.dat)"
               ? ""
               : "the check of a state without notes.dat said " + check.refusal;
  std::string said = check.lines.empty() ? check.refusal : check.lines.back();
  if (!found.trouble.empty())
    return check.status == 1 ? "" : "the check called sound what the start refused: " + said;
  if (check.status != 0) return "the check said \"" + said + "\" of a state the start opens";
  // An index the next start makes afresh has no count: it holds no notes.
  std::string count = "notes registered: " + std::to_string(found.notes.size());
  bool counted = std::any_of(check.lines.begin(), check.lines.end(), [](const std::string& line) {
    return line.starts_with("notes registered: ");
  });
  if (counted ? std::find(check.lines.begin(), check.lines.end(), count) == check.lines.end()
              : !found.notes.empty())
    return "the check did not say \"" + count + "\"";
  return "";
}

NoteList with(NoteList notes, const std::string& key, const NoteRecord& record) {
  auto at = std::lower_bound(notes.begin(), notes.end(), key,
                             [](const auto& note, const std::string& k) { return note.first < k; });
  notes.insert(at, {key, record_text(record)});
  return notes;
}

NoteList without(NoteList notes, const std::string& key) {
  notes.erase(std::find_if(notes.begin(), notes.end(),
                           [&](const auto& note) { return note.first == key; }));
  return notes;
}

// The index header's fields in a notes.idx image.
struct HeaderFacts {
  int16_t height;
  int32_t free_head;
  std::vector<std::string> root_keys;
};

HeaderFacts header_facts(const FileImage& image) {
  const std::vector<uint8_t>& bytes = image.at(NOTE_INDEX_FILE);
  IndexHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  HeaderFacts facts{header.height, header.free_head, {}};
  for (int off = 0; off < header.root.used;) {
    const char* key = reinterpret_cast<const char*>(header.root.entries + off + 8);
    facts.root_keys.emplace_back(key);
    off += ENTRY_OVERHEAD + static_cast<int>(std::strlen(key));
  }
  return facts;
}

// ---- Registers to start from ------------------------------------------------

// A register of `count` notes, entered one by one with a commit each as the
// entry dialog makes them, serials in a scattered order.
FileImage register_of(long count) {
  ProgramRun run({});
  open_note_files();
  for (long n = 0; n < count; ++n) enter_note(note_of(serial_of(n), n));
  close_note_files();
  return run.recorder.image();
}

// The register just before the first entry that makes the index `height`
// levels deep, and the number of the note whose entry does.
std::pair<FileImage, long> register_before_height(int height) {
  ProgramRun run({});
  open_note_files();
  FileImage before;
  for (long n = 0;; ++n) {
    before = run.recorder.image();
    enter_note(note_of(serial_of(n), n));
    if (note_register().note_index.header.height == height) {
      close_note_files();
      return {before, n};
    }
  }
}

// Notes `from` to `to` (not included) entered on the register of `image`.
FileImage with_notes_entered(const FileImage& image, long from, long to) {
  ProgramRun run(image);
  open_note_files();
  for (long n = from; n < to; ++n) enter_note(note_of(serial_of(n), n));
  close_note_files();
  return run.recorder.image();
}

// The keys of the register of `image` in index order, from the middle on.
std::vector<std::string> keys_from_the_middle(const FileImage& image) {
  NoteList notes = open_and_read(image).notes;
  std::vector<std::string> keys;
  for (size_t i = notes.size() / 2; i < notes.size(); ++i) keys.push_back(notes[i].first);
  return keys;
}

// Deletes `keys` one after another from the register of `image` until a
// delete frees a node (a node merged with its sibling); the register just
// before that delete, and its key.
std::pair<FileImage, std::string> register_before_merge(const FileImage& image,
                                                        const std::vector<std::string>& keys) {
  ProgramRun run(image);
  open_note_files();
  const int32_t free_head = note_register().note_index.header.free_head;
  for (const std::string& key : keys) {
    FileImage before = run.recorder.image();
    delete_note_of(key);
    if (note_register().note_index.header.free_head != free_head) {
      close_note_files();
      return {before, key};
    }
  }
  ADD_FAILURE() << "no delete merged";
  return {};
}

// The first of `keys` whose delete from `image` frees no node.
std::optional<std::string> first_delete_freeing_nothing(const FileImage& image,
                                                        const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    ProgramRun run(image);
    open_note_files();
    const int32_t free_head = note_register().note_index.header.free_head;
    delete_note_of(key);
    if (note_register().note_index.header.free_head == free_head) return key;
  }
  return std::nullopt;
}

// ---- The explorer -------------------------------------------------------------

// One change the user confirms, and the notes it leaves from those before.
struct Step {
  std::function<void()> calls;
  std::function<NoteList(const NoteList& before)> expected;
};

struct SaveRecording {
  DiskModel start;
  std::vector<FileOp> ops;
  // The ops made when each step returned, that is when the user was told.
  std::vector<size_t> returns;
  FileImage end;
  long calls = 0, file_syncs = 0, directory_syncs = 0;
};

// Runs the steps on a run over `start`, the register opened first unless
// the first step opens it itself, and keeps their calls.
SaveRecording record_save(const FileImage& start, bool save_opens,
                          const std::vector<std::function<void()>>& steps) {
  ProgramRun run(start);
  if (!save_opens) open_note_files();
  run.recorder.begin();
  std::vector<size_t> returns;
  for (const auto& step : steps) {
    step();
    returns.push_back(run.recorder.ops().size());
  }
  SaveRecording recording{
      run.recorder.start(),          run.recorder.ops(),   returns,
      run.recorder.image(),          run.recorder.calls(), run.recorder.file_syncs(),
      run.recorder.directory_syncs()};
  // The model the states are built from agrees with the files themselves.
  for (const char* name : {NOTE_DATA_FILE, NOTE_INDEX_FILE, JOURNAL.c_str()}) {
    EXPECT_EQ(run.memory.has_file(name), recording.end.count(name) == 1) << name;
    if (run.memory.has_file(name)) {
      EXPECT_EQ(run.memory.file_bytes(name), recording.end.at(name));
    }
  }
  return recording;
}

struct Outcome {
  ExploreCounts counts;
  long failures = 0;
  long checked_with_journal = 0;      // states the check judged beside a journal
  std::vector<std::string> examples;  // the first few failing states
};

// Opens every crash state of `recording` and judges it: `outcomes` are the
// notes before the first step and after each. A state the first `prefix`
// ops left must hold the notes of the last step that had returned by then,
// or of the one under way.
Outcome explore(const SaveRecording& recording, const std::vector<NoteList>& outcomes,
                const ExploreLimits& limits = {}) {
  auto returned = [&](size_t prefix) {
    return static_cast<size_t>(
        std::upper_bound(recording.returns.begin(), recording.returns.end(), prefix) -
        recording.returns.begin());
  };
  auto under_way = [&](size_t prefix) {
    size_t done = returned(prefix);
    return done < recording.returns.size() &&
           prefix > (done == 0 ? 0 : recording.returns[done - 1]);
  };
  Outcome outcome;
  outcome.counts = explore_crash_states(
      recording.start, recording.ops, limits,
      [&](size_t prefix) { return static_cast<int>(2 * returned(prefix) + under_way(prefix)); },
      [&](const CrashState& state) {
        Found found = open_and_read(state.files);
        bool journal = false;
        std::string disagreement = check_disagrees(state.files, found, journal);
        outcome.checked_with_journal += journal;
        std::string fault = found.trouble.empty() ? disagreement : found.trouble;
        size_t lowest = returned(state.prefix), highest = lowest + under_way(state.prefix);
        bool allowed = false;
        for (size_t j = lowest; j <= highest; ++j) allowed = allowed || found.notes == outcomes[j];
        if (fault.empty() && !allowed) {
          auto named = [&](size_t j) {
            return std::to_string(outcomes[j].size()) +
                   (j == 0 ? " before" : " after step " + std::to_string(j));
          };
          fault =
              "holds " + std::to_string(found.notes.size()) + " notes, not the " + named(lowest);
          if (highest > lowest) fault += " nor the " + named(highest);
        }
        if (fault.empty()) return;
        if (outcome.failures++ < 3) outcome.examples.push_back(state.describe() + ": " + fault);
      });
  return outcome;
}

void report(const std::string& name, const SaveRecording& recording, const Outcome& outcome,
            const ExploreLimits& limits = {}) {
  const ExploreCounts& c = outcome.counts;
  std::printf(
      "crash states, %s: %ld file calls (%ld changing), %ld file syncs, %ld directory syncs; "
      "%ld kill and %ld power-cut states built (%ld stretches bounded, seed %u), "
      "%ld distinct opened and checked (%ld beside a journal), %ld unsound\n",
      name.c_str(), recording.calls, c.changing_calls, recording.file_syncs,
      recording.directory_syncs, c.kill_states, c.power_cut_states, c.sampled_stretches,
      limits.seed, c.distinct_states, outcome.checked_with_journal, outcome.failures);
  std::fflush(stdout);
  ::testing::Test::RecordProperty(name + ": distinct states", static_cast<int>(c.distinct_states));
  ::testing::Test::RecordProperty(name + ": file syncs", static_cast<int>(recording.file_syncs));
  ::testing::Test::RecordProperty(name + ": directory syncs",
                                  static_cast<int>(recording.directory_syncs));
  std::string examples;
  for (const std::string& e : outcome.examples) examples += "\n  " + e;
  EXPECT_EQ(0, outcome.failures) << "unsound crash states of " << name
                                 << ", for example:" << examples;
}

// One save, or saves one after another, on a register.
struct Save {
  const char* name;
  FileImage start;
  bool save_opens = false;
  std::vector<Step> steps;
};

// Records the save, checks that it left what it must, and explores it.
SaveRecording explore_save(const Save& save) {
  Found before = open_and_read(save.start);
  if (!save.save_opens) {
    EXPECT_EQ("", before.trouble) << "the register the save starts from";
  }
  std::vector<NoteList> outcomes{before.notes};
  std::vector<std::function<void()>> calls;
  for (const Step& step : save.steps) {
    outcomes.push_back(step.expected(outcomes.back()));
    calls.push_back(step.calls);
  }
  SaveRecording recording = record_save(save.start, save.save_opens, calls);
  Found end = open_and_read(recording.end);
  EXPECT_EQ("", end.trouble) << save.name;
  EXPECT_EQ(outcomes.back(), end.notes) << save.name << " did not make its change";
  Outcome outcome = explore(recording, outcomes);
  // Each save has states on both sides of its commit point.
  EXPECT_GT(outcome.counts.distinct_states, 2);
  report(save.name, recording, outcome);
  return recording;
}

class RegisterCrashStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_screen_modules();
    reset_register_modules();
  }
  void TearDown() override {
    reset_screen_modules();
    reset_register_modules();
    file_io_install(nullptr);
  }

  ScopedFakePlatform platform_;
};

constexpr long NOTES = 500;

// The saves on a register of 500 notes: two levels, most saves touching
// blocks of notes.idx far from its end.
TEST_F(RegisterCrashStateTest, SavesOnAFiveHundredNoteRegisterLeaveTheOldOrTheNewNotes) {
  const FileImage start = register_of(NOTES);
  ASSERT_EQ(2, header_facts(start).height);
  const std::vector<std::string> root_keys = header_facts(start).root_keys;
  ASSERT_GE(root_keys.size(), 3u);
  const std::string root_key = root_keys[root_keys.size() / 2];

  std::vector<std::string> leaf_keys;
  for (const std::string& key : keys_from_the_middle(start))
    if (std::find(root_keys.begin(), root_keys.end(), key) == root_keys.end())
      leaf_keys.push_back(key);
  std::optional<std::string> leaf_key = first_delete_freeing_nothing(start, leaf_keys);
  ASSERT_TRUE(leaf_key);
  // The merge starts from the register that earlier deletes of neighbouring
  // keys have left with a leaf at its least.
  const auto merge = register_before_merge(start, keys_from_the_middle(start));
  const FileImage& merge_start = merge.first;
  const std::string& merging_key = merge.second;

  const std::string new_serial = "SN4999999999";
  const NoteRecord new_note = note_of(new_serial, 3);
  // The update rewrites the leaf key's entry: the same serial, a new record.
  const std::string updated = *leaf_key;
  const NoteRecord replacement = note_of(updated, 1);

  const Step enter_new{[&] { enter_note(new_note); },
                       [&](const NoteList& b) { return with(b, new_serial, new_note); }};
  const Step delete_leaf_key{[&] { delete_note_of(*leaf_key); },
                             [&](const NoteList& b) { return without(b, *leaf_key); }};
  const Step delete_root_key{[&] { delete_note_of(root_key); },
                             [&](const NoteList& b) { return without(b, root_key); }};
  const Step delete_merging_key{[&] { delete_note_of(merging_key); },
                                [&](const NoteList& b) { return without(b, merging_key); }};
  const Step update{
      [&] { update_note_of(updated, replacement); },
      [&](const NoteList& b) { return with(without(b, updated), updated, replacement); }};
  // Two saves in a row: the second starts as soon as the first has
  // returned, on the files as the first left them.
  const Save saves[] = {
      {"entry of a note", start, false, {enter_new}},
      {"delete of a leaf key", start, false, {delete_leaf_key}},
      {"delete of a root key", start, false, {delete_root_key}},
      {"delete that merges a leaf", merge_start, false, {delete_merging_key}},
      {"update of a note", start, false, {update}},
      {"delete of a root key, then an entry", start, false, {delete_root_key, enter_new}},
  };
  for (const Save& save : saves) {
    SCOPED_TRACE(save.name);
    explore_save(save);
  }
}

// The entry that makes the index three levels deep: a leaf and the root
// split. Then, with more notes entered so that the blocks a save touches lie
// far from the file's end, the deletes of a root key (replaced from a leaf
// two levels below) and of a key whose node merges.
TEST_F(RegisterCrashStateTest, ARootSplitAndDeletesInAThreeLevelTreeLeaveTheOldOrTheNewNotes) {
  const auto grown = register_before_height(3);
  const FileImage& start = grown.first;
  const long number = grown.second;
  const NoteRecord note = note_of(serial_of(number), number);
  SaveRecording split =
      explore_save({"entry that splits up to the root",
                    start,
                    false,
                    {{[&] { enter_note(note); },
                      [&](const NoteList& b) { return with(b, serial_of(number), note); }}}});
  const FileImage deep = with_notes_entered(split.end, number + 1, number + 1 + 300);
  ASSERT_EQ(3, header_facts(deep).height);
  const std::string root_key = header_facts(deep).root_keys.front();
  const auto merge = register_before_merge(deep, keys_from_the_middle(deep));
  const FileImage& merge_start = merge.first;
  const std::string& merging_key = merge.second;
  explore_save({"delete of a root key, three levels",
                deep,
                false,
                {{[&] { delete_note_of(root_key); },
                  [&](const NoteList& b) { return without(b, root_key); }}}});
  explore_save({"delete that merges, three levels",
                merge_start,
                false,
                {{[&] { delete_note_of(merging_key); },
                  [&](const NoteList& b) { return without(b, merging_key); }}}});
}

// The first start in an empty directory: notes.dat and notes.idx made and
// committed. Every state opens to an empty register.
TEST_F(RegisterCrashStateTest, TheFirstStartLeavesNothingOrAnEmptySoundRegister) {
  explore_save({"first start",
                {},
                true,
                {{[] { open_note_files(); }, [](const NoteList&) { return NoteList{}; }}}});
}

// ---- The import ---------------------------------------------------------------

// The rows of notes `from` to `to` (not included), as the export writes
// their four columns.
std::string csv_of_notes(long from, long to) {
  std::string csv = "Serial,Face value,Issue year,Issue month\r\n";
  for (long n = from; n < to; ++n) {
    NoteRecord note = note_of(serial_of(n), n);
    csv += std::string(note.serial) + "," + note.face_value + ",19" + note.issue_year + "," +
           note.issue_month + "\r\n";
  }
  return csv;
}

// The import's whole run, as `savnotes --import csv` makes it: the register
// opened (made, in an empty directory), the notes added in one commit.
void import_csv(const std::string& csv, const std::string& summary) {
  TextSource source(csv);
  ImportOptions options;
  options.file_name = "notes.csv";
  ImportResult result = csv_import(source, options);
  ASSERT_EQ(result.status, 0) << (result.errors.empty() ? "" : result.errors.front());
  EXPECT_EQ(result.summary, summary);
}

NoteList with_notes(NoteList notes, long from, long to) {
  for (long n = from; n < to; ++n) notes = with(notes, serial_of(n), note_of(serial_of(n), n));
  return notes;
}

// Every state of an import holds the notes of before or every new note,
// never a part of them; the import's commit is the one a save of any size
// makes. Into a register of 500 notes, three new notes and one registered
// already; into an empty directory, which the import makes a register,
// enough notes that the index grows to three levels in the one commit.
TEST_F(RegisterCrashStateTest, AnImportLeavesTheOldNotesOrEveryNewOne) {
  const FileImage start = register_of(NOTES);
  std::string few = csv_of_notes(NOTES, NOTES + 3);
  few += csv_of_notes(7, 8).substr(few.find("\r\n") + 2);
  explore_save({"import of a few notes",
                start,
                true,
                {{[&] { import_csv(few, "3 notes added, 1 row skipped as already registered"); },
                  [&](const NoteList& b) { return with_notes(b, NOTES, NOTES + 3); }}}});

  constexpr long MANY = 1500;
  SaveRecording many =
      explore_save({"import that splits the root twice",
                    {},
                    true,
                    {{[&] {
                        import_csv(csv_of_notes(0, MANY),
                                   "1500 notes added, 0 rows skipped as already registered");
                      },
                      [&](const NoteList&) { return with_notes({}, 0, MANY); }}}});
  EXPECT_EQ(header_facts(many.end).height, 3);
}

// The recovery's own calls: from states where a save's journal is whole and
// notes.idx is partly written (a kill after each write into notes.idx, and
// a power cut with only the first sector of the first write there), the
// next start replays the journal; every state of that replay must hold the
// save's new notes.
TEST_F(RegisterCrashStateTest, AReplayOfAWholeJournalLeavesTheNewNotesAtEveryCrash) {
  const FileImage start = register_of(NOTES);
  const std::string root_key = header_facts(start).root_keys.front();
  const auto grown = register_before_height(3);
  const FileImage& grow_start = grown.first;
  const long number = grown.second;
  const NoteRecord note = note_of(serial_of(number), number);
  struct Case {
    const char* name;
    FileImage start;
    std::function<void()> calls;
  };
  const Case cases[] = {
      {"replay after a delete of a root key", start, [&] { delete_note_of(root_key); }},
      {"replay after an entry that splits up to the root", grow_start, [&] { enter_note(note); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveRecording save = record_save(c.start, false, {c.calls});
    Found after = open_and_read(save.end);
    ASSERT_EQ("", after.trouble);

    // The crash states the replay starts from: the journal's directory sync
    // done, some writes into notes.idx made.
    const int idx_inode =
        save.start.names.count(NOTE_INDEX_FILE) ? save.start.names.at(NOTE_INDEX_FILE) : -1;
    std::vector<std::pair<std::string, FileImage>> crashed;
    for (size_t i = 0; i < save.ops.size(); ++i) {
      const FileOp& op = save.ops[i];
      if (op.kind != FileOpKind::WRITE || op.inode != idx_inode) continue;
      crashed.emplace_back("killed after " + describe_op(op),
                           kill_image(save.start, save.ops, i + 1));
      if (crashed.size() == 1) {
        OpKeep first_sector(static_cast<size_t>(op_sector_count(op)), false);
        first_sector[0] = true;
        crashed.emplace_back("power cut with the first sector of " + describe_op(op),
                             power_cut_image(save.start, save.ops, i + 1, {{i, first_sector}}));
      }
    }
    ASSERT_GE(crashed.size(), 3u);
    for (const auto& [how, image] : crashed) {
      SCOPED_TRACE(how);
      ASSERT_EQ(1u, image.count(JOURNAL));
      SaveRecording replay = record_save(image, true, {[] { open_note_files(); }});
      Outcome outcome = explore(replay, {after.notes, after.notes});
      report(std::string(c.name) + ", " + how, replay, outcome);
    }
  }
}

}  // namespace
