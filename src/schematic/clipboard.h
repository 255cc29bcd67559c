// The program's own clipboard of schematic records: Cut, Copy and Paste of
// parts, wires, objects and grid texts go through these lists, kept
// relative to (0, 0); only plain text (the grid texts) travels through the
// system clipboard.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace kv {

struct SchematicItem;
struct GridText;
struct KeyFont;

struct SchematicClipboard {
  std::vector<std::unique_ptr<SchematicItem>> items;
  std::vector<std::unique_ptr<GridText>> gridTexts;
  SchematicClipboard();
  ~SchematicClipboard();
  bool Empty() const { return items.empty() && gridTexts.empty(); }
  // The system clipboard's change count when these lists were filled: a
  // picture put there since is newer and is what Paste takes.
  unsigned systemMark = 0;
  void Clear();
};
// The one clipboard of the program; emptied when the main window goes.
SchematicClipboard& GetSchematicClipboard();
void FreeClipboardLists();

// Where the list copies of the schematic view take and put records
// (MoveCopySelection's flag word).
enum MoveCopyFlags : int {
  kCopyAll = 0x1,          // every record, else those whose marks meet the mask
  kCopyRemoveSource = 0x2, // each handled record leaves its list
  kCopyEmptyTarget = 0x4,
  kCopyKeepNames = 0x8,    // copies keep their part and flag names
  kFromClipboard = 0x10,
  kFromView = 0x20,        // the active pane's page only, unless kAllPages
  kAllPages = 0x80,
  kToClipboard = 0x100,
  kToView = 0x200,
  kCopySameList = 0x800,   // copies within one list (the originals stay)
};

// The next paste point: to the right of the block, a new row at the right
// edge of the visible area, back to its top at the bottom edge.
// Whether the system clipboard holds a picture newer than these lists.
bool ClipboardPictureIsNewest();

platform::CPoint NextPastePoint(platform::CPoint point, const platform::CRect& extent, int viewLeft, int viewTop,
                                int viewWidth, int viewHeight);

// Fills the clipboard's text list from a system-clipboard text: one
// selected grid text per statement (TextToGridTextLines), in the font,
// on the page, one font height (in grid units) below the one before. The
// other lists are emptied. The number of texts made.
int ClipboardTextToGridTexts(const std::string& text, const KeyFont& font, int lineStep, int page);

// Text cut or copied in a SPICE text window becomes clipboard grid texts.
void InstallTextClipboardHook();

}  // namespace kv
