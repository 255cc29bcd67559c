// Every command button of the program, described once in the tool-button
// table: the six main tool bars, the tool bar of each document window and
// the customisation pages build their buttons from it. What each bar shows
// is the user's choice, kept in the settings file; the 20 user component
// buttons of the "Component" bar place the components they name and show
// glyphs the user draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixel_image.h"
#include "platform/window_types.h"

namespace kv::platform {
class CDC;
}

namespace kv {

struct ComponentDef;

// Flags of a table row.
enum ToolButtonFlags : unsigned {
  kToolSeparatorAfter = 0x01,  // a gap follows the button on the main bars
  kToolMainBar = 0x08,         // on one of the six main bars
  kToolDefaultOn = 0x10,       // shown by default
  kToolDefaultWide = 0x20,     // shown by default on screens at least 1024 pixels wide
};

// Groups: the six main bars first ("File" .. "Analysis"), then the window
// bars' groups; -1 for editor-only buttons.
enum ToolGroup : int {
  kGroupFile = 0, kGroupEdit, kGroupComponent, kGroupWindows, kGroupOptions, kGroupAnalysis,
  kGroupBox, kGroupMode, kGroupView, kGroupScope, kGroupCursor, kToolGroups, kGroupNone = -1,
};
constexpr int kMainToolBars = 6;
constexpr int kUserButtons = 20;
constexpr unsigned kFirstUserButtonCommand = 14200;
constexpr int kGlyphRows = 15;
constexpr int kPalettes = 9;

struct ToolButtonRow {
  const char* tag;   // key in the settings sections (at most 8 letters)
  unsigned command;
  int bitmap;        // the picture strip; a user component button's number 0-19
  int image;         // the picture's place in its strip
  unsigned flags;
  int group;
};

// The table, in its fixed order.
const std::vector<ToolButtonRow>& ToolButtonTable();
// The row of a command, -1 when it has none.
int FindToolButtonRow(unsigned command);
int FindToolButtonTag(const char* tag);
// The group's name: "File", "Edit" ... "Cursor".
const char* ToolGroupName(int group);

// One entry of a bar's button list; command 0 is a gap.
struct ToolButton {
  unsigned command = 0;
  int shown = 0;
  int group = kGroupNone;
  int row = -1;
};

// Window kinds with a tool bar of their own and their default lists.
struct KindToolBar {
  int kind;
  const char* section;  // the settings section of its defaults
  std::vector<ToolButton> buttons;
  bool horizontal = true;  // docked at the top; else at the left
};

// The tool-bar settings of the program: the main button list, the user
// component buttons, the default bar of every window kind, the names of
// the component palettes and the bars' visible flags.
struct ToolBarState {
  std::vector<ToolButton> mainButtons;
  std::string userNames[kUserButtons];
  std::uint32_t glyphs[kUserButtons][kGlyphRows] = {};
  ComponentDef* userComponents[kUserButtons] = {};
  std::vector<KindToolBar> kinds;
  std::string paletteNames[kPalettes];
  // The program shows tool bars (not in batch runs, nor before the main
  // bars exist): window bars are made only then.
  bool barsOn = false;
};
ToolBarState& GetToolBarState();

// The default rule: whether the entry is shown at first on a screen of
// this width, in a window of this kind (-1 the main bars).
bool DefaultShown(const ToolButton& entry, int kind, int screenWidth);
// Each entry shown by the default rule (`apply`) or all shown; with
// `names`, the user component buttons without a name are hidden.
void SetDefaultToolButtons(int kind, std::vector<ToolButton>& list, bool apply, const std::string* names);
// The settings defaults: user buttons, palette names, every default list.
void ResetToolBitmaps();
void ResetToolButtonDefaults();
// The default list of a window kind, null for a kind without a bar.
KindToolBar* GetPaletteButtonTable(int kind);
// A list built from commands, every entry shown.
std::vector<ToolButton> MakeButtonList(const unsigned* commands, int count);

// The user buttons' components by their names among the loaded libraries;
// a button whose name finds none is hidden.
void AssignUserButtonComponents();
// The command of the shown user component button with this name, -1 when
// none.
int FindPaletteCommand(const char* name);

// Pictures: a button's 16x15 image, and a strip of the images of a list
// (user buttons with their glyphs), one 16-pixel cell per entry in order.
platform::PixelImage ToolButtonImage(int row);
platform::PixelImage UserGlyphImage(const std::uint32_t* glyph);
// The steps that draw the picture of a button by its tag (null for a tag
// without one), and those steps drawn on a button's image.
const char* ToolPictureSteps(const char* tag);
void DrawToolPicture(const char* steps, platform::PixelImage& image);
// The ground of the pictures: the bars show it in the system's button-face
// colour (platform::kToolImageFace).
constexpr std::uint32_t kButtonFace = 0xffc0c0c0u;
// A raised button face filling `r` (a button's 23x22 with its picture at
// (3, 3)): the face colour inside, light edges top and left, dark edges
// bottom and right.
void DrawToolButtonImage(platform::CDC& dc, const platform::CRect& r);


}  // namespace kv
