// Writes the seed corpora of the journal, key, check and CSV fuzzers into
// <folder>/journal, <folder>/keys, <folder>/check and <folder>/csv: journals
// that commits cut short really leave (whole and torn), commit scripts, the
// sequences of the common terminals, registers made by the index and the
// record layout, sound and broken in one way each, and CSV files as the
// export and spreadsheets write them and broken in one way each. Run it
// with the corpus folder (fuzz/corpus) as its argument; it overwrites the
// files it makes and touches no others.
//
// The input layouts are those read by journal_fuzzer.cpp, key_fuzzer.cpp,
// check_fuzzer.cpp and csv_fuzzer.cpp.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "index/index.h"
#include "notes/register/note_record.h"
#include "notes/register/note_register.h"
#include "platform/journaled_file_io.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"
#include "support/note_bytes.h"
#include "support/register_reset.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

void save(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
    std::exit(1);
  }
}

Bytes old_file(size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

struct Write {
  uint16_t position;
  uint8_t length_less_one;
  uint8_t fill;
};

// The journal a commit of `writes` over notes.idx of `length` bytes leaves
// when every write into notes.idx fails: what a death after the commit
// point leaves.
Bytes journal_of(size_t length, const std::vector<Write>& writes) {
  MemoryFileIo memory;
  memory.put_file("notes.idx", old_file(length));
  FaultyFileIo below(memory);
  JournaledFileIo layer(below, {"notes.idx"});
  int handle = layer.open_file("notes.idx");
  for (const Write& w : writes) {
    Bytes fill(w.length_less_one + 1u, w.fill);
    layer.write_at(handle, w.position, fill.data(), fill.size());
  }
  below.inject(IoCall::WRITE, 2, FaultMode::FAIL, FaultSpan::FROM_THEN_ON);
  layer.sync_file(handle);
  below.close_all_open();
  if (!memory.has_file("notes.idx-journal")) {
    std::fprintf(stderr, "no journal was left\n");
    std::exit(1);
  }
  return memory.file_bytes("notes.idx-journal");
}

Bytes journal_input(uint8_t flags, size_t length, uint8_t crash_at, const Bytes& journal) {
  Bytes input = {flags, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), crash_at};
  input.insert(input.end(), journal.begin(), journal.end());
  return input;
}

void journal_seeds(const fs::path& folder) {
  struct Shape {
    const char* name;
    size_t length;
    std::vector<Write> writes;
  };
  const std::vector<Shape> shapes = {
      {"header", 2054, {{1024, 5, 0xAA}}},
      {"grow", 1030, {{1030, 255, 0x11}, {1286, 255, 0x12}}},
      {"apart", 4000, {{10, 3, 0x21}, {3000, 40, 0x22}}},
      {"new_file", 0, {{0, 99, 0x31}}},
      {"end_block", 1500, {{1400, 200, 0x41}}},
  };
  for (const Shape& shape : shapes) {
    Bytes journal = journal_of(shape.length, shape.writes);
    std::string name = std::string("journal_") + shape.name;
    save(folder, name, journal_input(0, shape.length, 0, journal));
    save(folder, name + "_crash", journal_input(2, shape.length, 9, journal));
    // Torn: cut in its regions and short of its mark; and cut, then sealed
    // again, so that only the layout is wrong.
    Bytes cut(journal.begin(), journal.begin() + static_cast<long>(journal.size() / 2));
    save(folder, name + "_cut", journal_input(0, shape.length, 0, cut));
    save(folder, name + "_cut_sealed", journal_input(1, shape.length, 0, cut));
    Bytes short_mark(journal.begin(), journal.end() - 1);
    save(folder, name + "_no_mark", journal_input(0, shape.length, 0, short_mark));
  }
  // A checksummed journal claiming a file of 2^40 bytes: its new length
  // lies at offset 16.
  Bytes huge = journal_of(2054, {{1024, 5, 0xAA}});
  huge[16 + 5] = 1;
  save(folder, "journal_claims_a_tebibyte", journal_input(1, 2054, 0, huge));

  // A whole journal of one byte at 2^40 - 1, claiming a file of 2^40 bytes,
  // in the layout of earlier versions: no commit of an index with 32-bit
  // positions writes it.
  Bytes far = {'S', 'V', 'N', 'J',  'R',  'N',  'L',  '1',  0, 0, 0, 0, 0, 1, 0, 0,   1,
               0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 0x5A};
  far.resize(far.size() + 16);
  save(folder, "journal_claims_a_tebibyte_whole", journal_input(1, 2054, 0, far));

  // Commit scripts: position (2 bytes), length less one, fill; every write
  // into notes.idx fails, so each leaves its journal.
  struct Commit {
    const char* name;
    std::vector<Write> writes;
  };
  const std::vector<Commit> commits = {
      {"commit_grow", {{2040, 255, 0x53}, {2296, 255, 0x54}}},
      {"commit_last_block", {{2050, 3, 0x58}}},
      // Commits that leave the file's last block alone, so that the
      // journal's last region ends before the file does.
      {"commit_early_block_of_long_file", {{0, 9, 0x52}}},
      {"commit_apart", {{5, 1, 0x55}, {1800, 30, 0x56}, {600, 200, 0x57}}},
  };
  auto script = [](const Commit& commit) {
    Bytes input = {4, static_cast<uint8_t>(2054 & 0xFF), static_cast<uint8_t>(2054 >> 8), 0};
    for (const Write& w : commit.writes) {
      input.push_back(static_cast<uint8_t>(w.position));
      input.push_back(static_cast<uint8_t>(w.position >> 8));
      input.push_back(w.length_less_one);
      input.push_back(w.fill);
    }
    return input;
  };
  for (const Commit& commit : commits) save(folder, commit.name, script(commit));
}

void key_seeds(const fs::path& folder) {
  const std::vector<std::pair<const char*, std::string>> sequences = {
      {"keys_ascii", "hello, world 123\r\t\b\x7f"},
      {"keys_cursor_xterm", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1bOA\x1bOH"},
      {"keys_modifiers", "\x1b[1;2A\x1b[1;3B\x1b[1;5C\x1b[1;9D\x1b[3;5~\x1b[15;2~\x1b[Z"},
      {"keys_function", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[23~\x1b[24~\x1b[25~\x1b[34~"},
      {"keys_linux_console", "\x1b[[A\x1b[[E\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
      {"keys_keypad", "\x1bOj\x1bOk\x1bOM\x1bOp\x1bOy\x1bO5A"},
      {"keys_alt",
       "\x1b"
       "a\x1bZ\x1b"
       "1\x1b-\x1b=\x1b\xc3\xa9\x1b\x1b\x1bO\x1b["},
      {"keys_strings", "\x1b]0;title\x07x\x1bP1$r0m\x1b\\y\x1b_apc\x1b\x1b[A\x1b^pm\x07"},
      {"keys_utf8", "\xc3\xa9\xe2\x94\x80\xe2\x98\xba\xf0\x9f\x98\x80\xc3(\x80\xff"},
      {"keys_cut", "\x1b[1;\x1b[12\x01\x1bO\x80\x1b[?25h\x1b[>1;2c"},
      {"keys_long_params", "\x1b[1111111111111111111111111111;5A\x1b[99999999~"},
  };
  for (const auto& [name, text] : sequences) {
    for (uint8_t slow : {0, 1}) {
      Bytes input = {slow};
      input.insert(input.end(), text.begin(), text.end());
      save(folder, std::string(name) + (slow ? "_slow" : ""), input);
    }
  }
}

using Note = NoteTextsIn;

// notes.dat and notes.idx for the notes, every record named by its entry.
struct Register {
  Bytes data;
  Bytes index;
};

Register make_register(const std::vector<Note>& notes) {
  InMemoryRegister memory;
  Register made;
  KeyIndex index;
  index_create(NOTE_INDEX_FILE, index, 1);
  for (size_t i = 0; i < notes.size(); ++i) {
    Bytes record = record_bytes(notes[i]);
    made.data.insert(made.data.end(), record.begin(), record.end());
    IndexEntry entry;
    std::snprintf(entry.key, sizeof entry.key, "%s", notes[i].serial);
    entry.rec_pos = static_cast<int32_t>(i * NOTE_RECORD_SIZE);
    index_insert(entry, index);
  }
  index_close(index);
  made.index = memory.files.file_bytes(NOTE_INDEX_FILE);
  return made;
}

Bytes check_input(uint8_t flags, const Register& r) {
  Bytes input = {flags, static_cast<uint8_t>(r.data.size()),
                 static_cast<uint8_t>(r.data.size() >> 8)};
  input.insert(input.end(), r.data.begin(), r.data.end());
  input.insert(input.end(), r.index.begin(), r.index.end());
  return input;
}

void check_seeds(const fs::path& folder) {
  FakePlatform platform;
  platform_install(&platform);
  const std::vector<Note> sound = {
      {"A100", "25", "67", "1"}, {"B200", "50", "68", "2"}, {"C300", "10000", "70", "12"}};
  Register small = make_register(sound);
  save(folder, "check_sound", check_input(0, small));
  save(folder, "check_no_index", check_input(1, small));
  save(folder, "check_no_data", check_input(2, small));
  save(folder, "check_empty", check_input(0, {}));

  // Enough notes for the index to split into several nodes.
  std::vector<std::string> serials;
  for (int i = 0; i < 60; ++i) serials.push_back("Q" + std::to_string(100000 + i * 37) + "X");
  std::vector<Note> many;
  for (const std::string& serial : serials) many.push_back({serial.c_str(), "100", "85", "6"});
  save(folder, "check_many", check_input(0, make_register(many)));

  // Broken in one way each.
  Register torn = small;
  torn.data.resize(torn.data.size() - 7);
  save(folder, "check_torn_record", check_input(0, torn));
  Register texts = make_register({{"D400", "33", "6x", "13"}});
  save(folder, "check_bad_texts", check_input(0, texts));
  Register unended = small;
  std::fill(unended.data.begin() + NOTE_RECORD_SIZE, unended.data.begin() + 2 * NOTE_RECORD_SIZE,
            'Z');
  save(folder, "check_unended_fields", check_input(0, unended));
  Register wrong_serial = small;
  wrong_serial.data[0] = 'Y';
  wrong_serial.data.insert(wrong_serial.data.end(), 25, 0x80);
  save(folder, "check_wrong_serial", check_input(0, wrong_serial));
  Register cut_index = small;
  cut_index.index.resize(1500);
  save(folder, "check_cut_index", check_input(0, cut_index));
  platform_install(nullptr);
}

// A CSV file as csv_fuzzer.cpp reads it: the piece size first.
Bytes csv_input(uint8_t piece, const std::string& text) {
  Bytes input = {piece};
  input.insert(input.end(), text.begin(), text.end());
  return input;
}

void csv_seeds(const fs::path& folder) {
  const std::string header =
      "Serial,Face value,Issue year,Issue month,Redemption month,Current value,Purchase price,"
      "Interest earned,Percent earned,Not valued because,Final maturity\r\n";
  save(folder, "csv_export",
       csv_input(
           0, header +
                  "Q2,100,1967,1,Nov 1991,443.08,81.00,362.08,447.01,,Jan 1997\r\n"
                  "\"W,1\",25,1970,6,Nov 1991,86.21,20.25,65.96,325.73,,Jun 2000\r\n"
                  "\"\"\"Q\"\"\",50,1969,12,Nov 1991,176.30,40.50,135.80,335.31,,Dec 1999\r\n"
                  "N\xC3\xA9\xC3\x9F\xC2\xBD,25,1967,1,Nov 1991,110.77,20.25,90.52,447.01,,\r\n"
                  "D1,25,1971,1,Nov 1991,,,,,the issue date is not in the redemption table,\r\n"
                  "T\xC2\xA2,,,,Nov 1991,,,,,no whole record at position 100 of notes.dat,\r\n"));
  save(folder, "csv_header_only", csv_input(1, header));
  save(folder, "csv_spreadsheet",
       csv_input(2,
                 "\xEF\xBB\xBF"
                 "Issue Month,Remark,SERIAL,face value,  issue year  \n"
                 "may,\"a remark, with a comma\",q100,\"$1,000.00\",1967\n"
                 "09,\"two\nlines\",N\xC3\xA9,10000.00,69\n"
                 "Feb,,A  1,$50,1968\n\n"));
  save(folder, "csv_forms",
       csv_input(3,
                 "Serial,Face value,Issue year,Issue month\r\n"
                 "abc,$25,67,JAN\r\nABCDEFGHIJKL,10,000,70,december\r\n"
                 "\xE2\x95\x94\xC2\xA0,0100,1966,13\r\n\xCE\xB2,100.50,2068,Sept\r\n"));
  save(folder, "csv_unclosed_quote", csv_input(4, "a,b\r\n\"c,d\r\ne,f\r\n"));
  save(folder, "csv_text_after_quote", csv_input(5, "\"a\"b,c\nd\"e,f\n"));
  save(folder, "csv_lone_carriage_return", csv_input(6, "a\rb,c\nd\r"));
  save(folder, "csv_not_utf8", csv_input(7, "ok,\xC3\x28\n\xC0\xAF,\xED\xA0\x80\n\xEF\xBBx\n"));
  save(folder, "csv_long_row",
       csv_input(63, "a," + std::string(5000, 'x') + "\n\"" + std::string(3000, '"') + "\"\nz\n"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpora <corpus folder>\n");
    return 2;
  }
  fs::path root = argv[1];
  journal_seeds(root / "journal");
  key_seeds(root / "keys");
  check_seeds(root / "check");
  csv_seeds(root / "csv");
  return 0;
}
