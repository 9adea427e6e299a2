// The work area in memory or in a temporary work file. In a file, each part
// gathers what is put into it in a buffer of its own and writes the buffer
// out when it is full, so that filling parts in any order costs a write a
// buffer.
#include "app/command_line/work_area.h"

#include <cstring>

#include "platform/file_io.h"

namespace {

constexpr size_t PART_BUFFER = 64 * 1024;

}  // namespace

WorkArea::WorkArea(const std::vector<int64_t>& part_sizes, size_t memory_limit) {
  int64_t total = 0;
  for (int64_t size : part_sizes) {
    starts_.push_back(total);
    total += size;
    ends_.push_back(total);
  }
  fronts_ = ends_;
  if (static_cast<uint64_t>(total) <= memory_limit) {
    memory_.resize(static_cast<size_t>(total));
    usable_ = true;
    return;
  }
  file_ = file_io().create_temporary_file();
  usable_ = file_ > 0;
  buffers_.resize(part_sizes.size());
  buffered_.assign(part_sizes.size(), 0);
}

WorkArea::~WorkArea() {
  if (file_ > 0) file_io().close_file(file_);
}

bool WorkArea::write(int64_t position, const void* bytes, size_t n) {
  if (file_ <= 0) {
    std::memcpy(memory_.data() + position, bytes, n);
    return true;
  }
  written_ = written_ && file_io().write_at(file_, position, bytes, n) == static_cast<long>(n);
  return written_;
}

bool WorkArea::flush(size_t part) {
  size_t held = buffered_[part];
  if (held == 0) return written_;
  buffered_[part] = 0;
  return write(fronts_[part], buffers_[part].data() + PART_BUFFER - held, held);
}

bool WorkArea::put_in_front(size_t part, const void* bytes, size_t n) {
  if (fronts_[part] - starts_[part] < static_cast<int64_t>(n)) return false;
  if (file_ <= 0) {
    fronts_[part] -= static_cast<int64_t>(n);
    return write(fronts_[part], bytes, n);
  }
  if (n > PART_BUFFER) return false;
  std::vector<uint8_t>& buffer = buffers_[part];
  if (buffer.empty()) buffer.resize(PART_BUFFER);
  if (buffered_[part] + n > PART_BUFFER && !flush(part)) return false;
  fronts_[part] -= static_cast<int64_t>(n);
  buffered_[part] += n;
  std::memcpy(buffer.data() + PART_BUFFER - buffered_[part], bytes, n);
  return true;
}

bool WorkArea::finish_filling() {
  for (size_t part = 0; part < starts_.size(); ++part) {
    if (file_ > 0) {
      flush(part);
      // The buffers are not needed again.
      std::vector<uint8_t>().swap(buffers_[part]);
    }
    if (fronts_[part] != starts_[part]) return false;
  }
  return written_;
}

long WorkArea::read(size_t part, int64_t offset, void* buffer, size_t n) {
  int64_t left = part_size(part) - offset;
  if (left <= 0) return 0;
  if (static_cast<int64_t>(n) > left) n = static_cast<size_t>(left);
  int64_t position = starts_[part] + offset;
  if (file_ <= 0) {
    std::memcpy(buffer, memory_.data() + position, n);
    return static_cast<long>(n);
  }
  return file_io().read_at(file_, position, buffer, n);
}
