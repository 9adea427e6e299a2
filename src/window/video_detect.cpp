// Works out what display the machine has from the platform's BIOS answers:
// monochrome or colour, the text rows, whether writes must avoid snow, the
// cursor shapes and the processor class. The order of the questions matters:
// machines that answer an earlier question are never asked a later one.
#include "window/video_detect.h"

#include "platform/platform.h"
#include "window/screen.h"

namespace {

constexpr uint8_t MODEL_PCJR = 0xFD;
constexpr uint8_t MODEL_CONVERTIBLE = 0xF9;
constexpr uint16_t CONVERTIBLE_LCD = 0x5140;
constexpr uint8_t VIDEO_CONTROL_EGA_INACTIVE = 0x08;
constexpr uint8_t VIDEO_CONTROL_NO_EMULATION = 0x01;

// Adapter-specific decisions: which adapter, and whether it snows.
void classify_adapter(VideoState& v, Platform& p, uint8_t model) {
  if (model == MODEL_CONVERTIBLE) {
    if (p.convertible_monitor_model() == CONVERTIBLE_LCD) v.snow_avoidance = false;
    return;
  }
  uint8_t byte2 = 0;
  if (p.pc3270_table(&byte2) && byte2 != 0xFF) {
    if (v.display_class != DISPLAY_MDA) v.snow_avoidance = false;
    return;
  }
  uint8_t code = 0;
  bool combination_answered = p.display_combination(&code);
  if (combination_answered) {
    v.display_class = code;
    // Taken as signed: FFh names no display and counts as below 7.
    if (static_cast<int8_t>(code) >= 7) {
      p.enable_cursor_emulation();
      v.snow_avoidance = false;
      return;
    }
  }
  bool ega_mono = false;
  if (!p.ega_information(&ega_mono)) return;
  if (!combination_answered) {
    if (p.bios_data(BDA_VIDEO_CONTROL) & VIDEO_CONTROL_EGA_INACTIVE) return;
    v.display_class = ega_mono ? DISPLAY_EGA_MONO : DISPLAY_EGA_COLOUR;
  }
  v.snow_avoidance = false;
}

uint8_t processor_class(Platform& p) {
  if (p.flags_round_trip(0) & 0x8000) {
    // An 8086 shifts by the full count; an 80186 takes it modulo 32.
    return p.shift_left(1, 33) == 0 ? 0 : 1;
  }
  return (p.flags_round_trip(0x7000) & 0x7000) ? 3 : 2;
}

}  // namespace

void detect_video() {
  Platform& p = the_platform();
  VideoState& v = video_state();

  VideoModeAnswer answer = p.video_mode();
  v.mode = answer.mode & 0x7F;
  v.screen_cols = answer.columns;
  v.active_page = answer.active_page;
  uint8_t model = p.rom_model_byte();

  if (v.mode == 7) {
    v.display_class = DISPLAY_MDA;
    v.display_segment = SEG_MONO;
    v.snow_avoidance = false;
  } else {
    v.display_class = DISPLAY_CGA;
    v.display_segment = SEG_COLOUR;
    // 40-column modes and the PCjr never snow.
    v.snow_avoidance = v.mode >= 2 && model != MODEL_PCJR;
  }
  classify_adapter(v, p, model);

  v.output_page = 0;
  v.output_position = 0;
  v.screen_rows = v.display_class < DISPLAY_EGA_COLOUR
                      ? SCREEN_ROWS
                      : static_cast<uint8_t>(p.bios_data(BDA_ROWS_MINUS_ONE) + 1);

  v.startup_cursor_shape = read_cursor_shape();
  if (v.display_class == DISPLAY_MDA && (v.startup_cursor_shape & 0xFF) < 12) {
    v.startup_cursor_shape = 0x0B0C;
  }

  v.underline_cursor_shape = v.mode == 7 ? 0x0B0C : 0x0607;
  if (v.display_class == DISPLAY_EGA_COLOUR || v.display_class == DISPLAY_EGA_MONO) {
    uint8_t control = p.bios_data(BDA_VIDEO_CONTROL);
    if (v.screen_rows != SCREEN_ROWS) {
      v.underline_cursor_shape = static_cast<uint16_t>((p.bios_data(BDA_CHAR_HEIGHT) - 2) << 8);
      control |= VIDEO_CONTROL_NO_EMULATION;
    } else {
      control &= ~VIDEO_CONTROL_NO_EMULATION;
    }
    p.set_bios_data(BDA_VIDEO_CONTROL, control);
  }

  v.cpu_class = processor_class(p);
}
