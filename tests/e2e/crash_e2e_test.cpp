// Crashes of the real program: kill -9 while entries, deletes and updates
// are typed in quickly on a register of a few hundred notes (so that the
// buffer pool writes nodes back in the middle of insertions), and kill -9
// right after "Record added to File!" or "Note Deleted!" appears.
//
// After every kill the program is started again on the same files and left
// with ESC, and the register must then be sound and whole: index_check finds
// nothing, the index holds exactly the entries of the register after some
// number of the changes sent (never half of one), at least every change the
// screen had shown to be under way or done, and every entry names a record
// that holds its note. Every run prints its seed and what it found, so a
// failing run can be repeated.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "register_files.h"
#include "register_screens.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int PREFILLED_NOTES = 600;
constexpr uint32_t PREFILL_SEED = 1967;
constexpr const char* JOURNAL_FILE = "notes.idx-journal";

// ---- Changes and the register they lead to ---------------------------------

enum class Change { ENTRY, DELETE, UPDATE };

struct Step {
  Change change;
  std::string serial;      // typed as shown: upper case
  char face, year, month;  // choice keys (entry and update)
};

std::string random_serial(std::mt19937& rng, char first) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string serial(1, first);
  while (serial.size() < 10) serial += ALPHABET[rng() % (sizeof ALPHABET - 1)];
  return serial;
}

// The register as the program should leave it after some steps: its index
// entries and every record it has written, by position.
class RegisterModel {
 public:
  explicit RegisterModel(const std::vector<NoteFields>& notes) {
    for (const NoteFields& note : notes) append(note);
  }

  void apply(const Step& step) {
    if (step.change != Change::ENTRY) remove(step.serial);
    if (step.change != Change::DELETE) {
      append({step.serial, face_value_for_key(step.face), issue_year_for_key(step.year),
              issue_month_for_key(step.month)});
    }
  }

  std::vector<IndexItem> entries() const {
    std::vector<IndexItem> sorted;
    for (const auto& [position, key] : entries_) sorted.push_back({key, position});
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
  int64_t data_length() const { return static_cast<int64_t>(records_.size()) * RECORD_SIZE; }
  const NoteFields& record(int32_t position) const { return records_.at(position / RECORD_SIZE); }

 private:
  void append(const NoteFields& note) {
    entries_[static_cast<int32_t>(data_length())] = note.serial;
    records_.push_back(note);
  }
  void remove(const std::string& serial) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second == serial) {
        entries_.erase(it);
        return;
      }
    }
  }

  std::map<int32_t, std::string> entries_;  // by position; serials are unique here
  std::vector<NoteFields> records_;
};

const std::vector<NoteFields>& prefilled_notes() {
  static const std::vector<NoteFields> notes = [] {
    std::mt19937 rng(PREFILL_SEED);
    std::vector<NoteFields> made;
    for (int i = 0; i < PREFILLED_NOTES; ++i) {
      made.push_back({random_serial(rng, 'P'), face_value_for_key(static_cast<char>('1' + i % 9)),
                      issue_year_for_key(static_cast<char>('1' + i % 4)),
                      issue_month_for_key("123456789ABC"[i % 12])});
    }
    return made;
  }();
  return notes;
}

// The prefilled register, laid out once and copied for every run.
void copy_prefilled_register(const std::string& dir) {
  static TempDir source;
  static bool written = false;
  if (!written) {
    write_register(source.path(), prefilled_notes());
    written = true;
  }
  for (const char* name : {"notes.dat", "notes.idx"}) {
    fs::copy_file(source.file(name), dir + "/" + name, fs::copy_options::overwrite_existing);
  }
}

// A mix of steps, each from the entry menu back to it; the last is an entry.
// Deletes and updates take prefilled notes, each at most once.
std::vector<Step> plan_steps(std::mt19937& rng, int count) {
  std::vector<size_t> targets(prefilled_notes().size());
  for (size_t i = 0; i < targets.size(); ++i) targets[i] = i;
  std::shuffle(targets.begin(), targets.end(), rng);
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    unsigned pick = rng() % 4;
    Change change = i == count - 1 || pick < 2 ? Change::ENTRY
                    : pick == 2                ? Change::DELETE
                                               : Change::UPDATE;
    std::string serial =
        change == Change::ENTRY ? random_serial(rng, 'N') : prefilled_notes()[targets[i]].serial;
    steps.push_back({change, serial, static_cast<char>('1' + rng() % 9),
                     static_cast<char>('1' + rng() % 4), "123456789ABC"[rng() % 12]});
  }
  return steps;
}

std::vector<std::string> step_keys(const Step& step) {
  switch (step.change) {
    case Change::ENTRY:
      return entry_keys(step.serial, step.face, step.year, step.month);
    case Change::DELETE:
      return delete_keys(step.serial);
    case Change::UPDATE:
      return update_keys(step.serial, step.face, step.year, step.month);
  }
  return {};
}

std::vector<std::string> all_keys(const std::vector<Step>& steps) {
  std::vector<std::string> keys;
  for (const Step& step : steps) {
    std::vector<std::string> more = step_keys(step);
    keys.insert(keys.end(), more.begin(), more.end());
  }
  return keys;
}

// The registers after 0, 1, ... all steps.
std::vector<RegisterModel> states_after(const RegisterModel& start,
                                        const std::vector<Step>& steps) {
  std::vector<RegisterModel> states = {start};
  for (const Step& step : steps) {
    states.push_back(states.back());
    states.back().apply(step);
  }
  return states;
}

// The last step whose serial the screen shows: it has begun, so every step
// before it was confirmed. 0 when none shows.
size_t steps_shown_done(const PaneCapture& pane, const std::vector<Step>& steps) {
  size_t done = 0;
  for (int row = 1; row <= pane.rows(); ++row) {
    std::string text = pane.row_text(row);
    for (size_t i = 0; i < steps.size(); ++i) {
      if (text.find(steps[i].serial) != std::string::npos) done = std::max(done, i);
    }
  }
  return done;
}

// ---- Killing and coming back ------------------------------------------------

void kill_program(TmuxSession& session) {
  int pid = session.savnotes_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_EQ(session.wait_for_exit(), "EXIT=137");
}

struct AfterKill {
  bool journal_left = false;
  bool torn_record = false;
};

AfterKill look_at_files(const TempDir& dir) {
  struct stat st;
  AfterKill seen;
  seen.journal_left = dir.exists(JOURNAL_FILE);
  seen.torn_record = stat(dir.file("notes.dat").c_str(), &st) == 0 && st.st_size % RECORD_SIZE != 0;
  return seen;
}

// Starts the program on the files a kill left, and leaves it with ESC.
void start_again_and_leave(const TempDir& dir) {
  TmuxSession session(in_directory(dir.path()));
  ASSERT_EQ(session.error(), "");
  PaneCapture pane;
  ASSERT_TRUE(session.wait_for(
      [&](const PaneCapture& p) { return title_screen_shown(p) || session.ended(); }, &pane));
  ASSERT_TRUE(title_screen_shown(pane))
      << "the program did not start again (" << session.wait_for_exit() << "); standard error:\n"
      << session.stderr_text() << "screen:\n"
      << pane.dump();
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  session.send_keys({"Escape"});
  ASSERT_EQ(session.wait_for_exit(), "EXIT=0") << session.stderr_text();
  EXPECT_FALSE(dir.exists(JOURNAL_FILE)) << "a journal is left after a clean exit";
}

// Finds which of `states` the register on disk is, from `at_least` on, and
// checks its records. Returns the state's number, or -1 when it is none.
int match_register(const TempDir& dir, const std::vector<RegisterModel>& states, size_t at_least) {
  IndexReadBack back = read_index(dir.file("notes.idx"));
  for (const std::string& problem : back.problems) ADD_FAILURE() << "index_check: " << problem;
  if (!back.problems.empty()) return -1;
  EXPECT_EQ(back.failure, "");
  std::vector<IndexItem> found = back.entries;
  std::sort(found.begin(), found.end());
  int matched = -1;
  for (size_t j = 0; j < states.size(); ++j) {
    if (states[j].entries() == found) matched = static_cast<int>(j);
  }
  if (matched < 0) {
    ADD_FAILURE() << "the index is not the register after any number of the changes: "
                  << found.size() << " entries";
    return -1;
  }
  EXPECT_GE(static_cast<size_t>(matched), at_least)
      << "a change the screen had shown as done is missing";
  const RegisterModel& state = states[matched];
  std::string data = dir.read("notes.dat");
  int64_t length = static_cast<int64_t>(data.size());
  // The next change may have written its record before the kill; nothing
  // beyond that.
  EXPECT_GE(length, state.data_length());
  EXPECT_LE(length, state.data_length() + RECORD_SIZE);
  for (const IndexItem& item : found) {
    EXPECT_EQ(record_at(data, item.rec_pos), state.record(item.rec_pos))
        << "the record of " << item.key << " at " << item.rec_pos;
  }
  return matched;
}

// ---- Kills at random instants -----------------------------------------------

constexpr int STEPS_PER_RUN = 16;

enum class Instant {
  AFTER_A_DELAY,      // a random time after the keys were sent
  AFTER_A_DATA_WRITE  // as soon as notes.dat has grown by a random number of records
};

// Failures recorded so far in the running test, to tell whether one run of
// many went wrong.
int failures_so_far() {
  return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

struct RunOutcome {
  std::string line;
  bool failed = false;
};

// One run: the steps typed in one go, a kill at the instant chosen, the
// program started again, the files checked.
RunOutcome crash_run(uint32_t seed, Instant instant, std::chrono::microseconds batch_time) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  int failures_before = failures_so_far();
  std::mt19937 rng(seed);
  std::vector<Step> steps = plan_steps(rng, STEPS_PER_RUN);
  std::vector<RegisterModel> states = states_after(RegisterModel(prefilled_notes()), steps);
  TempDir dir;
  copy_prefilled_register(dir.path());

  char what[160];
  size_t shown_done = 0;
  {
    TmuxSession session(in_directory(dir.path()));
    EXPECT_EQ(session.error(), "");
    walk_to_entry_menu(session);
    if (failures_so_far() != failures_before) {
      return {"seed " + std::to_string(seed) + ": did not reach the entry menu", true};
    }
    session.send_keys(all_keys(steps));
    if (instant == Instant::AFTER_A_DELAY) {
      // The delay is the crash instant itself, spread over the time the
      // whole batch takes; nothing is waited for.
      auto delay = std::chrono::microseconds(rng() % (batch_time.count() + 1));
      std::this_thread::sleep_for(delay);
      PaneCapture pane = session.capture();
      shown_done = steps_shown_done(pane, steps);
      std::snprintf(what, sizeof what, "killed %5.1f ms after the keys", delay.count() / 1000.0);
    } else {
      // Lands just after a record is written: inside the commit that
      // follows, or the start of the next change.
      int appends = 0;
      for (const Step& step : steps) appends += step.change != Change::DELETE;
      int records = 1 + static_cast<int>(rng() % appends);
      int64_t target = states.front().data_length() + int64_t{records} * RECORD_SIZE;
      struct stat st;
      EXPECT_TRUE(poll_until(
          [&] { return stat(dir.file("notes.dat").c_str(), &st) == 0 && st.st_size >= target; },
          std::chrono::milliseconds(0)))
          << "notes.dat never held record " << records;
      // The step that wrote that record had begun.
      int counted = 0;
      for (size_t i = 0; i < steps.size(); ++i) {
        counted += steps[i].change != Change::DELETE;
        if (counted == records) {
          shown_done = i;
          break;
        }
      }
      std::snprintf(what, sizeof what, "killed after record %2d of %2d", records, appends);
    }
    kill_program(session);
  }
  AfterKill seen = look_at_files(dir);
  start_again_and_leave(dir);
  int matched = failures_so_far() != failures_before ? -1 : match_register(dir, states, shown_done);
  RunOutcome outcome;
  outcome.failed = failures_so_far() != failures_before;
  char line[320];
  std::snprintf(line, sizeof line,
                "seed %5u: %s; shown done %2zu, register after %2d of %d changes; journal "
                "left %s, torn record %s%s",
                seed, what, shown_done, matched, STEPS_PER_RUN, seen.journal_left ? "yes" : "no",
                seen.torn_record ? "yes" : "no", outcome.failed ? "  FAILED" : "");
  outcome.line = line;
  return outcome;
}

// How long the program takes over a whole batch when nothing kills it.
std::chrono::microseconds time_whole_batch() {
  std::mt19937 rng(1);
  std::vector<Step> steps = plan_steps(rng, STEPS_PER_RUN);
  int64_t final_length = states_after(RegisterModel(prefilled_notes()), steps).back().data_length();
  TempDir dir;
  copy_prefilled_register(dir.path());
  TmuxSession session(in_directory(dir.path()));
  walk_to_entry_menu(session);
  auto start = Clock::now();
  session.send_keys(all_keys(steps));
  PaneCapture pane;
  bool done = session.wait_for(
      [&](const PaneCapture& p) {
        return entry_menu_shown(p) &&
               static_cast<int64_t>(dir.read("notes.dat").size()) == final_length;
      },
      &pane);
  EXPECT_TRUE(done) << "the batch did not finish:\n" << pane.dump();
  auto taken = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  session.send_keys({"Escape", "Escape"});
  session.wait_for_exit();
  return taken;
}

void crash_runs(Instant instant, uint32_t first_seed, int runs) {
  SKIP_WITHOUT_TMUX();
  std::chrono::microseconds batch_time = time_whole_batch();
  ASSERT_FALSE(testing::Test::HasFailure());
  std::printf("a batch of %d changes takes %.1f ms\n", STEPS_PER_RUN, batch_time.count() / 1000.0);
  int failed = 0;
  for (int i = 0; i < runs; ++i) {
    RunOutcome outcome = crash_run(first_seed + static_cast<uint32_t>(i), instant, batch_time);
    std::printf("%s\n", outcome.line.c_str());
    std::fflush(stdout);
    failed += outcome.failed;
  }
  std::printf("%d of %d runs failed\n", failed, runs);
}

TEST(CrashWhileTyping, KillAtRandomInstantsLosesNoConfirmedChange) {
  crash_runs(Instant::AFTER_A_DELAY, 1000, 24);
}

TEST(CrashWhileTyping, KillRightAfterARecordIsWrittenLosesNoConfirmedChange) {
  crash_runs(Instant::AFTER_A_DATA_WRITE, 2000, 16);
}

// ---- Kills right after the confirmation -------------------------------------

class CrashAfterConfirmation : public testing::TestWithParam<Change> {};

void PrintTo(Change change, std::ostream* os) {
  *os << (change == Change::ENTRY ? "entry" : change == Change::DELETE ? "delete" : "update");
}

// Rounds on one register, each a fresh start: one change, a kill the moment
// its confirmation shows, a start again, and the register checked against
// every change made so far.
TEST_P(CrashAfterConfirmation, TheConfirmedChangeIsThereAfterARestart) {
  SKIP_WITHOUT_TMUX();
  constexpr uint32_t SEED = 3000;
  constexpr int ROUNDS = 5;
  std::printf("seed %u\n", SEED + static_cast<uint32_t>(GetParam()));
  std::mt19937 rng(SEED + static_cast<uint32_t>(GetParam()));
  std::vector<size_t> targets(prefilled_notes().size());
  for (size_t i = 0; i < targets.size(); ++i) targets[i] = i;
  std::shuffle(targets.begin(), targets.end(), rng);
  TempDir dir;
  copy_prefilled_register(dir.path());
  RegisterModel model(prefilled_notes());
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Step step{GetParam(), prefilled_notes()[targets[static_cast<size_t>(round)]].serial,
              static_cast<char>('1' + rng() % 9), static_cast<char>('1' + rng() % 4),
              "123456789ABC"[rng() % 12]};
    if (step.change == Change::ENTRY) step.serial = random_serial(rng, 'N');
    {
      TmuxSession session(in_directory(dir.path()));
      ASSERT_EQ(session.error(), "");
      ASSERT_NO_FATAL_FAILURE(walk_to_entry_menu(session));
      PaneCapture pane;
      if (step.change == Change::DELETE) {
        session.send_keys({"X", step.serial, "Enter"});
        ASSERT_SCREEN(session, pane, note_deleted_shown(pane, step.serial), "Note Deleted!");
      } else {
        std::vector<std::string> keys = step_keys(step);
        // Up to the confirmation at Check Data: the keys for the message
        // and after it are not sent.
        keys.resize(step.change == Change::ENTRY ? keys.size() - 2 : keys.size() - 1);
        session.send_keys(keys);
        ASSERT_SCREEN(session, pane, record_added_shown(pane, step.serial),
                      "Record added to File!");
      }
      ASSERT_NO_FATAL_FAILURE(kill_program(session));
    }
    model.apply(step);
    ASSERT_NO_FATAL_FAILURE(start_again_and_leave(dir));
    ASSERT_EQ(match_register(dir, {model}, 0), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, CrashAfterConfirmation,
                         testing::Values(Change::ENTRY, Change::DELETE, Change::UPDATE),
                         [](const testing::TestParamInfo<Change>& info) {
                           return std::string(info.param == Change::ENTRY    ? "Entry"
                                              : info.param == Change::DELETE ? "Delete"
                                                                             : "Update");
                         });

}  // namespace
