// A file to import held as text in memory, handed to the import in pieces
// of at most `piece` bytes (a pipe or a slow disk gives short reads).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "app/command_line/csv_import.h"

class TextSource : public ImportSource {
 public:
  explicit TextSource(std::string text, size_t piece = 1 << 20)
      : text_(std::move(text)), piece_(piece) {}
  long read(void* buffer, size_t n) override {
    size_t count = std::min({n, piece_, text_.size() - at_});
    std::memcpy(buffer, text_.data() + at_, count);
    at_ += count;
    return static_cast<long>(count);
  }

 private:
  std::string text_;
  size_t piece_;
  size_t at_ = 0;
};
