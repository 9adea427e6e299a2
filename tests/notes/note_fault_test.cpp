// A failed or short file call at every single call of an entry, a delete and
// an update, each followed by a restart of the register on the files left
// behind. Whatever call failed, the register must open again with a sound
// index, every change the user was told was saved must be there, and no
// change the user was told failed may be.
#include <cstdio>
#include <string>
#include <vector>

#include "notes_fixture.h"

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
  std::vector<Registered> (*apply)(const std::vector<Registered>& before,
                                   const DialogPlatform& fake);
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
     [](const std::vector<Registered>& before, const DialogPlatform&) {
       return with(before, {"NEW", 75, {"NEW", "50", "68", "2"}});
     }},
    {"delete",
     "X"
     "BBB\r"
     " "
     "\x1b",
     "Note Deleted!", "This Serial Number not in index file!",
     [](const std::vector<Registered>& before, const DialogPlatform&) {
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
     [](const std::vector<Registered>& before, const DialogPlatform& fake) {
       std::string serial = "<not shown>";
       std::vector<const KeyWait*> shown = fake.waits_in("update note");
       if (!shown.empty()) {
         const WindowRecord& w = shown[0]->current;
         std::string row = shown[0]->shot.text_at(w.in_top + 1, w.in_left, w.in_width);
         const std::string label = "1. Serial Number= ";
         size_t at = row.find(label);
         if (at != std::string::npos) {
           serial = row.substr(at + label.size());
           serial = serial.substr(0, serial.find_last_not_of(' ') + 1);
         }
       }
       return with(without(before, "CCC"), {serial, 75, {serial, "75", "69", "3"}});
     }},
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

class FaultTest : public ::testing::TestWithParam<Change> {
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
  const Change& change = GetParam();
  long runs = 0, fatal_runs = 0, saved_runs = 0, failed_runs = 0;
  for (const Fault& fault : every_fault()) {
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(describe(fault, nth));
      MemoryFileIo memory;
      memory.put_file(NOTE_DATA_FILE, baseline.file_bytes(NOTE_DATA_FILE));
      memory.put_file(NOTE_INDEX_FILE, baseline.file_bytes(NOTE_INDEX_FILE));
      FaultyFileIo faulty(memory);
      file_io_install(&faulty);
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
        after = change.apply(before, fake);

        // The restart, on the files as the run left them.
        memory.close_all();
        reset_screen_modules();
        reset_register_modules();
        file_io_install(&memory);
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
  std::printf("%s: %ld faulty runs, %ld fatal, %ld told saved, %ld told failed\n", change.name,
              runs, fatal_runs, saved_runs, failed_runs);
}

INSTANTIATE_TEST_SUITE_P(Changes, FaultTest, ::testing::ValuesIn(CHANGES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
