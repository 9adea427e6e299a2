// A failed or short file call at every single call of an entry, a delete and
// an update, each followed by a restart of the register on the files left
// behind: on a small register over the plain file layer, and on one large
// enough for node write-backs in the middle of a change over the journaled
// layer the program runs on. Whatever call failed, the register must open again with a sound
// index, every change the user was told was saved must be there, and no
// change the user was told failed may be.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "notes/notes_fixture.h"
#include "platform/journaled_file_io.h"

namespace {

struct Fault {
  IoCall kind;
  FaultMode mode;
  FaultSpan span;
};

std::string describe(const Fault& f, long nth) {
  return std::string(f.mode == FaultMode::FAIL ? "failed " : "short ") + io_call_name(f.kind) +
         " #" + std::to_string(nth) + (f.span == FaultSpan::ONCE ? " once" : " from then on");
}

std::vector<Fault> every_fault() {
  std::vector<Fault> faults;
  for (int k = 0; k < IO_CALL_KINDS; ++k) {
    IoCall kind = static_cast<IoCall>(k);
    for (FaultSpan span : {FaultSpan::ONCE, FaultSpan::FROM_THEN_ON}) {
      faults.push_back({kind, FaultMode::FAIL, span});
      if (kind == IoCall::READ || kind == IoCall::WRITE)
        faults.push_back({kind, FaultMode::SHORTEN, span});
    }
  }
  return faults;
}

bool screen_showed(const DialogPlatform& fake, const std::string& text) {
  for (const KeyWait& w : fake.waits)
    for (int row = 1; row <= 25; ++row)
      if (w.shot.row_text(row).find(text) != std::string::npos) return true;
  return false;
}

// One change as the user makes it at the entry menu, and how the register
// looks when it has been made.
struct Change {
  const char* name;
  std::string keys;
  const char* saved;   // the message that says the change is saved
  const char* failed;  // the message that says it is not
  // `appended` is the position a new record takes: the old data's length.
  std::vector<Registered> (*apply)(const std::vector<Registered>& before,
                                   const DialogPlatform& fake, int32_t appended);
};

std::vector<Registered> without(std::vector<Registered> notes, const std::string& key) {
  for (auto it = notes.begin(); it != notes.end(); ++it)
    if (it->key == key) {
      notes.erase(it);
      break;
    }
  return notes;
}

// Inserted where the index walks it: before equal and greater keys.
std::vector<Registered> with(std::vector<Registered> notes, const Registered& added) {
  auto it = notes.begin();
  while (it != notes.end() && it->key < added.key) ++it;
  notes.insert(it, added);
  return notes;
}

const Change CHANGES[] = {
    {"entry",
     "E"
     "NEW\r"
     "222"
     "Y"
     " "
     "\r"
     "\x1b",
     "Record added to File!", "Record not added to file!",
     [](const std::vector<Registered>& before, const DialogPlatform&, int32_t appended) {
       return with(before, {"NEW", appended, {"NEW", "50", "68", "2"}});
     }},
    {"delete",
     "X"
     "BBB\r"
     " "
     "\x1b",
     "Note Deleted!", "This Serial Number not in index file!",
     [](const std::vector<Registered>& before, const DialogPlatform&, int32_t) {
       return without(before, "BBB");
     }},
    // The replacement keeps the serial the Update Note window showed: the
    // stored one, or none when the record could not be read.
    {"update",
     "U"
     "CCC\r"
     "Y"
     "333"
     "Y"
     " "
     "\x1b",
     "Record added to File!", "Record not added to file!",
     [](const std::vector<Registered>& before, const DialogPlatform& fake, int32_t appended) {
       std::string serial = "<not shown>";
       std::vector<const KeyWait*> shown = fake.waits_in("update note");
       if (!shown.empty()) {
         const WindowPlace& w = shown[0]->current;
         std::string row = shown[0]->shot.text_at(w.in_top + 1, w.in_left, w.in_width);
         const std::string label = "1. Serial Number= ";
         size_t at = row.find(label);
         if (at != std::string::npos) {
           serial = row.substr(at + label.size());
           serial = serial.substr(0, serial.find_last_not_of(' ') + 1);
         }
       }
       return with(without(before, "CCC"), {serial, appended, {serial, "75", "69", "3"}});
     }},
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

// The register a change starts from: three notes, or those three among 400
// others (a tree of several levels whose pool spills nodes mid-change), and
// whether notes.idx is journaled as in the program.
struct Setup {
  const char* name;
  int extra_notes;
  bool journaled;
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const Setup& c, std::ostream* os) { *os << c.name; }
const Setup SETUPS[] = {{"small", 0, false}, {"large_journaled", 400, true}};

class FaultTest : public ::testing::TestWithParam<std::tuple<Change, Setup>> {
 protected:
  void SetUp() override {
    reset_screen_modules();
    reset_register_modules();
    // The register the change starts from, made and closed as a previous run
    // leaves it.
    file_io_install(&baseline);
    open_note_files();
    add_note("AAA", "25", "67", "1");
    add_note("BBB", "50", "68", "2");
    add_note("CCC", "100", "70", "4");
    for (int n = 0; n < std::get<1>(GetParam()).extra_notes; ++n) {
      char serial[16];
      std::snprintf(serial, sizeof serial, "S%05d", (n * 7919) % 100000);
      add_note(serial, "200", "69", "5");
    }
    before = registered_notes(baseline);
    close_note_files();
    reset_register_modules();
    file_io_install(nullptr);
  }
  void TearDown() override {
    reset_screen_modules();
    reset_register_modules();
    file_io_install(nullptr);
  }

  MemoryFileIo baseline;
  std::vector<Registered> before;
};

TEST_P(FaultTest, AfterAFaultAtAnyCallTheRegisterRestartsWithWhatTheUserWasToldWasSaved) {
  const Change& change = std::get<0>(GetParam());
  const bool journaled = std::get<1>(GetParam()).journaled;
  long runs = 0, fatal_runs = 0, saved_runs = 0, failed_runs = 0;
  for (const Fault& fault : every_fault()) {
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(describe(fault, nth));
      MemoryFileIo memory;
      memory.put_file(NOTE_DATA_FILE, baseline.file_bytes(NOTE_DATA_FILE));
      memory.put_file(NOTE_INDEX_FILE, baseline.file_bytes(NOTE_INDEX_FILE));
      FaultyFileIo faulty(memory);
      JournaledFileIo journal(faulty, {NOTE_INDEX_FILE});
      file_io_install(journaled ? static_cast<FileIo*>(&journal) : &faulty);
      reset_screen_modules();
      reset_register_modules();

      bool fatal = false;
      int status = -1;
      std::vector<Registered> after;
      {
        DialogPlatform fake;
        start_screen_as_main_menu_leaves_it();
        open_note_files();
        faulty.reset_counts();
        faulty.inject(fault.kind, nth, fault.mode, fault.span);
        for (unsigned char c : change.keys) fake.push_keys({c});
        try {
          run_note_entry_menu();
        } catch (const ProcessExit& exit) {
          fatal = true;
          status = exit.status;
        } catch (const KeysExhausted&) {
          ADD_FAILURE() << "the dialog waited for a key the user never pressed";
        }
        if (faulty.faults_delivered() == 0) {
          // The change ran clean: nothing more to break.
          EXPECT_FALSE(fatal);
          EXPECT_TRUE(screen_showed(fake, change.saved));
          break;
        }
        ++runs;
        if (fatal) {
          ++fatal_runs;
          EXPECT_EQ(status, 1);
        }
        bool saved = screen_showed(fake, change.saved);
        bool failed = screen_showed(fake, change.failed);
        EXPECT_FALSE(saved && failed);
        after = change.apply(before, fake,
                             static_cast<int32_t>(baseline.file_bytes(NOTE_DATA_FILE).size()));

        // The restart, on the files as the run left them.
        memory.close_all();
        reset_screen_modules();
        reset_register_modules();
        JournaledFileIo recovering(memory, {NOTE_INDEX_FILE});
        file_io_install(journaled ? static_cast<FileIo*>(&recovering) : &memory);
        try {
          open_note_files();
        } catch (const ProcessExit&) {
          ADD_FAILURE() << "the register did not open again: " << fake.stdout_bytes;
          continue;
        }
        std::vector<std::string> problems = index_check(NOTE_INDEX_FILE);
        if (!problems.empty()) {
          ADD_FAILURE() << "the index is damaged: " << ::testing::PrintToString(problems);
          continue;
        }
        std::vector<Registered> now = registered_notes(memory);
        if (saved) {
          ++saved_runs;
          EXPECT_EQ(now, after) << "a change the user was told was saved is missing";
        } else if (failed) {
          ++failed_runs;
          EXPECT_EQ(now, before) << "a change the user was told failed is there";
        } else {
          // Ended before either message: the change is whole or not there.
          EXPECT_TRUE(now == before || now == after) << ::testing::PrintToString(now);
        }
        close_note_files();
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
  // The loops reached the change's calls and both of its outcomes.
  EXPECT_GT(runs, 0);
  EXPECT_GT(fatal_runs, 0);
  std::printf("%s, %s: %ld faulty runs, %ld fatal, %ld told saved, %ld told failed\n", change.name,
              std::get<1>(GetParam()).name, runs, fatal_runs, saved_runs, failed_runs);
}

INSTANTIATE_TEST_SUITE_P(Changes, FaultTest,
                         ::testing::Combine(::testing::ValuesIn(CHANGES),
                                            ::testing::ValuesIn(SETUPS)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
