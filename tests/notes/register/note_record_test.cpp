// Which positions of notes.dat name a whole record: the one rule the
// opening of the register, the check, the export and the totals share.
#include "notes/register/note_record.h"

#include <gtest/gtest.h>

namespace {

TEST(NoteRecord, AnEntryNamesAWholeRecordOnlyAtARecordsStartWithinTheWholeRecords) {
  struct Case {
    int64_t position;
    int64_t data_length;
    bool named;
  } cases[] = {
      {0, 25, true},       // the one record
      {0, 24, false},      // a torn record is none
      {0, 0, false},       // an empty notes.dat
      {0, -1, false},      // a length that could not be learnt
      {25, 50, true},      // the last of two
      {25, 49, false},     // the second torn
      {50, 50, false},     // just past the end
      {10, 50, false},     // inside the first record
      {-25, 50, false},    // before the file
      {2000, 2026, true},  // whole, with a torn record after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "position " << c.position << " in " << c.data_length);
    EXPECT_EQ(names_whole_record(c.position, whole_records_of(c.data_length)), c.named);
  }
}

// Past 2^31 bytes no 32-bit position reaches; the last record one reaches
// starts below 2^31 and ends above it.
TEST(NoteRecord, TheRecordsWithinReachEndWithTheLastOneA32BitPositionStarts) {
  constexpr int64_t LAST = int64_t{INT32_MAX} / NOTE_RECORD_SIZE * NOTE_RECORD_SIZE;
  static_assert(LAST + NOTE_RECORD_SIZE > INT32_MAX);
  int64_t four_gib = int64_t{4} << 30;
  int64_t reach = records_within_reach(whole_records_of(four_gib));
  EXPECT_EQ(reach, LAST / NOTE_RECORD_SIZE + 1);
  EXPECT_TRUE(names_whole_record(LAST, reach));
  // A shorter file keeps its own count.
  EXPECT_EQ(records_within_reach(whole_records_of(LAST + NOTE_RECORD_SIZE - 1)),
            LAST / NOTE_RECORD_SIZE);
  EXPECT_EQ(records_within_reach(3), 3);
}

}  // namespace
