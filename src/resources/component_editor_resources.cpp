// The Component Editor: its window with the fields of a component, the
// command buttons and the library tree, and the small dialogs of its
// commands.
namespace kv {

extern const char kComponentEditorResources[];
const char kComponentEditorResources[] = R"KVR(
DIALOG 17306 0 0 430 262 "Component Editor" FONT 8 "MS Sans Serif"
  CONTROL Button 12311 "Add Part" 6 4 40 14 TABSTOP
  CONTROL Button 12312 "Add Group" 48 4 40 14 TABSTOP
  CONTROL Button 12313 "Delete" 90 4 34 14 TABSTOP
  CONTROL Button 12324 "Copy" 126 4 30 14 TABSTOP
  CONTROL Button 12325 "Paste" 158 4 30 14 TABSTOP
  CONTROL Button 12351 "Replace" 190 4 36 14 TABSTOP
  CONTROL Button 12352 "Undo" 228 4 30 14 TABSTOP
  CONTROL Button 12353 "Redo" 260 4 30 14 TABSTOP
  CONTROL Button 17308 "Find..." 292 4 34 14 TABSTOP
  CONTROL Button 12354 "Sort..." 328 4 32 14 TABSTOP
  CONTROL Button 12342 "Clear Palettes" 362 4 62 14 TABSTOP
  CONTROL Static 12300 "&Name" 6 26 40 8
  CONTROL Edit 12301 "" 50 24 150 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static 12350 "&Shape" 6 42 40 8
  CONTROL ComboBox 12302 "" 50 40 150 120 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 12356 "Definition" 6 58 40 8
  CONTROL ComboBox 12303 "" 50 56 150 120 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 12305 "Inputs" 6 74 40 8
  CONTROL Edit 12306 "" 50 72 50 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static 12307 "Outputs" 106 74 40 8
  CONTROL Edit 12308 "" 150 72 50 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static 12343 "Cost" 6 90 40 8
  CONTROL Edit 12344 "" 50 88 50 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static 12345 "Power" 106 90 40 8
  CONTROL Edit 12346 "" 150 88 50 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Static 12357 "Palette" 6 106 40 8
  CONTROL ComboBox 12315 "" 50 104 150 120 DROPDOWNLIST VSCROLL TABSTOP
  CONTROL Static 12358 "&Memo" 6 122 40 8
  CONTROL Edit 12327 "" 50 120 150 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 12317 "Assign Component Name to MODEL." 6 138 194 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 12318 "Display PART Attribute." 6 150 194 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 12319 "Display VALUE Attribute." 6 162 194 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 12320 "Display MODEL Attribute." 6 174 194 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 12331 "Display Pin Names" 6 186 194 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 12332 "Display Pin Numbers" 6 198 194 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 2 "Close" 6 242 50 14 TABSTOP
  CONTROL SysTreeView32 12309 "" 210 24 214 216 BORDER VSCROLL TABSTOP
  CONTROL Static 12304 "" 210 246 214 8
END
DIALOG 208 0 0 186 62 "Add Group" FONT 8 "MS Sans Serif"
  CONTROL Button -1 "Enter a Group Name" 6 4 120 30 GROUPBOX
  CONTROL Edit 12620 "" 12 16 108 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 1 "OK" 132 6 48 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 132 24 48 14 TABSTOP
END
DIALOG 127 0 0 200 118 "Sort" FONT 8 "MS Sans Serif"
  CONTROL Button -1 "Sort By:" 6 4 130 34 GROUPBOX
  CONTROL Button 13060 "Alphanumeric" 12 14 110 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 13061 "Alphanumeric Plus" 12 25 110 10 AUTORADIOBUTTON
  CONTROL Button -1 "Sort What:" 6 42 130 34 GROUPBOX
  CONTROL Button 13062 "Local Group Only" 12 52 110 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 13063 "Group And Children" 12 63 110 10 AUTORADIOBUTTON
  CONTROL Button -1 "Which:" 6 80 130 34 GROUPBOX
  CONTROL Button 13064 "Part Names" 12 90 110 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 13065 "Group Names" 12 101 110 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 1 "OK" 144 6 50 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 144 24 50 14 TABSTOP
END
STRINGS
  12311 "Adds a new component to the current group\nAdd Part"
  12312 "Adds a new group below the current group\nAdd Group"
  12313 "Deletes the current component or group\nDelete"
  12324 "Copies the current component\nCopy"
  12325 "Adds a new component copied from the copied one\nPaste"
  12351 "Replaces the current component with the copied one, keeping its name\nReplace with template"
  12352 "Undoes the last change of the component\nUndo"
  12353 "Redoes the change undone last\nRedo"
  12354 "Sorts the components or groups\nSort"
  12342 "Removes every component from the component palettes\nClear Palettes"
  12309 "The libraries, their groups and components"
END
)KVR";

}  // namespace kv
