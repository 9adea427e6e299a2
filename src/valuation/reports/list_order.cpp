// Walking one order of the notes list. Every move starts from an entry the
// list names (found again by its key and position), so that nothing else
// done on the index in between can lead the list astray.
#include "valuation/reports/list_order.h"

#include <algorithm>
#include <cstring>

namespace {

IndexEntry entry_of(const ListOrder::Landmark& landmark) {
  IndexEntry entry;
  std::memcpy(entry.key, landmark.key.c_str(), landmark.key.size() + 1);
  entry.rec_pos = landmark.rec_pos;
  return entry;
}

bool same_entry(const IndexEntry& a, const IndexEntry& b) {
  return a.rec_pos == b.rec_pos && std::strcmp(a.key, b.key) == 0;
}

// The place of `wanted` found by walking on from the landmark `from` (-1:
// from the start); -1 when the walk passes the wanted key without meeting it.
int64_t walk_to(ListOrder& order, int64_t from, const IndexEntry& wanted) {
  IndexEntry entry;
  int64_t place = -1;
  if (from >= 0) {
    entry = entry_of(order.landmarks[static_cast<size_t>(from)]);
    if (index_find_exact(entry, *order.index) != 1) return -1;
    place = from * LANDMARK_SPACING;
    if (same_entry(entry, wanted)) return place;
  } else {
    index_go_first(*order.index);
  }
  while (index_next(entry, *order.index) == 1) {
    ++place;
    if (same_entry(entry, wanted)) return place;
    if (std::strcmp(entry.key, wanted.key) > 0) return -1;
  }
  return -1;
}

}  // namespace

void order_begin(ListOrder& order, KeyIndex& index, int data_file) {
  order.index = &index;
  order.data_file = data_file;
  order.count = 0;
  order.landmarks.clear();
}

void order_add_entry(ListOrder& order, const char* key, int32_t rec_pos) {
  if (order.count++ % LANDMARK_SPACING == 0) order.landmarks.push_back({key, rec_pos});
}

void order_add_all_entries(ListOrder& order) {
  IndexEntry entry;
  index_go_first(*order.index);
  while (index_next(entry, *order.index) == 1) order_add_entry(order, entry.key, entry.rec_pos);
}

bool order_entry_at(ListOrder& order, int64_t place, IndexEntry& entry) {
  if (place < 0 || place >= order.count || order.landmarks.empty()) return false;
  size_t mark = std::min(static_cast<size_t>(place / LANDMARK_SPACING), order.landmarks.size() - 1);
  entry = entry_of(order.landmarks[mark]);
  if (index_find_exact(entry, *order.index) != 1) return false;
  for (int64_t at = static_cast<int64_t>(mark) * LANDMARK_SPACING; at < place; ++at)
    if (index_next(entry, *order.index) != 1) return false;
  return true;
}

int64_t order_place_of(ListOrder& order, const IndexEntry& entry) {
  const auto& marks = order.landmarks;
  auto key_before = [](const ListOrder::Landmark& mark, const char* key) {
    return std::strcmp(mark.key.c_str(), key) < 0;
  };
  // The last landmark with a smaller key surely comes before the entry.
  int64_t first_of_key =
      std::lower_bound(marks.begin(), marks.end(), entry.key, key_before) - marks.begin();
  int64_t before = first_of_key - 1;
  // Among equal keys, the one added later, further on in its data file,
  // comes first (the index puts a key in front of the equal ones), so a
  // landmark of the same key at a position not before the entry's is
  // likely before it too: a shorter walk when one key has many notes. Where
  // that does not hold, the walk from the surer landmark still finds it.
  int64_t likely = before;
  for (int64_t mark = first_of_key; mark < static_cast<int64_t>(marks.size()) &&
                                    marks[static_cast<size_t>(mark)].key == entry.key &&
                                    marks[static_cast<size_t>(mark)].rec_pos >= entry.rec_pos;
       ++mark)
    likely = mark;
  int64_t place = walk_to(order, likely, entry);
  if (place < 0 && likely != before) place = walk_to(order, before, entry);
  return place;
}

bool order_step(ListOrder& order, const IndexEntry& from, int64_t steps, IndexEntry& entry,
                int64_t& moved) {
  moved = 0;
  entry = from;
  if (index_find_exact(entry, *order.index) != 1) return false;
  IndexEntry next;
  for (; moved != steps; moved += steps > 0 ? 1 : -1) {
    int16_t result = steps > 0 ? index_next(next, *order.index) : index_prev(next, *order.index);
    if (result != 1) break;
    entry = next;
  }
  return true;
}

void order_read(ListOrder& order, const IndexEntry& first, int rows,
                std::vector<IndexEntry>& entries) {
  entries.clear();
  IndexEntry entry = first;
  if (rows <= 0 || index_find_exact(entry, *order.index) != 1) return;
  entries.push_back(entry);
  while (static_cast<int>(entries.size()) < rows && index_next(entry, *order.index) == 1)
    entries.push_back(entry);
}
