// The fonts a device offers (EnumFontFamilies) and the widths of single
// characters (GetCharWidth): what a font list and a character-grid editor
// measure with.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/gdi_objects.h"

namespace kv::platform {

class CDC;

enum : int { RASTER_FONTTYPE = 1, DEVICE_FONTTYPE = 2, TRUETYPE_FONTTYPE = 4 };
enum : int { DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2 };
enum : int { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, MAC_CHARSET = 77 };

// One family, style or size of a font. For a scalable font the height is 0;
// for a font of fixed sizes it is one of its sizes (negative: the character
// height in pixels).
struct FontFace {
  LogFont logFont;     // face name, weight, italic, character set, pitch
  std::string style;   // the family's name for the style ("Regular", "Bold Italic")
  int fontType = TRUETYPE_FONTTYPE;
};

// Calls `proc` once per family (with `family` empty; the entry of its first
// style) or once per style and size of one family, in the device's order,
// until `proc` returns false. Returns the number of calls (0 when the device
// knows no fonts, as a context without a device).
int EnumFontFamilies(CDC& dc, std::string_view family, const std::function<bool(const FontFace&)>& proc);

}  // namespace kv::platform
