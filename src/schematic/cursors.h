// The program's own mouse cursors: one per edit mode of the drawing
// windows, the panning hand and the copy drag, drawn from strokes written
// here. They are made once and live as long as the program.
#pragma once

namespace kv {

namespace platform {
class CControl;
struct CursorImage;
}
class CCirDraw;

// The cursors by the numbers the program knows them by.
enum EditCursorId : int {
  kCursorSelect = 805, kCursorComponent = 803, kCursorText = 802, kCursorWire = 808, kCursorWireD = 146,
  kCursorHelp = 30977, kCursorLine = 176, kCursorEllipse = 174, kCursorRectangle = 177, kCursorDiamond = 172,
  kCursorArc = 175, kCursorPie = 178, kCursorFlag = 171, kCursorInfo = 811, kCursorTag = 812,
  kCursorColour = 806, kCursorPanning = 810, kCursorCopyDrag = 813,
};

// Makes the cursors (once; later calls do nothing).
void LoadEditCursors();
// A cursor by its number, or null for a number that is none of them.
const platform::CursorImage* EditCursor(int id);

// The index of the list box item under the mouse, -1 when none is.
int ListItemUnderCursor(const platform::CControl& list);

// After a dialog or property sheet closed: the active schematic window is
// painted at once and shows its crosshair again.
void ResumeCrosshair();
// The dialog bases erase the crosshair when a dialog opens and resume it
// when it closes.
void InstallCrosshairHooks();
// A view going away with its crosshair drawn: nothing is left to erase, and the
// next dialog must not reach for the view.
void ForgetCrosshair(const CCirDraw* view);

}  // namespace kv
