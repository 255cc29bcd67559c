// Where top-level windows (dialogs, sheets) open: over the program and
// wholly on the screen.
#pragma once

#include "platform/wnd.h"

namespace kv::platform {

// A top-level window's rectangle moved to lie wholly in the work area (one
// larger than the work area: at its top left corner).
CRect KeptOnWorkArea(const CRect& r);
// Where a top-level window of `size` opens: centred over the main window
// (over the work area without one), wholly in the work area.
CRect CentredOverMainWindow(CSize size);

}  // namespace kv::platform
