// Where top-level windows (dialogs, sheets) open: over the program and
// wholly on the screen.
#pragma once

#include "platform/wnd.h"

namespace kv::platform {

// A top-level window's rectangle moved (and, when larger than the work
// area, cut down) to lie wholly in the work area.
CRect KeptOnWorkArea(const CRect& r);
// Where a top-level window of `size` opens: centred over the main window
// (over the work area without one), wholly in the work area.
CRect CentredOverMainWindow(CSize size);

}  // namespace kv::platform
