// Both reports in the six built-in months, screen and paper, held to the
// output they gave before the reports learnt anything about later months:
// registers of 0, 1, 60 and 40,000 notes, every key 1 to 6, and for each a
// digest of the printed bytes, of every screen the user waits at from the
// output prompt on, and of the screen left when the menu returns. The
// digests in golden/built_in_months.txt were made by that earlier code.
//
// What may differ is held apart: the redemption month window and the
// Reports menu are not in the digests (they gain choices), the printed
// screens stop at the printer caution (a notice may follow the printing),
// and the printed totals line is kept as its own text, so that a line whose
// figures ran together may be laid out again with the same figures.
//
// SAVNOTES_GOLDEN_WRITE=<file> writes the digests of this build to <file>.
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include "valuation/reports/report_fixture.h"

namespace {

// FNV-1a, 64 bits: the same digest on every machine for the same bytes.
class Digest {
 public:
  void add(const void* data, size_t n) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ULL;
    length_ += n;
  }
  void add(const std::string& text) { add(text.data(), text.size()); }
  void add(const ScreenShot& shot) {
    add(shot.cells.data(), shot.cells.size());
    int cursor[3] = {shot.cursor_row, shot.cursor_col, shot.cursor_shape};
    add(cursor, sizeof cursor);
  }
  std::string text() const {
    char out[48];
    std::snprintf(out, sizeof out, "%016llx:%zu", static_cast<unsigned long long>(hash_), length_);
    return out;
  }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
  size_t length_ = 0;
};

// A small generator of its own, so that the notes do not depend on the
// standard library's distributions.
class NoteDice {
 public:
  explicit NoteDice(uint64_t seed) : state_(seed) {}
  uint32_t next(uint32_t below) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33) % below;
  }

 private:
  uint64_t state_;
};

struct GoldenNote {
  std::string serial, face, year, month;
};

// The notes of a register of `count`: serials of 1 to 12 letters, digits,
// blanks and a few of the PC's own letters, every face value note entry
// offers (only those up to $100 in a register of `small_faces`, so that its
// printed totals keep to their columns), every issue month, and every 97th
// note a damaged one that cannot be valued.
std::vector<GoldenNote> golden_notes(int count, bool small_faces) {
  static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \x8E\x99\x9A";
  static const char* const FACES[] = {"25",  "50",   "75",   "100",  "200",
                                      "500", "1000", "5000", "10000"};
  static const char* const DAMAGE[][3] = {
      {"2x", "67", "1"}, {"25", "71", "3"}, {"50", "68", "13"}, {"0", "69", "5"}};
  NoteDice dice(static_cast<uint64_t>(count) * 7919 + 1967);
  std::vector<GoldenNote> notes;
  for (int i = 0; i < count; ++i) {
    GoldenNote note;
    uint32_t length = 1 + dice.next(12);
    for (uint32_t c = 0; c < length; ++c) note.serial += LETTERS[dice.next(sizeof LETTERS - 1)];
    if (note.serial[0] == ' ') note.serial[0] = 'N';
    note.face = FACES[dice.next(small_faces ? 4 : 9)];
    note.year = std::to_string(67 + dice.next(4));
    note.month = std::to_string(1 + dice.next(12));
    if (i % 97 == 96) {
      const char* const* damage = DAMAGE[dice.next(4)];
      note.face = damage[0];
      note.year = damage[1];
      note.month = damage[2];
    }
    notes.push_back(note);
  }
  return notes;
}

struct RegisterCase {
  const char* name;
  int notes;
  bool small_faces;
};

void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.notes << " notes"; }

const RegisterCase REGISTERS[] = {
    {"no_notes", 0, true},
    {"one_note", 1, true},
    {"sixty_notes", 60, true},
    {"forty_thousand_notes", 40000, false},
};

// The golden file: one "<name> <digest>" line each, or "<name> |<text>" for
// a printed totals line.
std::map<std::string, std::string> read_golden() {
  std::map<std::string, std::string> golden;
  std::ifstream in(SAVNOTES_GOLDEN_FILE);
  std::string line;
  while (std::getline(in, line)) {
    size_t blank = line.find(' ');
    if (blank != std::string::npos) golden[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return golden;
}

// The printed totals line: the line after the dashes and the empty line.
const char DASHES_LINE[] =
    "    --------------------------------------------------------------------\n\n";

// The figures of a totals line and whether each stands a blank or more
// after the one before. A figure ends at a blank, before a "$" or two
// digits after its point, so that figures run together are still told
// apart.
struct TotalsFigures {
  std::vector<std::string> figures;
  bool apart = true;
};
TotalsFigures totals_figures(const std::string& line) {
  TotalsFigures out;
  std::string figure;
  int decimals = -1;  // digits after the point so far; -1 before it
  for (char c : line) {
    bool ends = c == ' ' || c == '$' || decimals == 2;
    if (ends && !figure.empty()) {
      out.figures.push_back(figure);
      figure.clear();
      decimals = -1;
      if (c != ' ') out.apart = false;
    }
    if (c == ' ') continue;
    figure += c;
    if (c == '.')
      decimals = 0;
    else if (decimals >= 0)
      ++decimals;
  }
  if (!figure.empty()) out.figures.push_back(figure);
  return out;
}

class BuiltInMonthsGolden : public ReportTest, public ::testing::WithParamInterface<RegisterCase> {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    for (const GoldenNote& note : golden_notes(GetParam().notes, GetParam().small_faces)) {
      NoteRecord record{};
      fill_field(record.serial, note.serial.c_str());
      fill_field(record.face_value, note.face.c_str());
      fill_field(record.issue_year, note.year.c_str());
      fill_field(record.issue_month, note.month.c_str());
      ASSERT_EQ(register_append_uncommitted(record), NoteChange::MADE);
    }
    commit_note_files();
  }

  // Runs the Reports menu on the keys, with spare keys behind them for any
  // notice the report may show before it returns.
  void run_report(const std::string& keys) {
    fake.key_waits.clear();
    fake.printer_bytes.clear();
    fake.stdout_bytes.clear();
    fake.push_text(keys + "   ");
    reports_menu();
    // The spares the report did not take are dropped unseen.
    while (fake.keys_left() > 0) fake.FakePlatform::read_key_code();
  }

  // The digest of the screens from the output prompt on (the first two
  // waits are the menu and the month window), up to and with the printer
  // caution when the report was printed, and of the screen at the end.
  std::string screens_digest(bool printed, size_t first_wait) {
    Digest digest;
    size_t end = fake.key_waits.size();
    if (printed) {
      end = first_wait;
      while (end < fake.key_waits.size() && fake.key_waits[end].text_at(15, 15, 9) != "MAKE SURE")
        ++end;
      EXPECT_LT(end, fake.key_waits.size()) << "the caution was shown";
      ++end;
    }
    for (size_t i = first_wait; i < end && i < fake.key_waits.size(); ++i)
      digest.add(fake.key_waits[i]);
    digest.add(take_screen_shot(fake, 25));
    digest.add(fake.stdout_bytes);
    return digest.text();
  }

  // Compares or writes one result.
  void check(const std::string& name, const std::string& result) {
    results_.push_back(name + " " + result);
    if (std::getenv("SAVNOTES_GOLDEN_WRITE") != nullptr) return;
    auto it = golden_.find(name);
    ASSERT_NE(it, golden_.end()) << name << " is not in the golden file";
    EXPECT_EQ(result, it->second) << name;
  }

  // The printed totals line may be laid out anew only where the one before
  // ran two figures together, and then with the very same figures, each at
  // least a blank apart.
  void check_totals_line(const std::string& name, const std::string& line) {
    results_.push_back(name + " |" + line);
    if (std::getenv("SAVNOTES_GOLDEN_WRITE") != nullptr) return;
    auto it = golden_.find(name);
    ASSERT_NE(it, golden_.end()) << name << " is not in the golden file";
    std::string before = it->second.substr(1);
    TotalsFigures old_figures = totals_figures(before);
    if (old_figures.apart) {
      EXPECT_EQ(line, before) << name;
      return;
    }
    TotalsFigures new_figures = totals_figures(line);
    EXPECT_EQ(new_figures.figures, old_figures.figures) << name << ": " << line;
    EXPECT_TRUE(new_figures.apart) << name << ": " << line;
  }

  void TearDown() override {
    if (const char* out = std::getenv("SAVNOTES_GOLDEN_WRITE")) {
      std::ofstream file(out, std::ios::app);
      for (const std::string& line : results_) file << line << "\n";
    }
    ReportTest::TearDown();
  }

  std::map<std::string, std::string> golden_ = read_golden();
  std::vector<std::string> results_;
};

TEST_P(BuiltInMonthsGolden, BothReportsOnScreenAndPaperAreAsBefore) {
  const std::string base = GetParam().name;
  std::vector<GoldenNote> notes = golden_notes(GetParam().notes, GetParam().small_faces);
  // Serials to look up: the first and the last note entered, a damaged
  // note, and one that is in no register.
  std::vector<std::string> serials = {"NOSUCH"};
  if (!notes.empty()) {
    serials.push_back(notes.front().serial);
    serials.push_back(notes.back().serial);
  }
  if (notes.size() > 96) serials.push_back(notes[96].serial);

  for (char period = '1'; period <= '6'; ++period) {
    std::string month = std::string("_key") + period;
    run_report(std::string("B") + period + "S" + std::string(GetParam().notes / 16 + 1, ' '));
    check(base + month + "_all_screen", screens_digest(false, 2));

    run_report(std::string("B") + period + "P ");
    check(base + month + "_all_printed_screens", screens_digest(true, 2));
    const std::string& bytes = fake.printer_bytes;
    size_t dashes = bytes.rfind(DASHES_LINE);
    ASSERT_NE(dashes, std::string::npos);
    size_t totals = dashes + sizeof DASHES_LINE - 1;
    size_t totals_end = bytes.find('\n', totals);
    ASSERT_NE(totals_end, std::string::npos);
    Digest body;
    body.add(bytes.substr(0, totals));
    body.add(bytes.substr(totals_end));
    check(base + month + "_all_printed", body.text());
    check_totals_line(base + month + "_all_totals", bytes.substr(totals, totals_end - totals));

    for (size_t s = 0; s < serials.size(); ++s) {
      std::string name = base + month + "_single" + std::to_string(s);
      run_report(std::string("A") + period + serials[s] + "\rS ");
      if (s > 0) {
        EXPECT_EQ(fake.key_waits.back().text_at(6, 1, 4), "   1") << serials[s] << " was found";
      }
      check(name + "_screen", screens_digest(false, 2));
      run_report(std::string("A") + period + serials[s] + "\rP ");
      check(name + "_printed_screens", screens_digest(true, 2));
      Digest paper;
      paper.add(fake.printer_bytes);
      check(name + "_printed", paper.text());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registers, BuiltInMonthsGolden, ::testing::ValuesIn(REGISTERS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
