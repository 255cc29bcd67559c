// What a dialog's controls need to show their texts whole, as the native
// toolkit draws them. The native backend installs its measures when it is
// installed; with none, nothing is measured and dialogs keep the sizes of
// their templates.
#pragma once

#include <string_view>

namespace kv::platform {

struct LogFont;

struct ControlTextMeasures {
  // The width a control ("Static" or "Button" of `style`) needs to show
  // `text` in `font`: the text with the box, circle or margins drawn beside
  // it. A label `height` pixels high that holds more than one line wraps its
  // words: the width where they fit that height. 0: it shows no text.
  int (*controlWidth)(std::string_view className, unsigned style, std::string_view text, const LogFont& font,
                      int height) = nullptr;
  // The width a top-level window needs for its title bar to show `caption`
  // whole, with the icon and buttons beside it.
  int (*captionWidth)(std::string_view caption) = nullptr;
};

// Installs the measures (an empty record removes them).
void SetControlTextMeasures(const ControlTextMeasures& measures);
const ControlTextMeasures& GetControlTextMeasures();

}  // namespace kv::platform
