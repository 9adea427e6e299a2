// One order of the notes list, over the index that gives it: the register's
// by serial (notes.idx over notes.dat) or the report's by issue date
// (nsort.idx over nsort.dat). The list holds no copy of the notes: it walks
// the index from the entry it stands at. A note's place in the order (the
// number the list shows) comes from landmarks, every LANDMARK_SPACING-th
// entry of one walk of the whole index, from which a walk of at most that
// many steps (and the notes of one key before it) reaches any entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/index.h"

constexpr int64_t LANDMARK_SPACING = 256;

struct ListOrder {
  KeyIndex* index = nullptr;
  int data_file = 0;  // the file the entries' positions point into
  int64_t count = 0;  // entries in the order
  struct Landmark {
    std::string key;
    int32_t rec_pos;
  };
  std::vector<Landmark> landmarks;  // the entries at 0, SPACING, 2 x SPACING, ...
};

// Starts the order afresh over `index` and `data_file`; the entries of a
// walk of the whole index are then handed to order_add_entry one by one.
void order_begin(ListOrder& order, KeyIndex& index, int data_file);
void order_add_entry(ListOrder& order, const char* key, int32_t rec_pos);
// Walks the whole index to add every entry.
void order_add_all_entries(ListOrder& order);

// The entry at `place` (0 for the first); the walk then stands on it.
// false when the place is outside the order.
bool order_entry_at(ListOrder& order, int64_t place, IndexEntry& entry);
// The place of `entry` (key and position), the walk then standing on it;
// -1 when the order holds no such entry.
int64_t order_place_of(ListOrder& order, const IndexEntry& entry);
// The entry `steps` places after `from` (before it for a negative count),
// or as far as the order goes; the places moved come back in `moved`.
// false when `from` is not in the order.
bool order_step(ListOrder& order, const IndexEntry& from, int64_t steps, IndexEntry& entry,
                int64_t& moved);
// Up to `rows` entries from `first` on, in order, into `entries`.
void order_read(ListOrder& order, const IndexEntry& first, int rows,
                std::vector<IndexEntry>& entries);
