// A work area of a size known at the start, cut into parts that are each
// filled from their end toward their start and then read from the start,
// so that what was put into a part comes back last first. It is held in
// memory up to a limit and beyond it in a temporary work file of the seam
// (FileIo::create_temporary_file), which no name leads to and which goes
// with the area. The export keeps its rows' data here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class WorkArea {
 public:
  // Parts of the given sizes, one after another; held in memory when they
  // come to at most `memory_limit` bytes.
  WorkArea(const std::vector<int64_t>& part_sizes, size_t memory_limit);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // Whether the area could be made (a work file could not always be).
  bool usable() const { return usable_; }
  bool in_file() const { return file_ > 0; }

  // Puts `n` bytes in front of what part `part` holds so far; false when the
  // part has no room for them or the work file cannot be written.
  bool put_in_front(size_t part, const void* bytes, size_t n);
  // Whether every part is filled to its start, and everything put is in the
  // area; false when a write failed.
  bool finish_filling();

  // Up to `n` bytes of part `part` from `offset` into `buffer`; the count
  // read, -1 when the work file cannot be read.
  long read(size_t part, int64_t offset, void* buffer, size_t n);
  int64_t part_size(size_t part) const { return ends_[part] - starts_[part]; }

 private:
  bool write(int64_t position, const void* bytes, size_t n);
  bool flush(size_t part);

  std::vector<int64_t> starts_, ends_;
  // Where the bytes put into each part so far begin; what is still in the
  // part's buffer ahead of the file begins there too.
  std::vector<int64_t> fronts_;
  std::vector<uint8_t> memory_;
  int file_ = -1;
  bool usable_ = false;
  bool written_ = true;
  // In a work file, each part's bytes not yet written, at the end of its
  // buffer.
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<size_t> buffered_;
};
