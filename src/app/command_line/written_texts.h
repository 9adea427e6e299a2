// A record's face value and issue date as small numbers, for the readers
// that go through a register of millions of records (the check, the
// export): a record whose texts are all ones the entry dialogs write is
// told by two table looks instead of comparisons of texts, and one can be
// rebuilt from its serial and the two numbers. The texts themselves come
// from the entry dialogs' own tables (notes/note_texts.h); here they are
// only numbered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "notes/register/note_record.h"

class WrittenTexts {
 public:
  static constexpr int NOT_WRITTEN = -1;

  // The numbering, made once from the dialogs' tables.
  static const WrittenTexts& get();

  // The number of the record's face value text, 0 to face_count() - 1, or
  // NOT_WRITTEN when the field holds no text the dialogs write.
  int face_number(const NoteRecord& record) const;
  // The number of the record's issue year and month texts together, 0 to
  // date_count() - 1, or NOT_WRITTEN when either is no text the dialogs
  // write.
  int date_number(const NoteRecord& record) const;
  int face_count() const { return static_cast<int>(faces_.size()); }
  int date_count() const { return static_cast<int>(years_.size() * months_.size()); }

  // The place of a date's SortKey among those of every date, 0 for the
  // first in the report's order; dates of one SortKey share a place.
  int sort_place(int date) const { return sort_places_of_[static_cast<size_t>(date)]; }
  int sort_place_count() const { return sort_places_; }
  // The one date at `place`, NOT_WRITTEN when dates share it.
  int date_at_place(int place) const;

  // A record holding `serial` (of `length` bytes, at most SERIAL_MAX) and the
  // texts of the face and date numbers, every other byte zero.
  void rebuild(NoteRecord& record, const char* serial, size_t length, int face, int date) const;

 private:
  WrittenTexts();

  // Each list of texts, and beside it each text packed as a field holds it
  // (see the .cpp); a date is numbered year * months + month.
  std::vector<std::string> faces_, years_, months_;
  std::vector<uint64_t> packed_faces_, packed_years_, packed_months_;
  std::vector<int> sort_places_of_;
  int sort_places_ = 0;
};
