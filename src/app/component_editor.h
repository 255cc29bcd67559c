// The Component Editor (Windows > Component Editor...): every loaded
// component library at once, as a tree of libraries, groups and
// components beside the fields of the one chosen. Closing it either keeps
// the changes (every library written) or drops them (every library read
// again); the parts of the open circuits are then linked to their
// definitions again.
#pragma once

#include <string>

namespace kv {

struct ComponentDef;
struct ComponentGroup;
namespace platform {
class CWnd;
}

// Control and command ids.
enum ComponentEditorId : unsigned {
  kComponentEditorDialog = 17306,
  kCeName = 12301,
  kCeShape = 12302,
  kCeDefinition = 12303,
  kCeCount = 12304,
  kCeData1Label = 12305,
  kCeData1 = 12306,
  kCeData2Label = 12307,
  kCeData2 = 12308,
  kCeTree = 12309,
  kCeToolBar = 12359,
  kCeMerge = 12314,
  kCeOpen = 12340,
  kCeNew = 12341,
  kCeInfo = 12349,
  kCeMoveParts = 1324,
  kMovePartsDialog = 206,
  kMoveTree = 1325,
  kMoveList = 1326,
  kMoveButton = 12619,
  kMoveAddGroup = 12621,
  kMoveClose = 8,
  kCeAddPart = 12311,
  kCeAddGroup = 12312,
  kCeDelete = 12313,
  kCePalette = 12315,
  kCeAssignName = 12317,
  kCeShowPart = 12318,
  kCeShowValue = 12319,
  kCeShowModel = 12320,
  kCeCopy = 12324,
  kCePaste = 12325,
  kCeMemo = 12327,
  kCeTextView = 12328,
  kCeTurnedTextView = 12329,
  kCePinView = 12330,
  kCePinNames = 12331,
  kCeZoomOut = 12333,
  kCeZoomIn = 12334,
  kCePinNumbers = 12332,
  kCeClearPalettes = 12342,
  kCeCost = 12344,
  kCePower = 12346,
  kCeReplace = 12351,
  kCeUndo = 12352,
  kCeRedo = 12353,
  kCeSort = 12354,
  kCePartsList = 12355,
  kCeFind = 17308,
  kCeNameLabel = 12300,
  kAddGroupDialog = 208,
  kAddGroupName = 12620,
  kSortDialog = 127,
};

// Runs the editor over the loaded libraries (the command's handler).
void RunComponentEditor(platform::CWnd* parent);
bool IsComponentEditorOpen();
// The pin view's mapping while the editor shows a component: where the
// part's origin is drawn (shape units from the view's inner corner) and the
// zoom (shape units per pixel). False when there is no such view.
bool ComponentEditorGridSize(int& originX, int& originY, double& zoom);

// A library file name as the editor saves it: the folders and a drive
// dropped, ".cmp" added unless the name ends in ".cmp" (any case).
std::string NormalizeLibraryFileName(const std::string& name);
// Where a library is written when the editor saves it: beside the file it
// was read from, unless that is the library the program ships, which is
// never written, or lies in a folder the user may not write to: then in
// the user's library folder (UserLibraryPath), whose copy of the shipped
// library is read in its place at the next start.
std::string ComponentLibrarySavePath(const std::string& readFrom, const std::string& fileName);

// Writes every library that has a path; each failure is reported. The
// number of failures.
int SaveComponentLibraries();

}  // namespace kv
