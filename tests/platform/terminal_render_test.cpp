// Attributes and cursor shapes as a terminal shows them.
#include "platform/terminal_render.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

// Checks how PC text attributes and cursor shapes are turned into what a terminal can show.
// colour_support_for picks a level from the terminal's colour and pair counts; cell_look turns an
// attribute byte into colours and flags for that level, and colour_pair_of numbers the two colours
// within the range that colour_pairs_used gives. The colours in a look are in the terminal's
// order, not the PC's.
TEST(TerminalRender, PcColoursInTerminalOrder) {
  // PC: black, blue, green, cyan, red, magenta, brown, light grey.
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The two orders swap the bits of red and blue: PC cyan, 3 or binary 011, becomes 110, which is
  // 6.
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(terminal_colour_of_pc(pc), expected[pc]) << pc;
}

// Both counts must suffice, and a terminal short of pairs drops one level instead of losing colour
// at once: 16 colours with 64 pairs are used as eight.
TEST(TerminalRender, ColourSupportFromTheTerminal) {
  struct Case {
    bool has_colours;
    int colours, pairs;
    ColourSupport expected;
  };
  const Case cases[] = {
      {false, 0, 0, ColourSupport::MONOCHROME},
      {true, 8, 64, ColourSupport::EIGHT_COLOURS},  // xterm, screen, linux
      {true, 256, 65536, ColourSupport::SIXTEEN_COLOURS},
      {true, 16, 256, ColourSupport::SIXTEEN_COLOURS},
      {true, 16, 64, ColourSupport::EIGHT_COLOURS},  // too few pairs for sixteen
      {true, 8, 32, ColourSupport::MONOCHROME},      // too few pairs for eight
      {true, 2, 4, ColourSupport::MONOCHROME},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colour_support_for(c.has_colours, c.colours, c.pairs), c.expected)
        << c.colours << " colours, " << c.pairs << " pairs";
  }
}

struct LookCase {
  // Bit 7 is blink, bits 4 to 6 the background, bit 3 bright, bits 0 to 2 the foreground. 0x1E has
  // background 1, which becomes 4, and foreground 8 + 6, where 6 becomes 3, so 11.
  uint8_t attribute;
  // Filled by position: swapping two of the bools in CellLook would still compile but change what
  // the tables mean.
  CellLook look;  // fg, bg, bold, blink, underline, reverse, blank
};

void expect_looks(ColourSupport support, const std::initializer_list<LookCase>& cases) {
  for (const LookCase& c : cases) {
    CellLook got = cell_look(c.attribute, support);
    // The cast makes the stream print a number; a uint8_t would come out as a character.
    SCOPED_TRACE(testing::Message() << "attribute 0x" << std::hex << int(c.attribute));
    EXPECT_EQ(got.blank, c.look.blank);
    EXPECT_EQ(got.bold, c.look.bold);
    EXPECT_EQ(got.blink, c.look.blink);
    EXPECT_EQ(got.underline, c.look.underline);
    EXPECT_EQ(got.reverse, c.look.reverse);
    // The 7 and 0 in the monochrome table are therefore never compared.
    if (support != ColourSupport::MONOCHROME) {
      EXPECT_EQ(got.bg, c.look.bg);
      // A blank cell's foreground is not compared: the table has 0 on 0 for 0x00, though
      // ColourPairsFitTheTerminal demands two different colours even there.
      if (!c.look.blank) {
        EXPECT_EQ(got.fg, c.look.fg);
      }
    }
  }
}

// The background stays within 0 to 7, since its top bit means blink: 0xF4 is red on 7, blinking.
// Blank cells have blink off, even 0x80.
TEST(TerminalRender, SixteenColours) {
  expect_looks(ColourSupport::SIXTEEN_COLOURS,
               {
                   {0x1F, {15, 4, false, false, false, false, false}},  // bright white on blue
                   {0x13, {6, 4, false, false, false, false, false}},   // cyan on blue
                   {0x1E, {11, 4, false, false, false, false, false}},  // yellow on blue
                   {0x70, {0, 7, false, false, false, false, false}},   // black on grey
                   {0xF4, {1, 7, false, true, false, false, false}},    // red on grey, blinking
                   {0x9A, {10, 4, false, true, false, false, false}},   // bright green, blinking
                   {0x07, {7, 0, false, false, false, false, false}},
                   {0x08, {8, 0, false, false, false, false, false}},  // dark grey shows
                   {0x00, {0, 0, false, false, false, false, true}},   // shadow
                   {0x80, {0, 0, false, false, false, false, true}},
                   {0x44, {0, 1, false, false, false, false, true}},  // red on red
               });
}

// Bold stands in for bright: 0x1E becomes colour 3 in bold. Dark grey on black, 0x08, would then
// be black on black, so it is blank here, with bold off.
TEST(TerminalRender, EightColoursShowBrightAsBold) {
  expect_looks(ColourSupport::EIGHT_COLOURS, {
                                                 {0x1F, {7, 4, true, false, false, false, false}},
                                                 {0x13, {6, 4, false, false, false, false, false}},
                                                 {0x1E, {3, 4, true, false, false, false, false}},
                                                 {0x70, {0, 7, false, false, false, false, false}},
                                                 {0xF0, {0, 7, false, true, false, false, false}},
                                                 {0x9A, {2, 4, true, true, false, false, false}},
                                                 {0x00, {0, 0, false, false, false, false, true}},
                                                 {0x08, {0, 0, false, false, false, false, true}},
                                                 {0x77, {0, 7, false, false, false, false, true}},
                                             });
}

// Foreground 1 underlines on background 0, and 0x70 and 0xF0 are reverse; 0x71 has the 7 and the 1
// and is neither. Bit 3 still gives bold and bit 7 blink, but not in the four blank cases.
TEST(TerminalRender, MonochromeAsTheMonochromeAdapterShowsIt) {
  expect_looks(ColourSupport::MONOCHROME, {
                                              {0x00, {7, 0, false, false, false, false, true}},
                                              {0x08, {7, 0, false, false, false, false, true}},
                                              {0x80, {7, 0, false, false, false, false, true}},
                                              {0x88, {7, 0, false, false, false, false, true}},
                                              {0x01, {7, 0, false, false, true, false, false}},
                                              {0x09, {7, 0, true, false, true, false, false}},
                                              {0x70, {7, 0, false, false, false, true, false}},
                                              {0xF0, {7, 0, false, true, false, true, false}},
                                              {0x07, {7, 0, false, false, false, false, false}},
                                              {0x0F, {7, 0, true, false, false, false, false}},
                                              {0x87, {7, 0, false, true, false, false, false}},
                                              {0x1F, {7, 0, true, false, false, false, false}},
                                              {0x13, {7, 0, false, false, false, false, false}},
                                              {0x71, {7, 0, false, false, false, false, false}},
                                          });
}

// Every attribute gets a pair in range, never pair 0, and two looks share a
// pair only when they have the same colours.
TEST(TerminalRender, ColourPairsFitTheTerminal) {
  struct Case {
    ColourSupport support;
    int available_pairs;
  };
  for (Case c :
       {Case{ColourSupport::EIGHT_COLOURS, 64}, Case{ColourSupport::SIXTEEN_COLOURS, 256}}) {
    // Strictly less, because pairs count from 0 and pair 0 stays unused: n pairs need n + 1
    // available.
    EXPECT_LT(colour_pairs_used(c.support), c.available_pairs);
    std::map<int, std::pair<int, int>> colours_of_pair;
    for (int attribute = 0; attribute < 256; ++attribute) {
      CellLook look = cell_look(static_cast<uint8_t>(attribute), c.support);
      // This holds for blank cells too. All 8 by 8 combinations would be 64 pairs, one too many
      // beside pair 0; without the 8 equal ones 56 remain.
      ASSERT_NE(look.fg, look.bg) << attribute;
      int pair = colour_pair_of(look.fg, look.bg, c.support);
      EXPECT_GE(pair, 1);
      EXPECT_LE(pair, colour_pairs_used(c.support));
      // emplace keeps the entry already there, so it->second holds the first look's colours.
      // Sharing is normal: 0x1F and 0x9F differ only in blink.
      auto [it, fresh] = colours_of_pair.emplace(pair, std::make_pair(look.fg, look.bg));
      if (!fresh) {
        EXPECT_EQ(it->second, std::make_pair(look.fg, look.bg)) << "pair " << pair;
      }
    }
    // Black backgrounds are real black, not the terminal's default pair 0.
    CellLook shadow = cell_look(0x00, c.support);
    EXPECT_EQ(shadow.bg, 0);
    EXPECT_TRUE(shadow.blank);
  }
}

// The shape holds the first line in its high byte and the last in its low byte; the results are 0
// hidden, 1 thin, 2 block. 0x0407 and 0x0C0F both cover four lines at height 16 yet give 2 and 1,
// so the number of lines alone does not decide.
TEST(TerminalRender, CursorShapes) {
  struct Case {
    uint16_t shape;
    int char_height;
    int visibility;
  };
  const Case cases[] = {
      {0x0607, 16, 1},                   // underline
      {0x0E0F, 16, 1}, {0x0B0C, 14, 1},  // monochrome underline
      {0x2607, 16, 0},                   // hidden by bit 13
      {0x2000, 16, 0}, {0x0706, 16, 0},  // start below end: no cursor on a VGA
      {0x0007, 16, 2},                   // full block
      {0x0407, 16, 2},                   // half block
      {0x000F, 16, 2}, {0x080F, 16, 2}, {0x0C0F, 16, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cursor_visibility(c.shape, c.char_height), c.visibility)
        << std::hex << "shape 0x" << c.shape;
  }
}

}  // namespace
