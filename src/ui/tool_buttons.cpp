/*
 * Keeps the table of all tool bar buttons and derives from it the bars' button lists, their
 * default visibility and their pictures. BuildTable flattens kRuns into rows with strip, position,
 * group and flags; the rest of the code refers to a button by its row number, found by command or
 * by tag. GetToolBarState builds one shared state on first use, and the reset, assign and find
 * functions work on it. Order matters there: the user names have to be in place before
 * ResetToolButtonDefaults and AssignUserButtonComponents, since both hide component buttons
 * according to them.
 */
#include "ui/tool_buttons.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <initializer_list>

#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "core/text_helpers.h"
#include "platform/dc.h"
#include "platform/tool_bar.h"
#include "platform/window_backend.h"
#include "ui/draw_context.h"
#include "ui/frame_view.h"

namespace kv {

using platform::PixelImage;
// Pictures are made here on a kButtonFace ground and shown through the platform layer, so both
// must mean the same colour.
static_assert(kButtonFace == platform::kToolImageFace);

namespace {

// An entry has no picture number of its own: BuildTable takes it from the entry's place in its
// run.
struct Entry {
  const char* tag;
  unsigned command;
};
// The table in runs of one picture strip and group.
struct Run {
  // The component run has -1 here because its pictures come from the user's drawings; BuildTable
  // replaces the value with the button's number.
  int bitmap;
  int group;
  std::initializer_list<Entry> entries;
};

// Order counts twice. The place in a run becomes the image number, so an entry put in the middle
// shifts the images of those after it, and the order of all rows sets the order of the main bars'
// buttons. Row numbers follow from this table too, so they hold only for one build of it; a tag or
// a command is the lasting name.
const Run kRuns[] = {
    {613, kGroupMode, {{"SELECT", 17561}, {"COMP", 17562}, {"TEXT", 17563}, {"WIRE", 17564}, {"WIRED", 17565},
                       {"GRAPHIC", 17584}, {"LINE", 17568}, {"ELLIPSE", 17569}, {"RECT", 17570}, {"DIAM", 17571},
                       {"ARC", 17572}, {"PIE", 17575}, {"POLYCLOS", 17586}, {"FLAG", 17576}, {"META", 17585},
                       {"SCALE", 17573}, {"CURSOR", 17574}, {"MEASUREH", 17579}, {"MEASUREV", 17580},
                       {"TAG", 17581}, {"INFO", 17578}, {"HELP", 17567}, {"DIGTRC", 17582}, {"DIGTRC2", 17583}}},
    {-1, kGroupComponent, {{"TCOMP01", 14200}, {"TCOMP02", 14201}, {"TCOMP03", 14202}, {"TCOMP04", 14203},
                           {"TCOMP05", 14204}, {"TCOMP06", 14205}, {"TCOMP07", 14206}, {"TCOMP08", 14207},
                           {"TCOMP09", 14208}, {"TCOMP10", 14209}, {"TCOMP11", 14210}, {"TCOMP12", 14211},
                           {"TCOMP13", 14212}, {"TCOMP14", 14213}, {"TCOMP15", 14214}, {"TCOMP16", 14215},
                           {"TCOMP17", 14216}, {"TCOMP18", 14217}, {"TCOMP19", 14218}, {"TCOMP20", 14219}}},
    {600, kGroupEdit, {{"UNDO", 57643}, {"REDO", 57644}, {"CUT", 57635}, {"COPY", 57634}, {"PASTE", 57637},
                       {"CLEAR", 57632}, {"SELECTAL", 57642}, {"FINDCOMP", 17308}, {"COLOR", 17450}, {"FONT", 17452},
                       {"ATTDISP", 11500}, {"TOFRONT", 17597}, {"TOBACK", 17598}, {"PAGEADD", 12200},
                       {"PAGEDEL", 12201}, {"FIND", 17213}, {"REPEAT", 17217}, {"MODEL", 12913}}},
    {610, kGroupBox, {{"STEP", 17207}, {"MIRROR", 17208}, {"ROTATE", 17209}, {"FLIPY", 17211}, {"FILPX", 17210}}},
    {609, kGroupFile, {{"NEW", 11400}, {"OPENFILE", 57601}, {"SAVEFILE", 57603}, {"REVERT", 12506}, {"PRINT", 57607},
                       {"PPREVIEW", 57609}, {"PRTSETUP", 57606}, {"LBR2LIB", 18500}, {"LIB2LBR", 18502},
                       {"CIR2CKT", 19600}}},
    {611, kGroupOptions, {{"PREF", 18410}, {"GS", 18408}, {"DIGALL", 17453}, {"PROPERTY", 15678}}},
    {615, kGroupWindows, {{"TILEH", 57651}, {"TILEV", 57652}, {"CASCADE", 57650}, {"MAKEMAX", 17305},
                          {"MAKEQRT", 17304}, {"CALC", 17330}, {"ZOOMIN", 17504}, {"ZOOMOUT", 17505},
                          {"GOTOFLAG", 17317}}},
    {617, kGroupAnalysis, {{"LIMITS", 16070}, {"STEPPING", 18100}, {"ANIMATE", 17177}, {"OPTIMIZE", 18899},
                           {"AGRAPH", 17141}, {"AOUTPUT", 17140}, {"MCSTATIS", 17160}, {"VID", 5400}, {"MCOP", 17145},
                           {"MCADD", 17144}, {"MCDEL", 17181}, {"START", 16067}, {"STOP", 16068}, {"PAUSE", 16066},
                           {"G3DADD", 14600}, {"G3DDEL", 14602}, {"PERFADD", 14570}, {"PERFDEL", 14572},
                           {"THUMB", 24101}}},
    {619, kGroupView, {{"GRIDTEXT", 17402}, {"COMPTEXT", 17400}, {"NODE", 17403}, {"NODEV", 17404}, {"CURRENT", 219},
                       {"POWER", 220}, {"CONDITIN", 222}, {"PIN", 17405}, {"CROSS", 17408}, {"GRID", 17409},
                       {"BORDER", 17406}, {"TITLE", 17407}, {"RUBBER", 19710}}},
    {612, kGroupScope, {{"DATAPTS", 18400}, {"RULER", 18401}, {"PLUS", 18407}, {"TOKENS", 18402}, {"XAXIS", 18403},
                        {"YAXIS", 18404}, {"MINORLOG", 18405}, {"BASELINE", 18406}, {"GOTOX", 17182},
                        {"GOTOY", 17183}, {"GOTOPERF", 17190}, {"GOTOBRNC", 17194}, {"HORIZCUR", 18047}}},
    {614, kGroupCursor, {{"NEXT", 18670}, {"NEXTIN", 18671}, {"PEAK", 18672}, {"VALLEY", 18673}, {"HIGH", 18674},
                         {"LOW", 18675}, {"INFLECTN", 18676}, {"TOP", 18686}, {"BOTTOM", 18685}, {"GHIGH", 18677},
                         {"GLOW", 18678}}},
    {616, kGroupNone, {{"SHREMOVE", 12120}, {"POLYOPEN", 17588}, {"ROOT", 17589}, {"SHTEXT", 17592}, {"PAN", 17590},
                       {"SELNEXT", 17599}, {"DIP", 17591}, {"TRANS", 17873}, {"SOLID", 17874}, {"SEVEN", 17593},
                       {"LED", 17594}, {"SWITCH", 17595}, {"GRIDLOCK", 12110}, {"CURRENTS", 17596}}},
    {17306, kGroupNone, {{"ADDCOMP", 12311}, {"ADDGROUP", 12312}, {"MERGE", 12314}, {"CMPHELP", 9}, {"CLRPAL", 12342},
                         {"COMPIMP", 12347}, {"CMPXPORT", 12348}, {"CMPREPLC", 12351}, {"CMPSORT", 12354},
                         {"PARTLIST", 12355}, {"ADDWIZRD", 12310}, {"COMPMOVE", 1324}}},
};

// Rows of the main groups that stay off the main bars.
const char* const kNotOnMainBars[] = {"FINDCOMP", "COLOR",   "FONT",     "ATTDISP", "TOFRONT", "TOBACK",
                                      "PAGEADD",  "PAGEDEL", "FIND",     "REPEAT",  "MODEL",   "LBR2LIB",
                                      "LIB2LBR",  "CIR2CKT", "DIGALL",   "PROPERTY", "ZOOMIN", "ZOOMOUT",
                                      "GOTOFLAG", "AOUTPUT", "MCSTATIS", "START",   "STOP",    "PAUSE"};
// Shown at first on wide screens only.
const char* const kWideOnly[] = {"GRAPHIC", "FLAG",    "TCOMP04",  "TCOMP07",  "TCOMP08", "TCOMP12", "CLEAR",
                                 "SELECTAL", "FINDCOMP", "TOFRONT", "TOBACK",  "PAGEADD", "PAGEDEL", "TILEH",
                                 "CASCADE", "ZOOMIN",  "ZOOMOUT",  "GOTOFLAG", "PAUSE",   "CROSS",   "BORDER",
                                 "RULER",   "PLUS",    "MINORLOG", "BASELINE", "HORIZCUR"};
// This list and its neighbours name rows by tag with an exact, case-sensitive match. A tag that
// matches no row has no effect and raises no error.
const char* const kSeparatorAfter[] = {"MAKEQRT", "CALC", "VID", "MCDEL", "G3DDEL", "PERFDEL"};
// Off at first.
const char* const kDefaultOff[] = {"LINE",    "ELLIPSE", "RECT",    "DIAM",    "ARC",     "PIE",     "POLYCLOS",
                                   "META",    "DIGTRC",  "DIGTRC2", "TCOMP13", "TCOMP14", "TCOMP15", "TCOMP16",
                                   "TCOMP17", "TCOMP18", "TCOMP19", "TCOMP20", "ATTDISP", "REPEAT",  "PRTSETUP",
                                   "CIR2CKT", "DIGALL",  "MCOP",    "MCADD",   "MCDEL",   "G3DADD",  "G3DDEL",
                                   "PERFADD", "PERFDEL", "ROOT",    "SHTEXT"};

// The array length is deduced from the argument, so the lists need no end marker and can grow
// freely.
template <size_t N>
bool Listed(const char* const (&list)[N], const char* tag) {
  for (const char* t : list)
    if (std::strcmp(t, tag) == 0) return true;
  return false;
}

// Walks the runs in order and gives each entry its strip, its image number and its flags. WIRE,
// the fourth entry of the first run, becomes strip 613, image 3. The image number starts again at
// 0 with each run.
std::vector<ToolButtonRow> BuildTable() {
  std::vector<ToolButtonRow> rows;
  for (const Run& run : kRuns) {
    int image = 0;
    for (const Entry& e : run.entries) {
      ToolButtonRow row{e.tag, e.command, run.bitmap, image, 0, run.group};
      // TCOMP01 gets 0 and TCOMP20 gets 19. For this group the field is thus no strip but the
      // index into userNames, glyphs and userComponents, and readers must check the group before
      // using it.
      if (run.group == kGroupComponent) row.bitmap = image;  // the user button's number
      if (std::strcmp(e.tag, "POLYCLOS") == 0) row.bitmap = 616;
      // These two are listed in a run without a group but belong to Mode. The group has to change
      // before the flags are worked out below, as a row left in kGroupNone gets none.
      if (std::strcmp(e.tag, "ROOT") == 0 || std::strcmp(e.tag, "SHTEXT") == 0) {
        row.bitmap = 613;
        row.group = kGroupMode;
      }
      // PROPERTY stands in the Options run for its strip and image number, but the user finds it
      // under Edit.
      if (std::strcmp(e.tag, "PROPERTY") == 0) row.group = kGroupEdit;
      ++image;
      // Rows without a group keep flags 0, so they do not enter the main bars and DefaultShown
      // normally answers false for them.
      if (row.group != kGroupNone) {
        // Groups numbered below kMainToolBars have a main bar; the higher ones appear on window
        // bars only.
        if (row.group < kMainToolBars && !Listed(kNotOnMainBars, e.tag)) row.flags |= kToolMainBar;
        // The wide list is asked first, so a tag in both lists would count as wide only. CUT is in
        // neither and gets kToolDefaultOn, CLEAR gets kToolDefaultWide, and LINE, listed as off,
        // gets neither flag.
        if (Listed(kWideOnly, e.tag)) row.flags |= kToolDefaultWide;
        else if (!Listed(kDefaultOff, e.tag)) row.flags |= kToolDefaultOn;
        if (Listed(kSeparatorAfter, e.tag)) row.flags |= kToolSeparatorAfter;
      }
      rows.push_back(row);
    }
  }
  return rows;
}

// Indexed by group number, so the order must follow the group constants. A missing name would
// leave a null pointer that ToolGroupName would return.
constexpr const char* kGroupNames[kToolGroups] = {"File", "Edit", "Component", "Windows", "Options", "Analysis",
                                                  "Box",  "Mode", "View",      "Scope",   "Cursor"};

// The default bars of the window kinds, by tag.
struct KindDefaults {
  // A kind should appear once: GetPaletteButtonTable returns the first match, so a second entry
  // would not be reached.
  int kind;
  const char* section;
  bool horizontal;
  std::initializer_list<const char*> tags;
};
// The order of the tags is the order of the buttons on the bar. GetToolBarState drops a tag that
// the button table does not have, without a message.
const KindDefaults kKindDefaults[] = {
    {kKindCircuit, "Cir Default ToolBar", true,
     {"SELECT", "COMP", "TEXT", "WIRE", "WIRED", "GRAPHIC", "LINE", "ELLIPSE", "RECT", "DIAM", "ARC", "PIE",
      "POLYCLOS", "FLAG", "META", "SCALE", "INFO", "HELP", "DIGTRC", "DIGTRC2", "STEP", "MIRROR", "ROTATE",
      "FLIPY", "FILPX", "GRIDTEXT", "COMPTEXT", "NODE", "NODEV", "CURRENT", "POWER", "CONDITIN", "PIN", "CROSS",
      "GRID", "BORDER", "TITLE", "RUBBER", "UNDO", "REDO", "CUT", "COPY", "PASTE", "CLEAR", "SELECTAL", "FINDCOMP",
      "COLOR", "FONT", "ATTDISP", "TOFRONT", "TOBACK", "PAGEADD", "PAGEDEL", "FIND", "REPEAT", "MODEL", "PROPERTY",
      "ZOOMIN", "ZOOMOUT", "GOTOFLAG", "PRINT", "PPREVIEW", "SAVEFILE", "REVERT", "CALC", "LIMITS"}},
    {kKindSpiceText, "Txt Default ToolBar", true,
     {"UNDO", "REDO", "CUT", "COPY", "PASTE", "CLEAR", "SELECTAL", "FIND", "REPEAT", "FONT", "COLOR", "PROPERTY",
      "ZOOMIN", "ZOOMOUT", "SAVEFILE", "REVERT", "PRINT"}},
    {kKindModelLibrary, "LBR Default ToolBar", false, {"FIND", "REPEAT", "PROPERTY"}},
    {kKindPlot2D, "G2D Default ToolBar", true,
     {"SELECT", "TEXT", "GRAPHIC", "LINE", "ELLIPSE", "RECT", "DIAM", "ARC", "PIE", "POLYCLOS", "SCALE", "CURSOR",
      "MEASUREH", "MEASUREV", "TAG", "HELP", "DATAPTS", "RULER", "PLUS", "TOKENS", "XAXIS", "YAXIS", "MINORLOG",
      "BASELINE", "GOTOX", "GOTOY", "GOTOPERF", "GOTOBRNC", "HORIZCUR", "NEXT", "NEXTIN", "PEAK", "VALLEY", "HIGH",
      "LOW", "INFLECTN", "TOP", "BOTTOM", "GHIGH", "GLOW", "UNDO", "REDO", "CUT", "COPY", "PASTE", "CLEAR",
      "SELECTAL", "COLOR", "FONT", "TOFRONT", "TOBACK", "PROPERTY", "START", "STOP", "PAUSE", "AOUTPUT",
      "STEPPING", "LIMITS", "PRINT"}},
    {kKindHistogram, "MCL Default ToolBar", true,
     {"SELECT", "TEXT", "SCALE", "CURSOR", "TAG", "DATAPTS", "RULER", "PLUS", "TOKENS", "XAXIS", "YAXIS", "UNDO",
      "REDO", "COPY", "COLOR", "FONT", "PROPERTY"}},
    {kKind3D, "G3D Default ToolBar", true,
     {"SELECT", "TEXT", "SCALE", "CURSOR", "TAG", "HELP", "DATAPTS", "RULER", "PLUS", "TOKENS", "XAXIS", "YAXIS",
      "MINORLOG", "BASELINE", "NEXT", "NEXTIN", "PEAK", "VALLEY", "HIGH", "LOW", "TOP", "BOTTOM", "UNDO", "REDO",
      "CUT", "COPY", "PASTE", "CLEAR", "COLOR", "FONT", "PROPERTY", "PRINT"}},
    {kKindPerformancePlot, "PFM Default ToolBar", true,
     {"SELECT", "TEXT", "GRAPHIC", "LINE", "ELLIPSE", "RECT", "DIAM", "ARC", "PIE", "POLYCLOS", "SCALE", "CURSOR",
      "MEASUREH", "MEASUREV", "TAG", "HELP", "DATAPTS", "RULER", "PLUS", "TOKENS", "XAXIS", "YAXIS", "MINORLOG",
      "BASELINE", "GOTOX", "GOTOY", "GOTOPERF", "GOTOBRNC", "HORIZCUR", "NEXT", "NEXTIN", "PEAK", "VALLEY", "HIGH",
      "LOW", "INFLECTN", "TOP", "BOTTOM", "GHIGH", "GLOW", "UNDO", "REDO", "CUT", "COPY", "PASTE", "CLEAR",
      "COLOR", "FONT", "PROPERTY", "PRINT", "AOUTPUT"}},
    // The plots beside a dialog (the filter response, a part's model
    // characteristic) and the Watch window keep the bars they start with.
    {kKindFilterPlot, nullptr, true,
     {"SELECT", "TEXT", "SCALE", "CURSOR", "MEASUREH", "MEASUREV", "TAG", "HELP", "DATAPTS", "RULER", "PLUS",
      "TOKENS", "XAXIS", "YAXIS", "MINORLOG", "BASELINE", "NEXT", "NEXTIN", "PEAK", "VALLEY", "HIGH", "LOW",
      "INFLECTN", "TOP", "BOTTOM", "GHIGH", "GLOW", "UNDO", "REDO", "CUT", "COPY", "PASTE", "CLEAR", "COLOR",
      "FONT", "PROPERTY"}},
    {kKindModelPlot, nullptr, true,
     {"SELECT", "TEXT", "SCALE", "CURSOR", "MEASUREH", "MEASUREV", "TAG", "HELP", "DATAPTS", "RULER", "PLUS",
      "TOKENS", "XAXIS", "YAXIS", "MINORLOG", "BASELINE", "NEXT", "NEXTIN", "PEAK", "VALLEY", "HIGH", "LOW",
      "INFLECTN", "TOP", "BOTTOM", "GHIGH", "GLOW", "UNDO", "REDO", "CUT", "COPY", "PASTE", "CLEAR", "COLOR",
      "FONT", "PROPERTY", "LIMITS"}},
    {kKindWatch, nullptr, false, {"PROPERTY"}},
};

// The drawings of the default user component buttons, '#' a set pixel.
struct DefaultGlyph {
  // The name does double duty: it labels the user button, and AssignUserButtonComponents looks for
  // a component definition of that name.
  const char* name;
  const char* rows[kGlyphRows];
};
// The position here is the user button's number, so Ground belongs to TCOMP01 and Sine Source to
// TCOMP12. The buttons from TCOMP13 on have no drawing here, and kDefaultOff lists them as off.
const DefaultGlyph kDefaultGlyphs[] = {
    {"Ground", {"................", ".......#........", ".......#........", ".......#........", ".......#........",
                ".......#........", "..###########...", "................", "....#######.....", "................",
                "......###.......", "................", ".......#........", "................", "................"}},
    {"Resistor", {"................", "................", "................", "................", "...#...#...#....",
                  "..#.#.#.#.#.#...", "##...#...#...###", "................", "................", "................",
                  "................", "................", "................", "................", "................"}},
    {"Capacitor", {"................", "................", "......#..#......", "......#..#......", "......#..#......",
                   "......#..#......", "#######..#######", "......#..#......", "......#..#......", "......#..#......",
                   "......#..#......", "................", "................", "................", "................"}},
    {"Inductor", {"................", "................", "................", "................", "...##..##..##...",
                  "..#..##..##..#..", "###..........###", "................", "................", "................",
                  "................", "................", "................", "................", "................"}},
    {"Diode", {"................", "................", ".....#...#......", ".....##..#......", ".....#.#.#......",
               ".....#..##......", "#######..#######", ".....#..##......", ".....#.#.#......", ".....##..#......",
               ".....#...#......", "................", "................", "................", "................"}},
    {"NPN", {"..........#.....", "..........#.....", ".........#......", "......#.#.......", "......##........",
             "......#.........", "#######.........", "......#.........", "......##........", "......#.#.......",
             "......#..##.....", "..........#.....", "..........#.....", "................", "................"}},
    {"NMOS", {"..........#.....", "..........#.....", "........###.....", "........#.......", "....#...#.......",
              "....#...#.......", "....#...###.....", "....#...#.#.....", "#####...#.#.....", "........#.......",
              "........###.....", "..........#.....", "..........#.....", "................", "................"}},
    {"Opamp", {"....#...........", "....##..........", "....#.#.........", "##..#..#........", "....#...#.......",
               "....#....#......", "....#.....######", "....#....#......", "....#...#.......", "##..#..#........",
               "....#.#.........", "....##..........", "....#...........", "................", "................"}},
    {"Inverter", {"................", "....#...........", "....##..........", "....#.#.........", "....#..#........",
                  "....#...#.......", "#####....#.#####", "....#...#.......", "....#..#........", "....#.#.........",
                  "....##..........", "....#...........", "................", "................", "................"}},
    {"Battery", {"................", "......#.........", "......#.........", "......#..#......", "......#..#......",
                 "......#..#......", "#######..#######", "......#..#......", "......#..#......", "......#.........",
                 "......#.........", "................", "................", "................", "................"}},
    {"Pulse Source", {"................", ".....#####......", "....#.....#.....", "...#.......#....", "..#..###....#...",
                      "..#..#.#....#...", "###..#.#..#####.", "..#..#.####..#..", "..#.........#...", "...#.......#....",
                      "....#.....#.....", ".....#####......", "................", "................", "................"}},
    {"Sine Source", {"................", ".....#####......", "....#.....#.....", "...#.......#....", "..#..##.....#...",
                     "..#.#..#....#...", "###.....#..####.", "..#......#.#.#..", "..#.......#.#...", "...#.......#....",
                     "....#.....#.....", ".....#####......", "................", "................", "................"}},
};
constexpr const char* kDefaultPaletteNames[kPalettes] = {"Analog",    "Analog Models", "Digital",
                                                         "Digital ICs", "Palette 5",   "Palette 6",
                                                         "Palette 7", "Palette 8",     "Palette 9"};

}  // namespace

// Built on the first call and not changed afterwards, so row numbers and references into it stay
// valid for the rest of the run.
const std::vector<ToolButtonRow>& ToolButtonTable() {
  static const std::vector<ToolButtonRow> table = BuildTable();
  return table;
}

// Returns the first row with this command, or -1. It searches row by row, which suits single
// lookups; no row has command 0.
int FindToolButtonRow(unsigned command) {
  const auto& table = ToolButtonTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].command == command) return int(i);
  return -1;
}

namespace {

// Tags compared with their letters in capitals, in the order of strcmp.
int CompareTags(const char* a, const char* b) {
  // Only a to z are changed, whatever the locale. Going through unsigned char makes bytes above
  // 127 sort after the ASCII letters, as strcmp does.
  auto upper = [](char c) { return int(static_cast<unsigned char>(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c)); };
  for (;; ++a, ++b) {
    const int x = upper(*a), y = upper(*b);
    // If one tag ends first, its zero differs from the other's letter, so the shorter sorts first:
    // WIRE against WIRED gives 0 - 68 = -68. Both zeros together mean equal tags and end the loop.
    if (x != y || x == 0) return x - y;
  }
}

}  // namespace

int FindToolButtonTag(const char* tag) {
  // The rows sorted by their tags in any case: the settings file and the
  // bars' defaults name every button of every bar by its tag. The index
  // holds row numbers alone, so that making it and looking a tag up copy no
  // text.
  const auto& table = ToolButtonTable();
  // Built once, on the first call. The stable sort keeps tags that differ only in case in table
  // order, so the search below finds the earliest such row.
  static const std::vector<int> index = [&] {
    std::vector<int> rows(table.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = int(i);
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return CompareTags(table[size_t(a)].tag, table[size_t(b)].tag) < 0; });
    return rows;
  }();
  if (!tag) return -1;
  // The search needs the very ordering used for the sort; changing one comparison without the
  // other would make it miss tags.
  auto it = std::lower_bound(index.begin(), index.end(), tag,
                             [&](int row, const char* key) { return CompareTags(table[size_t(row)].tag, key) < 0; });
  // lower_bound stops at the first tag not below the key, which may be another one: WIREX lands on
  // XAXIS. The equality test turns that into -1.
  return it != index.end() && CompareTags(table[size_t(*it)].tag, tag) == 0 ? *it : -1;
}

const char* ToolGroupName(int group) { return group >= 0 && group < kToolGroups ? kGroupNames[group] : ""; }

// Makes a list with one entry for each command, in the same order and all shown, so positions in
// the result match those in the array. The array must hold at least `count` commands.
std::vector<ToolButton> MakeButtonList(const unsigned* commands, int count) {
  std::vector<ToolButton> list;
  for (int i = 0; i < count; ++i) {
    ToolButton b;
    b.command = commands[i];
    b.shown = 1;
    // A zero command stays in the list as an entry with row -1 and no group, and so does a command
    // the table does not know. Code that uses the row must therefore test it first.
    b.row = commands[i] ? FindToolButtonRow(commands[i]) : -1;
    b.group = b.row >= 0 ? ToolButtonTable()[size_t(b.row)].group : kGroupNone;
    list.push_back(b);
  }
  return list;
}

// The state is made on the first call and shared by all callers through the reference, so a change
// made by one is seen by the others. The user names, drawings and palette names are not filled in
// here; ResetToolBitmaps does that.
ToolBarState& GetToolBarState() {
  static ToolBarState state = [] {
    ToolBarState s;
    const auto& table = ToolButtonTable();
    // Main buttons start hidden, with shown 0, and get their real defaults from
    // ResetToolButtonDefaults. The window kinds' buttons below start with shown 1.
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i].flags & kToolMainBar) s.mainButtons.push_back(ToolButton{table[i].command, 0, table[i].group, int(i)});
    for (const KindDefaults& k : kKindDefaults) {
      KindToolBar bar{k.kind, k.section, {}, k.horizontal};
      for (const char* tag : k.tags) {
        const int row = FindToolButtonTag(tag);
        if (row >= 0) bar.buttons.push_back(ToolButton{table[size_t(row)].command, 1, table[size_t(row)].group, row});
      }
      // GetPaletteButtonTable hands out pointers into this vector, and the tool bar page keeps
      // such pointers while it is open. Adding kinds later could move the elements and leave those
      // pointers dangling.
      s.kinds.push_back(std::move(bar));
    }
    return s;
  }();
  return state;
}

// Decides whether a button is on by default, from its row's flags, the window kind and the screen
// width. An entry without a row is off.
bool DefaultShown(const ToolButton& entry, int kind, int screenWidth) {
  if (entry.row < 0) return false;
  unsigned flags = ToolButtonTable()[size_t(entry.row)].flags;
  const unsigned command = entry.command;
  // 17504 and 17505 are ZOOMIN and ZOOMOUT, which the table marks as wide only. In circuit and
  // text windows they count as on at every width, and so does GRAPHIC, 17584, in circuit windows.
  if ((kind == kKindSpiceText || kind == kKindCircuit) && (command == 17504 || command == 17505)) flags = kToolDefaultOn;
  if (kind == kKindCircuit && command == 17584) flags = kToolDefaultOn;
  // Below 1024 pixels only kToolDefaultOn counts. CLEAR, marked as wide only, is thus off at 800
  // and on at 1024.
  const unsigned mask = screenWidth < 1024 ? kToolDefaultOn : kToolDefaultOn | kToolDefaultWide;
  return (flags & mask) != 0;
}

// With `apply` false every button is shown instead of its default. `names`, when given, must point
// to kUserButtons strings.
void SetDefaultToolButtons(int kind, std::vector<ToolButton>& list, bool apply, const std::string* names) {
  const int width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
  for (ToolButton& b : list) {
    b.shown = apply ? DefaultShown(b, kind, width) : 1;
    // Runs after the assignment above and overrides it, so a component button without a name is
    // hidden even when `apply` is false.
    if (names && b.group == kGroupComponent && b.row >= 0) {
      const int n = ToolButtonTable()[size_t(b.row)].bitmap;
      if (n >= 0 && n < kUserButtons && names[n].empty()) b.shown = 0;
    }
  }
}

// The pointer leads into the shared state, so edits through it take effect at once. It is null for
// a kind without an entry in kKindDefaults.
KindToolBar* GetPaletteButtonTable(int kind) {
  for (KindToolBar& k : GetToolBarState().kinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

void ResetToolBitmaps() {
  ToolBarState& s = GetToolBarState();
  // Every user button is cleared first, because the default drawings cover only the first ones;
  // the others would otherwise keep their former name and picture.
  for (int n = 0; n < kUserButtons; ++n) {
    s.userNames[n].clear();
    for (std::uint32_t& row : s.glyphs[n]) row = 0;
  }
  for (size_t n = 0; n < std::size(kDefaultGlyphs); ++n) {
    s.userNames[n] = kDefaultGlyphs[n].name;
    for (int y = 0; y < kGlyphRows; ++y) {
      std::uint32_t mask = 0;
      // The leftmost character becomes bit 0, so a row whose only '#' is its eighth character
      // gives 1 << 7 = 0x80. UserGlyphImage reads the bits in the same order; reversing one side
      // alone would mirror the pictures.
      for (int x = 0; x < 16 && kDefaultGlyphs[n].rows[y][x]; ++x)
        if (kDefaultGlyphs[n].rows[y][x] == '#') mask |= 1u << x;
      s.glyphs[n][y] = mask;
    }
  }
  for (int k = 0; k < kPalettes; ++k) s.paletteNames[k] = kDefaultPaletteNames[k];
}

void ResetToolButtonDefaults() {
  ToolBarState& s = GetToolBarState();
  // Kind -1 matches no window kind, so the exceptions in DefaultShown do not apply. Passing the
  // user names hides unnamed component buttons, hence the names must already be set or loaded.
  SetDefaultToolButtons(-1, s.mainButtons, true, s.userNames);
  for (const KindDefaults& d : kKindDefaults) {
    // Not tested for null: GetToolBarState has made an entry for each element of kKindDefaults.
    KindToolBar* k = GetPaletteButtonTable(d.kind);
    SetDefaultToolButtons(d.kind, k->buttons, true, nullptr);
    k->horizontal = d.horizontal;
  }
}

// Links each named user button to the first component definition of that name in any case,
// searching the libraries in order, then hides the main buttons left without one. It does not show
// a button again, so the defaults or saved settings have to be applied before it.
void AssignUserButtonComponents() {
  ToolBarState& s = GetToolBarState();
  for (int n = 0; n < kUserButtons; ++n) {
    // Cleared before the search so that a name without a match leaves no old pointer. The
    // libraries own the definitions, so the links must be made anew when those are replaced.
    s.userComponents[n] = nullptr;
    if (s.userNames[n].empty()) continue;
    for (const auto& library : Libraries().componentLibraries) {
      for (const auto& def : library->definitions)
        if (EqualsNoCase(def->Name.c_str(), s.userNames[n].c_str())) {
          s.userComponents[n] = def.get();
          break;
        }
      // The break above leaves only the current library; this one ends the search, so that a later
      // library cannot replace the match.
      if (s.userComponents[n]) break;
    }
  }
  for (ToolButton& b : s.mainButtons)
    if (b.group == kGroupComponent && b.row >= 0 && !s.userComponents[ToolButtonTable()[size_t(b.row)].bitmap])
      b.shown = 0;
}

// Finds the shown component button whose user name equals `name` in any case and returns its
// command, or -1. With the default names "resistor" gives 14201, the command of TCOMP02, as long
// as that button is shown; hidden ones are passed over.
int FindPaletteCommand(const char* name) {
  const ToolBarState& s = GetToolBarState();
  for (const ToolButton& b : s.mainButtons) {
    if (b.group != kGroupComponent || !b.shown || b.row < 0) continue;
    const int n = ToolButtonTable()[size_t(b.row)].bitmap;
    if (EqualsNoCase(s.userNames[n].c_str(), name)) return int(b.command);
  }
  return -1;
}

// A row outside the table, such as the -1 of an entry without a button, gives a blank face of the
// usual size, so callers need no test of their own.
PixelImage ToolButtonImage(int row) {
  PixelImage image(16, 15, kButtonFace);
  if (row < 0 || row >= int(ToolButtonTable().size())) return image;
  const ToolButtonRow& r = ToolButtonTable()[size_t(row)];
  // Component buttons are drawn from the user's drawing, which can change while the program runs.
  // All others are drawn from steps looked up by tag, so the strip and image numbers play no part
  // here.
  if (r.group == kGroupComponent) return UserGlyphImage(GetToolBarState().glyphs[r.bitmap]);
  DrawToolPicture(ToolPictureSteps(r.tag), image);
  return image;
}

// `glyph` must point to kGlyphRows row masks. Set bits turn black and clear bits keep the face
// colour.
PixelImage UserGlyphImage(const std::uint32_t* glyph) {
  PixelImage image(16, 15, kButtonFace);
  for (int y = 0; y < kGlyphRows; ++y)
    for (int x = 0; x < 16; ++x)
      if (glyph[y] & (1u << x)) image.SetPixel(x, y, 0xff000000u);
  return image;
}

void DrawToolButtonImage(platform::CDC& dc, const platform::CRect& r) {
  using platform::CRect;
  // Colours of the colour table: the face, its light and dark edges.
  constexpr int kFace = 69, kShadow = 70, kHighlight = 71, kLight = 7, kDark = 0;
  const DrawContext colours;
  auto fill = [&](int l, int t, int rr, int b, int colour) { dc.FillSolidRect(CRect{l, t, rr, b}, colours.ColorOf(colour)); };
  // The face is filled first and the edges go over it, so the order of these calls decides who
  // owns the pixels where edges meet.
  fill(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, kFace);
  fill(r.left, r.top, r.right, r.top + 1, kHighlight);
  fill(r.left, r.top, r.left + 1, r.bottom, kHighlight);
  fill(r.left + 1, r.top + 1, r.right - 1, r.top + 2, kLight);
  fill(r.left + 1, r.top + 1, r.left + 2, r.bottom - 1, kLight);
  fill(r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1, kShadow);
  fill(r.right - 2, r.top + 1, r.right - 1, r.bottom - 1, kShadow);
  // Drawn last, the dark edge takes the top right and bottom left corners from the highlight. On a
  // 23 by 22 button it covers row 21 and column 22 completely.
  fill(r.left, r.bottom - 1, r.right, r.bottom, kDark);
  fill(r.right - 1, r.top, r.right, r.bottom, kDark);
}

}  // namespace kv
