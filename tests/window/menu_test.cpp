// Menus from their one table: the lines a window shows and the choice each
// key picks.
#include "window/menu.h"

#include "window_fixture.h"

namespace {

int picked = 0;
void pick_one() { picked = 1; }
void pick_two() { picked = 2; }

constexpr MenuChoice MENU[] = {
    {'A', "First thing", pick_one}, {'Q', "Second", pick_two}, {KEY_CODE_ESCAPE, "Quit", nullptr}};

class MenuTest : public WindowTest {};

TEST_F(MenuTest, EachChoiceIsALineNamingItsKeyEveryOtherRow) {
  start_windows();
  open_window({5, 14, 9, 30, 0x1F, 0x13, 2, 2});  // interior rows 6 to 12, from column 15
  write_menu_column(MENU, 2, 4, 2);
  EXPECT_EQ(screen_picture(fake, 7, 15, 5, 24),
            "   A  (First thing)     \n"
            "                        \n"
            "   Q  (Second)          \n"
            "                        \n"
            "   ESC  (Quit)          \n");
  EXPECT_EQ(menu_choice_text(MENU[2], 1), "ESC (Quit)");
}

TEST_F(MenuTest, AKeyPicksTheChoiceOfItsLineAndNoOther) {
  picked = 0;
  find_menu_choice(MENU, 'A')->action();
  EXPECT_EQ(picked, 1);
  find_menu_choice(MENU, 'Q')->action();
  EXPECT_EQ(picked, 2);
  EXPECT_EQ(find_menu_choice(MENU, KEY_CODE_ESCAPE), &MENU[2]);
  // The menus upper-case the key before they look it up.
  for (int key : {int{'a'}, int{'B'}, int{' '}, 0, KEY_CODE_ENTER})
    EXPECT_EQ(find_menu_choice(MENU, key), nullptr) << key;
}

}  // namespace
