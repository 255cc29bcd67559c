// The select box and the commands that act on it: selection by rectangle,
// Step Box and Mirror Box copies, Rotate and Flip X/Y. The geometry works on
// the document's lists; the view adds the dialogs, undo steps and redraws.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace kv {

struct CircuitDocument;
struct PartNameCounters;
struct SchematicItem;

// Radio-button ids of the Step and Mirror dialogs, which are also the
// directions the commands copy in.
enum BoxDirection : int { kBoxHorizontal = 11300, kBoxVertical = 11301, kBoxBoth = 11302 };
constexpr unsigned kCmdStepBox = 17207, kCmdMirrorBox = 17208, kCmdRotateBox = 17209, kCmdFlipX = 17210,
                   kCmdFlipY = 17211;

// What a Step or Mirror dialog chose (0: not chosen yet); one record per
// command for the whole run of the program.
struct TextCounters;

struct BoxSettings {
  int direction = 0;
  int times = 0;
  int copyText = 0;
  unsigned command = kCmdStepBox;
  platform::CPoint place{-1, -1};  // where its dialog was last closed
};

// Marks of records.
constexpr uint8_t kMarkSelected = 0x01, kMarkBoxMember = 0x08;
// Mode bits of selection by rectangle.
enum RectSelectMode : int { kRectMarkMember = 1, kRectSelect = 2, kRectToggle = 4, kRectRedraw = 8 };

// Updates one record's marks for a selection rectangle; true when changed.
bool SetMarksByRect(uint8_t& marks, const platform::CRect& selection, const platform::CRect& record, int mode);
// Marks what a grid rectangle touches on a page: a wire that only ends on
// the rectangle's border from outside, and a part with several pins none of
// which lies inside, count as not touched. True when a mark changed.
bool SelectInRect(CircuitDocument& doc, int page, const platform::CRect& box, int mode);

// Copies the box members of a page: by point - (box left, box top), or
// mirrored (Horizontal about x = box right + point x, Vertical about
// y = point y + box bottom). 0, 15002 out of memory, or 15055 when a copy
// would lie beyond 32000 (reported; the caller undoes the command). Copies
// of named parts get the next names from `names` when given; copied flags
// (and node names while Text Increment is on) are numbered on through
// `texts`, the numbers one command handed out.
int BoxCopy(CircuitDocument& doc, int page, platform::CPoint point, const BoxSettings& settings,
            const platform::CRect& box, bool mirror, PartNameCounters* names = nullptr, TextCounters* texts = nullptr);
// Step Box: n copies to the right, downwards, or both as an (n+1) x (n+1)
// block; the copies end up selected and the box grows over them. 0 or the
// copy's error (the document then holds the copies made so far).
int StepBox(CircuitDocument& doc, int page, const BoxSettings& settings, platform::CRect& box,
            PartNameCounters* names = nullptr);
// Mirror Box: one reflected copy beside the box, which grows over it.
int MirrorBox(CircuitDocument& doc, int page, const BoxSettings& settings, platform::CRect& box,
              PartNameCounters* names = nullptr);
// A quarter turn of the selection about the box centre; the box turns too.
// TurnInBox turns one point so.
void TurnInBox(const platform::CRect& box, int32_t& x, int32_t& y);
void RotateBox(CircuitDocument& doc, int page, platform::CRect& box);
// Flip X mirrors the selection top to bottom about the box middle, Flip Y
// left to right (axis 0 X, 1 Y).
void FlipBox(CircuitDocument& doc, int page, const platform::CRect& box, int axis);

// Where a wire crosses the border of a box (grid units): 0 when both ends
// lie inside, -1 when it crosses nowhere, else the number of crossings r
// (1 or 2). The wire's r + 1 pieces, ordered along the wire, go to
// starts/ends; piece 0 always lies outside the box, and with two crossings
// piece 2 does too.
int BoxWireCrossings(const platform::CRect& box, const SchematicItem& wire, platform::CPoint starts[3],
                     platform::CPoint ends[3]);
// The point where the line through a and b meets the border segment from
// (bx1, by1) to (bx2, by2), rounded to the grid; false when they do not meet
// within both segments or meet only at an end of the wire.
bool SegmentCrossing(platform::CPoint& out, platform::CPoint a, platform::CPoint b, int bx1, int by1, int bx2,
                     int by2);

}  // namespace kv
