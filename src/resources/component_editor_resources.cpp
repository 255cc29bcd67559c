// The Component Editor: its window with the fields of a component, the
// command buttons and the library tree, and the small dialogs of its
// commands.
namespace kv {

// Keeps the dialogs and texts as one string in a small resource language. A DIALOG line gives id,
// position, size, title and font; the CONTROL lines up to END give window class, id, caption,
// rectangle and styles; STRINGS pairs ids with texts. Code reaches a control or text by its id, so
// an id changed here must change there too. The 250 by 120 dialogs have no OK or Cancel and need a
// wizard frame around them; the others bring their own buttons. The extern line gives the const
// array external linkage, without which other source files could not link to it.
extern const char kComponentEditorResources[];
// The raw literal ends only at the closing parenthesis followed by KVR and a quote, so that
// sequence must not occur in the text. Backslashes stay as typed: the \n in a string is two
// characters here, and whoever reads the text must turn it into a line break, just as the \" in
// the caption of button 1167 keeps its backslash. A C++ comment written inside the literal would
// become part of the resource text. Where a string has a \n, a full sentence stands before it and
// a short name after it, the layout MFC uses for status bar prompts and tooltips; 12309 and 12304
// have no second part.
const char kComponentEditorResources[] = R"KVR(
DIALOG 17306 0 0 670 262 "Component Editor" FONT 8 "MS Sans Serif"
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
  CONTROL Static 12370 "" 350 24 90 106
  CONTROL Static 12371 "" 350 134 90 106
  CONTROL Static 12372 "" 206 24 140 216
  CONTROL SysTreeView32 12309 "" 446 24 218 216 BORDER VSCROLL TABSTOP
  CONTROL Static 12304 "" 446 246 218 8
END
DIALOG 206 0 0 300 170 "Move Parts" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "From:" 6 4 100 8
  CONTROL SysListView32 1326 "" 6 14 140 130 BORDER TABSTOP SHOWSELALWAYS
  CONTROL Static -1 "To:" 154 4 100 8
  CONTROL SysTreeView32 1325 "" 154 14 140 130 BORDER VSCROLL TABSTOP
  CONTROL Button 12619 "Move" 6 150 50 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 12621 "Add Group" 60 150 50 14 TABSTOP
  CONTROL Button 8 "Close" 244 150 50 14 TABSTOP
END
DIALOG 126 0 0 260 160 "Info" FONT 8 "MS Sans Serif"
  CONTROL Edit 13050 "" 6 6 248 128 BORDER TABSTOP MULTILINE READONLY VSCROLL AUTOVSCROLL
  CONTROL Button 23 "Close" 204 140 50 14 TABSTOP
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
DIALOG 131 0 0 260 170 "Parts List" FONT 8 "MS Sans Serif"
  CONTROL Button -1 "File" 6 4 190 34 GROUPBOX
  CONTROL Edit 1152 "" 12 16 130 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 1151 "Browse" 146 15 44 14 TABSTOP
  CONTROL Button -1 "Range" 6 42 120 34 GROUPBOX
  CONTROL Button 1170 "All Parts" 12 52 100 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 1173 "Selected Group Only" 12 63 100 10 AUTORADIOBUTTON
  CONTROL Button -1 "Delimiter" 6 80 120 56 GROUPBOX
  CONTROL Button 1153 "Tabs" 12 90 100 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 1154 "Semicolon" 12 101 100 10 AUTORADIOBUTTON
  CONTROL Button 1155 "Commas" 12 112 100 10 AUTORADIOBUTTON
  CONTROL Button 1156 "Spaces" 12 123 100 10 AUTORADIOBUTTON
  CONTROL Button -1 "Text Qualifier" 132 42 120 46 GROUPBOX
  CONTROL Button 1167 "Double Quotes  \"" 138 52 100 10 AUTORADIOBUTTON GROUP TABSTOP
  CONTROL Button 1168 "Single Quotes  '" 138 63 100 10 AUTORADIOBUTTON
  CONTROL Button 1169 "None" 138 74 100 10 AUTORADIOBUTTON
  CONTROL Button -1 "Columns" 132 92 120 72 GROUPBOX
  CONTROL Button 1162 "Memo" 138 102 100 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 1163 "Definition" 138 114 100 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 1164 "Shape" 138 126 100 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 1165 "Cost" 138 138 100 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 1166 "Power" 138 150 100 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 1 "OK" 202 6 50 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 202 24 50 14 TABSTOP
END
DIALOG 12601 0 0 250 120 "Name" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Enter the name of the part as it will appear in the Component menu." 8 8 234 18
  CONTROL Edit 12301 "" 8 30 160 12 BORDER TABSTOP AUTOHSCROLL
END
DIALOG 12600 0 0 250 120 "Definition" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Choose the electrical definition of the part." 8 8 234 10
  CONTROL ListBox 12303 "" 8 22 160 92 VSCROLL BORDER TABSTOP
END
DIALOG 12608 0 0 250 120 "File" FONT 8 "MS Sans Serif"
  CONTROL Static 12610 "" 8 8 234 10
  CONTROL Edit 12612 "" 8 22 180 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 12609 "Browse" 194 21 48 14 TABSTOP
  CONTROL Button 13026 "" 8 42 234 20 AUTOCHECKBOX TABSTOP
END
DIALOG 12602 0 0 250 120 "Shape" FONT 8 "MS Sans Serif"
  CONTROL SysListView32 12302 "" 8 8 234 90 BORDER TABSTOP SINGLESEL SHOWSELALWAYS
  CONTROL Button 12618 "Show All" 8 102 50 14 TABSTOP
END
DIALOG 12603 0 0 250 120 "Memo" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Enter a memo: what the part is, its maker, its use." 8 8 234 10
  CONTROL Edit 12327 "" 8 22 234 12 BORDER TABSTOP AUTOHSCROLL
END
DIALOG 12604 0 0 250 120 "Palette" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Choose the component palette that shows the part." 8 8 234 10
  CONTROL ListBox 12315 "" 8 22 160 92 VSCROLL BORDER TABSTOP
END
DIALOG 12605 0 0 250 120 "Display" FONT 8 "MS Sans Serif"
  CONTROL Button 12318 "Display PART Attribute." 8 8 234 10 AUTOCHECKBOX TABSTOP
  CONTROL Static 12624 "" 8 20 234 10
  CONTROL Button 12319 "Display VALUE Attribute." 8 32 234 10 AUTOCHECKBOX TABSTOP
  CONTROL Static 12623 "" 8 44 234 18
  CONTROL Button 12320 "Display MODEL Attribute." 8 64 234 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 12331 "Display Pin Names" 8 80 234 10 AUTOCHECKBOX TABSTOP
  CONTROL Button 12332 "Display Pin Numbers" 8 92 234 10 AUTOCHECKBOX TABSTOP
END
DIALOG 12606 0 0 250 120 "Assign Component Name" FONT 8 "MS Sans Serif"
  CONTROL Static 12611 "" 8 8 234 36
  CONTROL Button 12320 "" 8 50 234 10 AUTOCHECKBOX TABSTOP
END
DIALOG 12607 0 0 250 120 "Finish" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Click Finish to add the part to the current group of the library." 8 8 234 18
END
DIALOG 13000 0 0 250 120 "File" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "Enter the SPICE library whose subcircuits become components." 8 8 234 10
  CONTROL Edit 13023 "" 8 22 180 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 13016 "Browse..." 194 21 48 14 TABSTOP
  CONTROL Button 12622 "" 8 42 234 20 AUTOCHECKBOX TABSTOP
END
DIALOG 13001 0 0 250 120 "Suffix" FONT 8 "MS Sans Serif"
  CONTROL Static -1 "A suffix appended to every subcircuit name of the library keeps equal names of different makers apart." 8 4 234 18
  CONTROL Edit 13024 "" 8 24 120 12 BORDER TABSTOP AUTOHSCROLL
  CONTROL Button 13017 "Append" 134 23 48 14 TABSTOP
  CONTROL ListBox 13020 "" 8 42 234 74 VSCROLL BORDER
END
DIALOG 13002 0 0 250 120 "Import" FONT 8 "MS Sans Serif"
  CONTROL ListBox 13020 "" 8 8 234 108 VSCROLL BORDER
END
DIALOG 13029 0 0 280 150 "Choose a Template" FONT 8 "MS Sans Serif"
  CONTROL SysListView32 13028 "" 6 6 268 118 BORDER TABSTOP SINGLESEL SHOWSELALWAYS
  CONTROL Button 1 "OK" 168 130 50 14 DEFPUSHBUTTON TABSTOP
  CONTROL Button 2 "Cancel" 224 130 50 14 TABSTOP
END
STRINGS
  12310 "Adds a new component step by step\nAdd Part Wizard"
  12347 "Makes components of the subcircuits of a SPICE library\nImport Wizard"
  12348 "Writes the library in the previous file format\nExport to KV6"
  12613 "Component Wizard"
  12614 "Enter the name of the file containing the subckt."
  12615 "Enter the name of the file containing the model statement."
  12616 "Enter the name of the macro file"
  12611 "A part placed from this component can take the component's name as its %s attribute, so that its %s need not be typed in."
  12623 "The %s attribute names the part's model; displayed, the %s shows beside the part."
  12624 "The %s attribute holds the part's value."
  13003 "Component Import"
  10127 "Component (*.CMP)|*.cmp|"
END
STRINGS
  12355 "Writes the components of the library as a table\nParts List"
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
  12304 "The number of components of all loaded libraries"
  12334 "Shows the component larger\nZoom In"
  12341 "Makes a new component library\nNew"
  12340 "Opens a component library file\nOpen"
  12314 "Merges the currently displayed library with one selected from the disk.\nMerge"
  1324 "Moves components to another group\nMove Parts"
  12349 "Shows where the component comes from\nInfo"
  12333 "Shows the component smaller\nZoom Out"
  9 "Shows the help of this window\nHelp"
  12328 "Click where the attribute texts of the part go"
  12329 "Click where the attribute texts of the turned part go"
  12330 "Click to add a pin, drag a pin or its name, double-click to name or delete a pin; drag with the right button to scroll"
END
)KVR";

}  // namespace kv
