// The PC attribute bytes the dialogs paint with, named by their colours.
// An attribute byte holds the foreground in bits 0-3, the background in
// bits 4-6 and blink in bit 7; colour 7 is grey and 15 white.
#pragma once

#include <cstdint>

constexpr uint8_t ATTR_WHITE_ON_BLUE = 0x1F;   // dialog text
constexpr uint8_t ATTR_CYAN_ON_BLUE = 0x13;    // dialog frames
constexpr uint8_t ATTR_YELLOW_ON_BLUE = 0x1E;  // window titles
constexpr uint8_t ATTR_BLACK_ON_GREY = 0x70;   // the screen behind the dialogs
constexpr uint8_t ATTR_BLINKING_BLACK_ON_GREY = 0xF0;
constexpr uint8_t ATTR_BLINKING_RED_ON_GREY = 0xF4;
constexpr uint8_t ATTR_BLINKING_LIGHT_GREEN_ON_BLUE = 0x9A;
