// The check and the export read a register in two ways: through the survey
// (notes.dat once in file order, the export's rows filed in a work area in
// memory or in a temporary work file) and entry by entry. On generated
// registers of many shapes, sound and damaged, both ways must give the same
// lines and the same bytes, and the survey must be the way taken exactly
// where the register is sound. The registers are drawn with fixed seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line/csv_export.h"
#include "app/command_line/failing_data_byte.h"
#include "app/command_line/register_check.h"
#include "index/index.h"
#include "notes/register/note_record.h"
#include "notes/register/note_register.h"
#include "support/file_io_twins.h"
#include "support/note_bytes.h"
#include "support/register_reset.h"
#include "valuation/values/redemption_values.h"

namespace {

using Entries = std::vector<std::pair<std::string, int32_t>>;

// A register as bytes: notes.dat and the entries of notes.idx.
struct Register {
  std::vector<uint8_t> data;
  Entries entries;
};

const char* const FACES[] = {"25", "50", "75", "100", "200", "500", "1000", "5000", "10000"};
const char* const YEARS[] = {"67", "68", "69", "70"};
const char* const MONTHS[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};

// `notes` notes in about as many records: serials of 1 to 12 characters
// the serial prompt takes (blanks and code page 437 letters among them),
// one in eight a serial met before; one record in five left unnamed as a
// replaced note's, its bytes anything; and behind each field's NUL the
// remnants of earlier notes, which mean nothing.
Register sound_register(uint32_t seed, int notes) {
  std::mt19937 rng(seed);
  Register made;
  std::vector<std::string> serials;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  while (static_cast<int>(made.entries.size()) < notes) {
    int32_t position = static_cast<int32_t>(made.data.size());
    NoteRecord record;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(rng());
    if (pick(5) == 0) {
      made.data.insert(made.data.end(), bytes, bytes + sizeof record);
      continue;
    }
    std::string serial;
    if (!serials.empty() && pick(8) == 0) {
      serial = serials[static_cast<size_t>(pick(static_cast<int>(serials.size())))];
    } else {
      int length = 1 + pick(SERIAL_MAX);
      for (int c = 0; c < length; ++c) {
        uint8_t byte = static_cast<uint8_t>(pick(4) == 0 ? 0x80 + pick(128) : 0x20 + pick(0x5F));
        if (byte >= 'a' && byte <= 'z') byte = static_cast<uint8_t>(byte - 'a' + 'A');
        if (byte == 0x7F) byte = '9';
        serial += static_cast<char>(byte);
      }
      serials.push_back(serial);
    }
    // Each text and its NUL over the remnants.
    auto put = [](char* field, const char* text) {
      std::memcpy(field, text, std::strlen(text) + 1);
    };
    put(record.serial, serial.c_str());
    put(record.face_value, FACES[pick(9)]);
    put(record.issue_year, YEARS[pick(4)]);
    put(record.issue_month, MONTHS[pick(12)]);
    made.data.insert(made.data.end(), bytes, bytes + sizeof record);
    made.entries.push_back({serial, position});
  }
  return made;
}

NoteRecord& record_at(Register& reg, int32_t position) {
  return *reinterpret_cast<NoteRecord*>(reg.data.data() + position);
}

// The damage done to a sound register, each as a note's last save or an
// older backup could leave it, or a program other than savnotes.
struct Damage {
  const char* name;
  std::function<void(Register&)> apply;
};

const Damage DAMAGES[] = {
    {"a record holding another serial",
     [](Register& reg) { record_at(reg, reg.entries[3].second).serial[0] ^= 0x01; }},
    // Every record's serial is one an entry has, at another entry's place:
    // only the pairs of key and position tell.
    {"two records' serials swapped",
     [](Register& reg) {
       size_t other = 2;
       while (reg.entries[other].first == reg.entries[1].first) ++other;
       std::swap(record_at(reg, reg.entries[1].second).serial,
                 record_at(reg, reg.entries[other].second).serial);
     }},
    {"a record named twice",
     [](Register& reg) {
       reg.entries.push_back({record_at(reg, reg.entries[4].second).serial, reg.entries[4].second});
     }},
    {"an entry off the grid of records", [](Register& reg) { reg.entries[5].second += 1; }},
    {"an entry past the last record",
     [](Register& reg) { reg.entries[6].second = static_cast<int32_t>(reg.data.size()); }},
    {"a face value the program never writes",
     [](Register& reg) { fill_field(record_at(reg, reg.entries[7].second).face_value, "2x"); }},
    {"an issue year the program never writes",
     [](Register& reg) { fill_field(record_at(reg, reg.entries[7].second).issue_year, "6\xFD"); }},
    {"an issue month the program never writes",
     [](Register& reg) { fill_field(record_at(reg, reg.entries[7].second).issue_month, "13"); }},
    {"a face value without its end",
     [](Register& reg) { std::memset(record_at(reg, reg.entries[8].second).face_value, '1', 6); }},
    {"a serial without its end",
     [](Register& reg) {
       NoteRecord& record = record_at(reg, reg.entries[9].second);
       std::memset(record.serial, 'S', sizeof record.serial);
       reg.entries[9].first = std::string(SERIAL_MAX, 'S');
     }},
};

const CalendarMonth MONTHS_EXPORTED[] = {period_month('1'), CalendarMonth::of(2019, 5)};

class ReadingWaysTest : public ::testing::Test {
 protected:
  void lay_out(const Register& reg) {
    files().put_file(NOTE_DATA_FILE, reg.data);
    KeyIndex index;
    index_create(NOTE_INDEX_FILE, index, 1);
    for (const auto& [key, position] : reg.entries) {
      IndexEntry entry;
      std::snprintf(entry.key, sizeof entry.key, "%s", key.c_str());
      entry.rec_pos = position;
      ASSERT_EQ(index_insert(entry, index), 1);
    }
    index_close(index);
  }

  struct Exported {
    int status;
    std::string bytes;
    std::string refusal;
    bool operator==(const Exported&) const = default;
  };
  Exported export_by(CalendarMonth month, const ExportWay& way) {
    std::ostringstream out;
    Exported result;
    result.status = csv_export(month, out, result.refusal, way);
    result.bytes = out.str();
    return result;
  }

  // Both ways of the check and the three of the export give the same; the
  // export through a work file makes one exactly when `surveyed`, and
  // leaves none open.
  void expect_ways_agree(bool surveyed) {
    RegisterCheck by_entry = register_check(CheckWay::ENTRY_BY_ENTRY);
    RegisterCheck survey_first = register_check(CheckWay::SURVEY_FIRST);
    EXPECT_EQ(survey_first.lines, by_entry.lines);
    EXPECT_EQ(survey_first.status, by_entry.status);
    EXPECT_EQ(survey_first.problems, by_entry.problems);
    for (CalendarMonth month : MONTHS_EXPORTED) {
      SCOPED_TRACE(month_text(month));
      Exported by_entry_rows = export_by(month, {.entry_by_entry = true});
      EXPECT_EQ(export_by(month, {}), by_entry_rows);
      long made = files().temporary_files_made();
      EXPECT_EQ(export_by(month, {.rows_in_memory = 0}), by_entry_rows);
      EXPECT_EQ(files().temporary_files_made() - made, surveyed ? 1 : 0);
      EXPECT_EQ(files().open_handles(), 0u);
    }
  }

  MemoryFileIo& files() { return memory_.files; }
  InMemoryRegister memory_;
};

TEST_F(ReadingWaysTest, SoundRegistersOfManySizesAreSurveyed) {
  for (int notes : {0, 1, 2, 17, 300, 2500}) {
    SCOPED_TRACE(notes);
    ASSERT_NO_FATAL_FAILURE(lay_out(sound_register(1967 + static_cast<uint32_t>(notes), notes)));
    // No notes need no work area.
    expect_ways_agree(notes > 0);
    EXPECT_EQ(register_check().status, 0);
  }
}

// A torn last record is what an append cut short leaves; a key that is no
// serial the program writes, whose record holds it all the same, is a
// problem for the check only. Both still export through the survey.
TEST_F(ReadingWaysTest, ATornEndAndAKeyInLowerCaseStillExportThroughTheSurvey) {
  Register torn = sound_register(1970, 400);
  torn.data.insert(torn.data.end(), 10, 'x');
  ASSERT_NO_FATAL_FAILURE(lay_out(torn));
  expect_ways_agree(true);
  EXPECT_EQ(register_check().status, 0);

  Register lower = sound_register(1971, 400);
  fill_field(record_at(lower, lower.entries[10].second).serial, "lower");
  lower.entries[10].first = "lower";
  ASSERT_NO_FATAL_FAILURE(lay_out(lower));
  expect_ways_agree(true);
  EXPECT_EQ(register_check().status, 1);
}

TEST_F(ReadingWaysTest, EachDamageLeavesTheSurveyForEntryByEntry) {
  for (const Damage& damage : DAMAGES) {
    for (int notes : {12, 900}) {
      SCOPED_TRACE(std::string(damage.name) + ", " + std::to_string(notes) + " notes");
      Register reg = sound_register(1969 + static_cast<uint32_t>(notes), notes);
      damage.apply(reg);
      ASSERT_NO_FATAL_FAILURE(lay_out(reg));
      expect_ways_agree(false);
      EXPECT_EQ(register_check().status, 1);
    }
  }
}

TEST_F(ReadingWaysTest, ARecordThatCannotBeReadLeavesTheSurvey) {
  Register reg = sound_register(1968, 700);
  ASSERT_NO_FATAL_FAILURE(lay_out(reg));
  FailingDataByte failing(files(), reg.entries[50].second + 3);
  file_io_install(&failing);
  expect_ways_agree(false);
  file_io_install(&files());
}

// Without a work file, or with one that cannot be written, the export goes
// entry by entry and writes the same bytes.
TEST_F(ReadingWaysTest, AWorkFileThatCannotBeMadeOrWrittenLeavesTheSurvey) {
  ASSERT_NO_FATAL_FAILURE(lay_out(sound_register(1966, 600)));
  Exported by_entry = export_by(period_month('1'), {.entry_by_entry = true});
  files().set_temporary_files(false);
  EXPECT_EQ(export_by(period_month('1'), {.rows_in_memory = 0}), by_entry);
  files().set_temporary_files(true);
  FaultyFileIo faulty(files());
  file_io_install(&faulty);
  faulty.inject(IoCall::WRITE, 2, FaultMode::SHORTEN);
  EXPECT_EQ(export_by(period_month('1'), {.rows_in_memory = 0}), by_entry);
  EXPECT_EQ(faulty.faults_delivered(), 1);
  file_io_install(&files());
  EXPECT_EQ(files().open_handles(), 0u);
}

// Reads of the work file fail once the rows are being written: the export
// ends as cut short, with the rows before, and the work file is closed.
TEST_F(ReadingWaysTest, AWorkFileThatCannotBeReadBackCutsTheExportShort) {
  class UnreadableWorkFile : public ForwardingFileIo {
   public:
    using ForwardingFileIo::ForwardingFileIo;
    int create_temporary_file() override {
      return work_ = ForwardingFileIo::create_temporary_file();
    }
    long read_at(int handle, int64_t position, void* buffer, size_t n) override {
      if (handle == work_ && position > 0) return -1;
      return ForwardingFileIo::read_at(handle, position, buffer, n);
    }

   private:
    int work_ = -1;
  };
  ASSERT_NO_FATAL_FAILURE(lay_out(sound_register(1965, 20000)));
  UnreadableWorkFile unreadable(files());
  file_io_install(&unreadable);
  Exported cut = export_by(period_month('1'), {.rows_in_memory = 0});
  file_io_install(&files());
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.refusal, "savnotes: the export's work file cannot be read");
  std::string whole = export_by(period_month('1'), {.entry_by_entry = true}).bytes;
  EXPECT_LT(cut.bytes.size(), whole.size());
  EXPECT_EQ(whole.compare(0, cut.bytes.size(), cut.bytes), 0) << "the rows before are not whole";
  EXPECT_EQ(files().open_handles(), 0u);
}

}  // namespace
