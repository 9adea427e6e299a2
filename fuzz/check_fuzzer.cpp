// Fuzz target for the register check (`savnotes --check`): arbitrary bytes
// split into notes.dat and notes.idx in an in-memory file system, checked
// twice.
//
// Input layout:
//   offset  size  meaning
//   0       1     flags: bit 0 set leaves notes.idx out, bit 1 notes.dat
//   1       2     D, little-endian: how many of the following bytes form
//                 notes.dat (fewer when the input ends first)
//   3       D     notes.dat
//   3 + D   ...   notes.idx
//
// What aborts, so that the fuzzer keeps the input (a hang is the fuzzer's
// own timeout):
//   - any call that could change a file (an open for writing, a create, a
//     write, a sync, a removal), a file changed, a handle left open;
//   - the check ending the process;
//   - a report that is neither a refusal alone nor lines ending in the
//     summary, a status other than what the problems say, an empty line or
//     a byte in a line that is not printable ASCII (a damaged text must be
//     shown escaped, never raw on the terminal);
//   - the second check on the same files reporting anything else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/command_line/register_check.h"
#include "notes/register/note_register.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"
#include "support/register_reset.h"

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

[[noreturn]] void finding(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "check fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

Files snapshot(const MemoryFileIo& memory) {
  Files all;
  for (const char* name : {NOTE_DATA_FILE, NOTE_INDEX_FILE})
    if (memory.has_file(name)) all[name] = memory.file_bytes(name);
  return all;
}

RegisterCheck check_reading_only(MemoryFileIo& memory, FakePlatform& platform) {
  Files before = snapshot(memory);
  FaultyFileIo counting(memory);
  counting.set_logging(false);
  file_io_install(&counting);
  reset_register_modules();
  RegisterCheck result;
  try {
    result = register_check();
  } catch (const ProcessExit& exit) {
    finding("the check ended the process:", platform.stdout_bytes);
  }
  file_io_install(nullptr);
  reset_register_modules();
  for (IoCall kind : ALL_IO_CALLS)
    if (io_call_for_writing(kind) && counting.count(kind) != 0)
      finding("the check made a call of kind", io_call_name(kind));
  if (snapshot(memory) != before) finding("the check changed a file");
  if (memory.open_handles() != 0) finding("the check left a handle open");
  return result;
}

void check_report(const RegisterCheck& report) {
  if (!report.refusal.empty()) {
    if (!report.lines.empty()) finding("a refusal with report lines");
    if (report.status != 1) finding("a refusal with status", std::to_string(report.status));
    return;
  }
  if (report.lines.empty()) finding("neither a refusal nor a report");
  for (const std::string& line : report.lines) {
    if (line.empty()) finding("an empty report line");
    for (char c : line)
      if (c < 0x20 || c > 0x7E) finding("a report line with a raw byte:", line);
  }
  bool sound = report.lines.back() == "the register is sound";
  if (sound != (report.problems == 0)) finding("the summary disagrees with the problems");
  if (report.status != (report.problems == 0 ? 0 : 1)) finding("the status disagrees");
}

FakePlatform& fuzz_platform() {
  static FakePlatform platform;
  return platform;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  FakePlatform& platform = fuzz_platform();
  platform_install(&platform);
  platform.stdout_bytes.clear();

  size_t data_size = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
  MemoryFileIo memory;
  if (!(data[0] & 2)) memory.put_file(NOTE_DATA_FILE, {data + 3, data + 3 + data_size});
  if (!(data[0] & 1)) memory.put_file(NOTE_INDEX_FILE, {data + 3 + data_size, data + size});

  RegisterCheck first = check_reading_only(memory, platform);
  check_report(first);
  RegisterCheck second = check_reading_only(memory, platform);
  if (second.lines != first.lines || second.refusal != first.refusal ||
      second.status != first.status)
    finding("a second check on the same files reports otherwise");
  return 0;
}
