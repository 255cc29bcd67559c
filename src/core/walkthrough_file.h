// The walkthrough file "demo.kv7": the compiled scripts of the Help menu's
// walkthroughs (commands 17820-17838). After the common header (kind "DMO"),
// the size of the script bytes and the bytes, the number of commands, their
// ids and the offset at which each command's script starts; little-endian.
//
// A script is a run of operations, an opcode byte and its operands: signed
// and unsigned 16-bit numbers, bytes, flag bytes and zero-ended texts. The
// text form the generator compiles has one operation a line:
//
//   WALKTHROUGH 17820          the script of that command follows (a
//                              command of the Help menu, or a script that
//                              others call)
//   CALL 17900 text            plays the script of 17900, where a text "$1"
//                              stands for `text`, then goes on here
//   RETURN                     back to the script that called
//   JUMP 17821                 goes on with the script of 17821
//   NOTE Caption|Text          a note for the user (\n a line break)
//   OPEN name                  opens a circuit of the examples folder
//   COMMAND 17600              the main window's command, then a short pause
//   MENU 17601                 chooses the command in the menus with the
//                              pointer (a command no menu holds is given
//                              to the main window)
//   BUTTON 17574               clicks the tool-bar button of that command
//   CONTROL 16067              clicks a control of the active dialog
//   CONTROL 16067 EDGE         clicks it 4 pixels from its left edge
//                              (CENTRE: at its centre)
//   DIALOGCONTROL 17250 23     clicks a control of the dialog of that
//                              template (0: whichever is active)
//   POINT 16067                moves the pointer onto a control, no click
//   LIST 20201 text            clicks the entry of a list box of the active
//                              dialog that begins with the text
//   COMBO 17119 text           selects the entry of a combo box that begins
//                              with the text, and tells the dialog
//   MULTILIST 17263 Value      selects the entry with exactly that text in a
//                              list box of several choices
//   LISTVIEW 17251 V(OUT)      selects the row of a list view whose first
//                              cell begins with the text
//   EDITSELECT 10 0 -1         selects characters of an edit (-1: to the end)
//   EDITREPLACE 10 text        types the text over the edit's selection
//   PAGE 1                     clicks the tab of a page of the active sheet
//                              (from 0)
//   KEY 113                    presses a key (a virtual-key number)
//   ALTKEY F                   Alt and a key (a letter or a virtual-key number)
//   VIEWCLICK 300 150 8        moves to a point of the active view and clicks
//   GRIDMOVE 30 20 8           moves to a grid point of the active schematic
//                              at a speed
//   MOVE 400 300 8             moves to a point of the main window
//   SCREENMOVE 400 300 8       moves to a point of the screen
//   LEFTDOWN 2, LEFTUP 2       the left button pressed (released) where the
//   RIGHTDOWN 2, RIGHTUP 2     pointer is, then a pause; the same for the right
//   DRAG 4 8 30 14             drags with the left button on the active
//                              schematic from one grid point to another
//   DRAG SHIFT 4 8 30 14       the same with keys held: SHIFT, CTRL, ALT or
//                              several joined by + (grid points 0-255)
//   RIGHTDRAG 30 10 20 10      drags with the right button (0-255)
//   GRIDTEXT 8 text            moves the pointer at a speed onto the grid
//                              text of the active schematic that begins
//   CLICKTEXT 8 text           with the text (CLICKTEXT: and clicks it)
//   COMPONENT Resistor         the component to place, by name
//   PALETTE Resistor           the component chosen in a palette that shows it
//   WAITRUN                    waits until the run in progress has ended
//   ACTIVATE CIRCUIT|PLOT      the circuit window or the analysis plot in front
//   PAUSE 20                   waits n times 50 ms
//   CLOSE                      closes the active window
//   END                        the walkthrough ends
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

constexpr const char* kWalkthroughFileName = "demo.kv7";
constexpr int32_t kWalkthroughVersion = 1;

// The opcodes the player knows. Some operations have more than one opcode
// (the B and C forms play as the first).
enum WalkthroughOp : uint8_t {
  kOpKey = 4, kOpActivateCircuit = 5, kOpActivatePlot = 6, kOpOpenExample = 8, kOpDrag = 9, kOpClickControl = 10,
  kOpClickControlAt = 11, kOpNote = 12, kOpMoveToGrid = 13, kOpPause = 15, kOpChooseComponent = 17,
  kOpMoveInMainWindow = 18, kOpDragBytes = 21, kOpWaitRun = 22, kOpMoveOnScreen = 25, kOpToolButton = 27,
  kOpClickControlB = 28, kOpLeftDown = 29, kOpLeftUp = 30, kOpRightDown = 31, kOpRightUp = 32, kOpKeyDrag = 35,
  kOpCommand = 36, kOpViewClick = 37, kOpRightDrag = 38, kOpCloseWindow = 39, kOpAltKey = 40, kOpJump = 41,
  kOpPointAtControl = 42, kOpSelectList = 43, kOpCall = 44, kOpReturn = 45, kOpPaletteComponent = 46,
  kOpCommandB = 47, kOpMenu = 48, kOpSelectCombo = 52, kOpSheetPage = 55, kOpCommandC = 56,
  kOpSelectMultiList = 59, kOpMoveToGridText = 60, kOpClickGridText = 61, kOpClickDialogControl = 62,
  kOpSelectListView = 65, kOpClickControlC = 67, kOpEditSelection = 69, kOpEditReplace = 70, kOpEnd = 100,
};

// The keys a drag holds (the key byte of kOpKeyDrag).
enum WalkthroughKeys : uint8_t { kWalkthroughShift = 1, kWalkthroughCtrl = 2, kWalkthroughAlt = 4 };

// A flag operand holds when its low 7 bits are 1 or 77; bit 7 turns it round.
constexpr bool WalkthroughFlag(uint8_t b) { return (((b & 0x7f) == 1) || ((b & 0x7f) == 77)) != bool(b & 0x80); }

struct WalkthroughScripts {
  std::vector<uint8_t> script;
  std::vector<int32_t> ids;
  std::vector<int32_t> starts;
};

// Compiles the text form; false with the line and the fault in `error`.
bool CompileWalkthroughs(const std::string& text, WalkthroughScripts& out, std::string& error);
// 0 or an error code.
int WriteWalkthroughFile(const char* path, const WalkthroughScripts& scripts);
int ReadWalkthroughFile(const char* path, WalkthroughScripts& scripts);

}  // namespace kv
