// The in-memory platform. Each adapter profile sets the BIOS answers that
// such a machine gives; the display memory, cursor and BIOS data behave as
// the real services would for what the screen code does with them.
#include "support/fake_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Stands in for the machine with plain memory: display cells, a block of BIOS data bytes, a key
// queue, printer text and a tracked heap. `pose_as` sets what the adapter queries answer and fills
// the BIOS bytes to match; screen code then writes through `display_memory` and the cursor calls,
// and a test reads the result back through `char_at`, `row_text` or `snapshot`. Running out of
// keys and exiting the process both leave by exception, so control returns to the test.
FakePlatform::FakePlatform(AdapterProfile profile)
    : mono_memory_(DISPLAY_SEGMENT_BYTES, 0), colour_memory_(DISPLAY_SEGMENT_BYTES, 0) {
  pose_as(profile);
}

// Blocks the program never gave back are still in `heap_blocks_` and are released here.
FakePlatform::~FakePlatform() {
  for (auto& block : heap_blocks_) std::free(block.first);
}

// Every adapter answer is reset first, so a second call carries nothing over from the earlier
// profile. Display memory, queued keys, printer text and heap stay as they are.
void FakePlatform::pose_as(AdapterProfile profile) {
  mode_answer = VideoModeAnswer{3, 80, 0};
  model_byte = 0xFF;
  convertible_monitor = 0;
  has_3270_table = false;
  table_byte2 = 0xFF;
  answers_display_combination = false;
  display_code = 0;
  has_ega = false;
  ega_mono = false;
  maker_text = "IBM     ";
  cursor_emulation_ = false;
  std::memset(bda_, 0, sizeof bda_);
  uint16_t cursor = 0x0607;
  uint8_t rows = 25;
  uint8_t char_height = 8;
  switch (profile) {
    case AdapterProfile::MDA:
      // Mode 7 also decides which memory `visible_cells` reads, so it must agree with the segment
      // the screen code writes to.
      mode_answer.mode = 7;
      cursor = 0x0B0C;
      char_height = 14;
      break;
    case AdapterProfile::CGA:
      break;
    case AdapterProfile::EGA_COLOUR:
      has_ega = true;
      char_height = 14;
      break;
    case AdapterProfile::EGA_MONO:
      mode_answer.mode = 7;
      has_ega = true;
      ega_mono = true;
      cursor = 0x0B0C;
      char_height = 14;
      break;
    case AdapterProfile::VGA_25:
    case AdapterProfile::VGA_43:
    case AdapterProfile::VGA_50:
      has_ega = true;
      answers_display_combination = true;
      display_code = 8;
      char_height = 16;
      if (profile == AdapterProfile::VGA_43) rows = 43, char_height = 8;
      if (profile == AdapterProfile::VGA_50) rows = 50, char_height = 8;
      break;
    case AdapterProfile::PCJR:
      model_byte = 0xFD;
      break;
    case AdapterProfile::CONVERTIBLE_LCD:
      model_byte = 0xF9;
      convertible_monitor = 0x5140;
      break;
    case AdapterProfile::PC3270:
      has_3270_table = true;
      table_byte2 = 0x02;
      break;
    case AdapterProfile::ZDS:
      maker_text = "ZDS CORP";
      break;
  }
  // The byte holds the last row's index, 24 for 25 rows; `rows` adds the one back.
  bda_[BDA_ROWS_MINUS_ONE] = static_cast<uint8_t>(rows - 1);
  bda_[BDA_CHAR_HEIGHT] = char_height;
  // A page is 80 columns of two-byte cells, rounded up: 25 rows need 4000 bytes and get 4096, 43
  // rows need 6880 and get 8192. It is stored low byte first.
  uint16_t page_size = rows * 80 * 2 <= 4096 ? 4096 : 8192;
  bda_[BDA_PAGE_SIZE] = page_size & 0xFF;
  bda_[BDA_PAGE_SIZE + 1] = page_size >> 8;
  set_cursor_shape(cursor);
  set_cursor_position(0, 0, 0);
  visible_page_ = 0;
}

void FakePlatform::push_keys(std::initializer_list<int> codes) {
  for (int code : codes) keys_.push_back(code);
}

void FakePlatform::push_text(const std::string& text) {
  // Reading as unsigned keeps characters above 127 from becoming negative key codes.
  for (unsigned char c : text) keys_.push_back(c);
}

// On false the output is left untouched, so the caller must look at the result first. The two
// queries below work the same way.
bool FakePlatform::pc3270_table(uint8_t* byte2) {
  if (!has_3270_table) return false;
  *byte2 = table_byte2;
  return true;
}

bool FakePlatform::display_combination(uint8_t* code) {
  if (!answers_display_combination) return false;
  *code = display_code;
  return true;
}

bool FakePlatform::ega_information(bool* monochrome) {
  if (!has_ega) return false;
  *monochrome = ega_mono;
  return true;
}

// Each of eight pages has its own two bytes, column then row, both counted from zero.
void FakePlatform::set_cursor_position(uint8_t page, uint8_t row, uint8_t col) {
  bda_[BDA_CURSOR_POS + 2 * (page & 7)] = col;
  bda_[BDA_CURSOR_POS + 2 * (page & 7) + 1] = row;
}

void FakePlatform::set_cursor_shape(uint16_t shape) {
  cursor_shape_ = shape;
  bda_[BDA_CURSOR_TYPE] = shape & 0xFF;
  bda_[BDA_CURSOR_TYPE + 1] = shape >> 8;
}

void FakePlatform::set_visible_page(uint8_t page) {
  visible_page_ = page;
  bda_[BDA_ACTIVE_PAGE] = page;
}

uint8_t* FakePlatform::display_memory(uint16_t segment) {
  return segment == SEG_MONO ? mono_memory_.data() : colour_memory_.data();
}

// The answer depends on the number of polls and not on time, so a loop waiting for either level
// ends after a few calls.
uint8_t FakePlatform::retrace_status() {
  // Horizontal retrace comes and goes every second poll; no vertical retrace.
  ++retrace_polls_;
  return (retrace_polls_ / 2) % 2 ? 0x01 : 0x00;
}

// Lets a processor test tell the classes apart: writing 0x7000 reads back as 0xF000 for class 0 or
// 1, 0x0000 for class 2 and 0x7000 above that.
uint16_t FakePlatform::flags_round_trip(uint16_t value) {
  switch (cpu_class) {
    case 0:
    case 1:
      return value | 0xF000;  // bits 12 to 15 always read as set
    case 2:
      return value & 0x0FFF;  // in real mode bits 12 to 15 always read as clear
    default:
      return value & 0x7FFF;  // bit 15 clear, bits 12 to 14 kept
  }
}

uint16_t FakePlatform::shift_left(uint16_t value, uint8_t count) {
  // Class 0 uses the whole count, the others only its low five bits. A count of 33 therefore gives
  // 0 on class 0 and a shift by one elsewhere.
  unsigned n = cpu_class == 0 ? count : (count & 31u);
  if (n >= 16) return 0;
  return static_cast<uint16_t>(value << n);
}

void FakePlatform::delay_ms(unsigned ms) {
  total_delay_ms_ += ms;
  ++delay_calls_;
}

int FakePlatform::read_key_code() {
  // Throwing instead of waiting ends a test whose program asks for more keys than were queued.
  if (keys_.empty()) throw KeysExhausted{};
  int code = keys_.front();
  keys_.pop_front();
  return code;
}

void FakePlatform::exit_process(int status) {
  // The status is stored before the throw, so it can still be read after the exception has been
  // caught.
  exit_status = status;
  throw ProcessExit{status};
}

void FakePlatform::printer_start_job() {
  ++printer_jobs;
  printer_failure_.clear();
  // Marks where this job's text begins, so that a cancel cuts back to here and keeps earlier jobs.
  printer_job_start_ = printer_bytes.size();
}

bool FakePlatform::printer_cancel_job() {
  if (printer_cancel_fails) return false;
  printer_bytes.resize(std::min(printer_bytes.size(), printer_job_start_));
  return true;
}

// The limit applies to all text held, not to one job. With a limit of 10 and 8 bytes held, a write
// of 5 adds 2 and records the failure; later writes are then dropped until a new job starts.
void FakePlatform::printer_write(const char* bytes, size_t n) {
  if (!printer_failure_.empty()) return;
  size_t room = printer_limit_ > printer_bytes.size() ? printer_limit_ - printer_bytes.size() : 0;
  printer_bytes.append(bytes, std::min(n, room));
  if (n > room) printer_failure_ = printer_limit_why_;
}

// A count of 2 lets two requests succeed and then refuses all others; a negative count never runs
// out.
void* FakePlatform::heap_alloc(size_t bytes) {
  if (heap_successes_left_ == 0) return nullptr;
  if (heap_successes_left_ > 0) --heap_successes_left_;
  // `malloc` may return null for zero bytes, which would look like a refusal, so one byte is
  // requested while the block is still counted as 0.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) heap_blocks_[block] = bytes;
  return block;
}

void FakePlatform::heap_free(void* block) {
  if (block == nullptr) return;
  // The entry must go, or the destructor would free the block a second time.
  heap_blocks_.erase(block);
  std::free(block);
}

size_t FakePlatform::heap_bytes_in_use() const {
  size_t total = 0;
  for (const auto& block : heap_blocks_) total += block.second;
  return total;
}

int FakePlatform::rows() const { return bda_[BDA_ROWS_MINUS_ONE] + 1; }

const uint8_t* FakePlatform::visible_cells() const {
  const auto& memory = (mode_answer.mode & 0x7F) == 7 ? mono_memory_ : colour_memory_;
  return memory.data();
}

// Rows and columns count from 1. With 80 columns, row 2, column 3 is at byte (80 + 2) * 2 = 164,
// and its attribute at 165.
uint8_t FakePlatform::char_at(int row, int col) const {
  return visible_cells()[((row - 1) * mode_answer.columns + (col - 1)) * 2];
}

uint8_t FakePlatform::attr_at(int row, int col) const {
  return visible_cells()[((row - 1) * mode_answer.columns + (col - 1)) * 2 + 1];
}

std::string FakePlatform::row_text(int row) const {
  std::string text;
  for (int col = 1; col <= mode_answer.columns; ++col) text += static_cast<char>(char_at(row, col));
  return text;
}

std::string FakePlatform::screen_text() const {
  std::string text;
  for (int row = 1; row <= rows(); ++row) text += row_text(row) + "\n";
  return text;
}

// Follows the visible page, so a cursor moved on another page does not show here. The stored row
// is zero-based and returned from 1.
int FakePlatform::cursor_row() const { return bda_[BDA_CURSOR_POS + 2 * visible_page_ + 1] + 1; }

int FakePlatform::cursor_col() const { return bda_[BDA_CURSOR_POS + 2 * visible_page_] + 1; }

// Copies the whole segment, so comparing two snapshots also reveals writes beyond the visible
// rows.
std::vector<uint8_t> FakePlatform::snapshot() const {
  const uint8_t* cells = visible_cells();
  return std::vector<uint8_t>(cells, cells + DISPLAY_SEGMENT_BYTES);
}
