// The pictures of the tool buttons: each a short drawing on the 16x15 cell
// of a button, in our own small drawing language, drawn pixel by pixel so
// that every line sits on whole pixels (the tool bar doubles them, pixel for
// pixel, on a high-density screen).
//
// A picture is a list of steps separated by spaces:
//   k w e l r g b n t y o m   the ink: black, white, grey, light grey, red,
//                             green, blue, navy, teal, yellow, orange, maroon
//   L x,y x,y ...             a line through the points
//   P x,y x,y ...             a polygon filled with the ink, outline included
//   R x1,y1,x2,y2             a rectangle's outline (corners inclusive)
//   F x1,y1,x2,y2             a filled rectangle
//   O x1,y1,x2,y2             an ellipse's outline in that box
//   Q x1,y1,x2,y2             a filled ellipse
//   D x,y x,y ...             single pixels
//   T x,y TEXT                letters of the 3x5 font, 4 pixels apart
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pixel_image.h"
#include "ui/tool_buttons.h"

namespace kv {

using platform::PixelImage;

namespace {

// Pieces several pictures share.
#define PAGE "w F 3,1,11,13 k L 3,1 9,1 11,3 11,13 3,13 3,1 L 9,1 9,3 11,3 "
// The shared pieces are string literals joined to their neighbours at compile time, so each ends
// in a space; without it the last coordinate would run into the next step's letter. A piece also
// leaves its last ink in force, green after this one, so whatever follows should set its own ink
// first.
#define PRINTER "e F 1,6,14,11 k R 1,6,14,11 w F 4,1,11,5 k R 4,1,11,6 w F 4,10,11,14 k R 4,10,11,14 g D 12,8 "
#define LENS "k O 1,1,9,9 t D 3,4 4,3 k L 8,9 12,13 L 9,8 13,12 L 9,9 13,13 "
#define AXES "k L 1,1 1,13 14,13 "
// Ends with blue as the ink, so pictures that go on after the curve start with a new ink letter.
// Those that put the curve last, such as RULER, let it paint over their marks.
#define CURVE "b L 2,11 4,8 6,6 8,6 10,8 12,10 14,11 "
// This and MINUS sit in the lower right of the cell, columns 10 to 15, and go at the end of a
// picture because later steps paint over earlier ones. The upright reaches row 14, the last row of
// a 15-row image.
#define PLUS "g F 10,11,15,12 F 12,9,13,14 "
#define MINUS "r F 10,11,15,12 "
#define WAVE "g L 0,11 2,11 2,4 6,4 6,11 10,11 10,4 14,4 14,11 15,11 "
#define DIE "w F 2,2,12,12 k R 2,2,12,12 D 4,4 7,7 10,10 4,10 10,4 "
#define BOX3D "b L 1,10 6,13 14,9 9,6 1,10 L 1,10 1,4 9,1 14,4 14,9 L 9,1 9,6 L 6,13 6,7 1,4 L 6,7 14,4 "
// The arguments are string literals, not numbers, because they are pasted into the steps:
// WINDOW("1", "1", "8", "10") becomes "w F 1,1,8,10 k R 1,1,8,10 ". The white fill hides what lies
// beneath, so overlapping windows are listed from back to front.
#define WINDOW(x1, y1, x2, y2) "w F " x1 "," y1 "," x2 "," y2 " k R " x1 "," y1 "," x2 "," y2 " "
// Occupies rows 5 to 9, which leaves exactly five rows above and five below for the 5-row letters:
// COMPTEXT puts R1 at row 0 and 1K at row 10.
#define RESISTOR "k L 0,7 3,7 4,5 6,9 8,5 10,9 11,7 15,7 "

// One picture: the tag it is looked up by and its steps. Both point to string literals, so they
// last as long as the program and nobody frees them.
struct Picture {
  const char* tag;
  const char* steps;
};

// Within a picture the order of steps is the stacking order, so a filled shape must come before
// the details on it. Coordinates run from 0,0 at the top left to 15,14 at the bottom right. Row
// order matters only for a repeated tag, where the first row would win.
const Picture kPictures[] = {
    // Editing modes.
    {"SELECT", "k P 4,1 4,12 7,9 9,13 11,12 9,8 13,8 4,1 w P 5,4 5,9 7,7 9,10 9,10 7,7 10,7 5,3"},
    {"COMP", RESISTOR "b D 0,6 0,8 15,6 15,8"},
    {"TEXT", "k L 2,13 6,2 9,2 13,13 L 3,12 6,3 L 4,9 11,9 F 1,13,4,13 F 11,13,14,13"},
    {"WIRE", "b L 2,12 2,3 13,3 13,12 F 1,11,3,13 F 12,11,14,13"},
    {"WIRED", "b L 1,13 13,1 L 2,13 14,1 k F 0,12,2,14 F 12,0,14,2"},
    {"GRAPHIC", "k R 1,1,9,8 b O 5,5,14,13 r L 1,13 5,9"},
    {"LINE", "k L 1,13 14,1 L 2,13 14,2"},
    {"ELLIPSE", "k O 1,2,14,12"},
    {"RECT", "k R 2,2,13,12"},
    {"DIAM", "k L 7,0 14,7 7,14 0,7 7,0"},
    {"ARC", "k L 1,13 1,10 2,7 4,4 7,2 10,2 12,3"},
    {"PIE", "b Q 1,1,14,13 w P 8,7 15,1 15,7 8,7"},
    {"POLYCLOS", "k L 2,10 5,2 12,4 14,11 6,13 2,10"},
    {"FLAG", "k L 3,14 3,1 r P 4,1 13,4 4,7"},
    {"META", "k R 1,2,14,12 y Q 10,3,13,6 g P 2,11 6,6 9,9 11,7 13,11"},
    {"SCALE", "k R 4,4,11,10 b L 0,0 3,3 L 0,0 2,0 L 0,0 0,2 L 15,14 12,11 L 15,14 13,14 L 15,14 15,12"},
    {"CURSOR", CURVE "r L 8,0 8,14 D 7,6 9,6"},
    {"MEASUREH", "k L 1,7 14,7 L 0,3 0,11 L 15,3 15,11 L 3,5 1,7 3,9 L 12,5 14,7 12,9"},
    {"MEASUREV", "k L 7,1 7,13 L 3,0 11,0 L 3,14 11,14 L 5,3 7,1 9,3 L 5,11 7,13 9,11"},
    {"TAG", "y P 1,5 5,1 14,1 14,9 5,9 1,5 k L 1,5 5,1 14,1 14,9 5,9 1,5 D 5,5 L 5,9 3,14"},
    {"INFO", "b Q 1,0,14,14 w F 7,3,8,4 F 7,6,8,11 F 6,11,9,11"},
    {"HELP", "b L 4,4 5,2 7,1 9,1 11,3 11,5 8,8 8,10 L 5,4 6,2 L 10,2 10,5 7,8 7,10 F 7,12,8,13"},
    {"DIGTRC", WAVE "r L 1,1 6,1 L 4,0 6,1 4,2"},
    {"DIGTRC2", "g L 0,6 2,6 2,1 6,1 6,6 10,6 10,1 15,1 r L 0,13 4,13 4,8 8,8 8,13 12,13 12,8 15,8"},
    {"ROOT", "k L 7,0 7,14 L 0,7 14,7 r O 4,4,10,10"},
    {"SHTEXT", "k L 1,13 4,3 6,3 9,13 L 2,10 8,10 b F 10,6,14,13 w F 11,8,13,9 F 11,11,13,12"},
    // Edit.
    {"UNDO", "b L 12,13 14,10 14,7 12,5 9,4 3,4 L 12,12 13,9 12,7 9,5 3,5 P 4,0 0,4 4,8 4,0"},
    {"REDO", "b L 3,13 1,10 1,7 3,5 6,4 12,4 L 3,12 2,9 3,7 6,5 12,5 P 11,0 15,4 11,8 11,0"},
    {"CUT", "k O 1,9,5,13 O 9,9,13,13 L 4,9 10,0 L 10,9 4,0 e D 7,5"},
    {"COPY", WINDOW("1", "1", "8", "10") "k L 3,3 6,3 L 3,5 6,5 " WINDOW("6", "4", "13", "13") "k L 8,6 11,6 L 8,8 11,8 L 8,10 11,10"},
    {"PASTE", "o F 1,2,11,13 k R 1,2,11,13 e F 4,0,8,3 k R 4,0,8,3 " WINDOW("6", "6", "14", "14") "b L 8,8 12,8 L 8,10 12,10 L 8,12 12,12"},
    {"CLEAR", "r L 3,2 12,11 L 4,2 13,11 L 12,2 3,11 L 13,2 4,11"},
    {"SELECTAL", "e D 0,0 2,0 4,0 6,0 8,0 10,0 12,0 14,0 0,14 2,14 4,14 6,14 8,14 10,14 12,14 14,14 0,2 0,4 0,6 0,8 0,10 0,12 14,2 14,4 14,6 14,8 14,10 14,12 b F 3,3,6,6 r O 8,3,12,7 k L 3,11 11,9"},
    {"FINDCOMP", LENS "r L 9,1 10,0 11,2 12,0 13,2 14,0 15,1"},
    {"COLOR", "r F 1,1,6,6 g F 8,1,13,6 b F 1,8,6,13 y F 8,8,13,13 k R 8,8,13,13"},
    {"FONT", "k L 1,13 5,2 6,2 10,13 L 3,9 8,9 b L 10,13 12,7 13,7 15,13 L 11,11 14,11"},
    {"ATTDISP", RESISTOR "b T 4,0 R1 t F 2,11,13,12"},
    {"TOFRONT", "e F 1,1,9,9 k R 1,1,9,9 b F 5,5,14,13 k R 5,5,14,13"},
    {"TOBACK", "b F 5,5,14,13 k R 5,5,14,13 e F 1,1,9,9 k R 1,1,9,9"},
    {"PAGEADD", PAGE PLUS},
    {"PAGEDEL", PAGE MINUS},
    {"FIND", LENS},
    {"REPEAT", LENS "g L 10,1 14,1 L 12,0 14,1 12,2 L 14,1 14,5"},
    {"MODEL", "k L 5,2 5,12 L 0,7 5,7 L 5,5 11,1 L 5,9 11,13 r P 11,13 8,13 10,10 11,13"},
    {"PROPERTY", PAGE "b F 5,4,9,5 F 5,7,9,8 F 5,10,9,11"},
    // Box.
    {"STEP", "k R 1,1,5,5 R 5,5,9,9 R 9,9,13,13 b F 2,2,4,4 F 6,6,8,8 F 10,10,12,12"},
    {"MIRROR", "e L 7,0 7,14 b P 1,2 5,2 5,12 1,2 t P 9,2 13,2 9,12 9,2"},
    {"ROTATE", "b O 2,2,13,13 w F 8,0,15,7 b P 9,1 14,7 8,7 9,1"},
    {"FLIPY", "e L 0,7 15,7 b P 2,1 13,1 2,6 2,1 t P 2,13 13,13 2,8 2,13"},
    {"FILPX", "e L 7,0 7,14 b P 1,2 6,2 1,12 1,2 t P 14,2 9,2 14,12 14,2"},
    // File.
    {"NEW", PAGE "y D 12,0 14,0 13,1 12,2 14,2"},
    {"OPENFILE", "y P 0,4 4,4 5,5 12,5 12,13 0,13 0,4 k L 0,4 4,4 5,5 12,5 12,13 0,13 0,4 o P 3,8 15,8 12,13 0,13 3,8"},
    {"SAVEFILE", "n F 1,1,14,13 l F 4,1,11,5 n F 9,2,10,4 w F 4,8,11,13 e L 5,10 10,10 L 5,12 10,12"},
    {"REVERT", PAGE "r L 13,13 14,10 13,8 11,7 7,7 P 8,5 6,7 8,9 8,5"},
    {"PRINT", PRINTER},
    {"PPREVIEW", PAGE "k O 6,6,11,11 L 11,11 14,14 L 11,12 13,14"},
    {"PRTSETUP", PRINTER "b F 0,0,3,3 w D 1,1"},
    {"LBR2LIB", "n F 0,2,4,12 w L 1,4 3,4 g L 5,7 10,7 L 8,5 10,7 8,9 m F 11,2,15,12 w L 12,4 14,4"},
    {"LIB2LBR", "m F 0,2,4,12 w L 1,4 3,4 g L 5,7 10,7 L 8,5 10,7 8,9 n F 11,2,15,12 w L 12,4 14,4"},
    {"CIR2CKT", "k L 0,3 1,3 2,1 3,5 4,1 5,3 6,3 g L 4,7 8,7 L 6,5 8,7 6,9 " WINDOW("8", "6", "15", "14") "k L 9,8 13,8 L 9,10 14,10 L 9,12 12,12"},
    // Options.
    {"PREF", "w F 1,1,5,5 k R 1,1,5,5 g L 2,3 3,4 4,2 k L 7,3 14,3 w F 1,8,5,12 k R 1,8,5,12 L 7,10 14,10"},
    {"GS", "t Q 1,1,14,14 b O 1,1,14,14 O 5,1,10,14 L 1,7 14,7 L 3,3 12,3 L 3,11 12,11"},
    {"DIGALL", WAVE "r T 1,0 ALL"},
    // Windows.
    {"TILEH", WINDOW("1", "1", "14", "6") WINDOW("1", "8", "14", "13") "n F 1,1,14,2 F 1,8,14,9"},
    {"TILEV", WINDOW("1", "1", "7", "13") WINDOW("8", "1", "14", "13") "n F 1,1,7,2 F 8,1,14,2"},
    {"CASCADE", WINDOW("1", "1", "9", "7") "n F 1,1,9,2 " WINDOW("3", "4", "11", "10") "n F 3,4,11,5 " WINDOW("6", "7", "14", "13") "n F 6,7,14,8"},
    {"MAKEMAX", WINDOW("1", "1", "14", "13") "n F 1,1,14,3 b L 4,10 10,5 L 7,5 10,5 10,8"},
    {"MAKEQRT", WINDOW("1", "1", "14", "13") "k L 7,1 7,13 L 1,7 14,7 b F 2,2,6,6"},
    {"CALC", "e F 2,0,13,14 k R 2,0,13,14 t F 4,2,11,4 k D 4,7 7,7 10,7 4,9 7,9 10,9 4,11 7,11 r D 10,12"},
    {"ZOOMIN", "k O 1,1,10,10 L 9,10 13,14 L 10,9 14,13 L 10,10 14,14 g L 3,5 8,5 L 5,3 5,8 L 3,6 8,6 L 6,3 6,8"},
    {"ZOOMOUT", "k O 1,1,10,10 L 9,10 13,14 L 10,9 14,13 L 10,10 14,14 r L 3,5 8,5 L 3,6 8,6"},
    {"GOTOFLAG", "k L 9,14 9,3 r P 10,3 15,5 10,7 b L 0,9 6,9 L 4,7 6,9 4,11"},
    // Analysis.
    {"LIMITS", WINDOW("1", "0", "14", "14") "k L 3,3 12,3 L 3,6 12,6 L 3,9 12,9 b F 9,2,10,4 F 5,5,6,7 F 10,8,11,10 r D 3,12 4,12 5,12"},
    {"STEPPING", "b L 1,13 1,10 5,10 5,6 9,6 9,2 14,2 L 2,13 2,11 6,11 6,7 10,7 10,3 14,3"},
    {"ANIMATE", "g P 1,1 7,5 1,9 1,1 " CURVE},
    {"OPTIMIZE", "r O 1,1,13,13 w Q 3,3,11,11 r Q 5,5,9,9 k L 14,0 7,7 L 11,0 14,0 14,3"},
    {"AGRAPH", AXES "r L 2,11 5,6 8,8 11,3 14,4"},
    {"AOUTPUT", PAGE "b T 4,3 12 T 4,9 34"},
    {"MCSTATIS", "k L 0,14 15,14 b F 2,9,4,13 F 5,5,7,13 F 8,2,10,13 F 11,7,13,13"},
    {"VID", "k R 1,0,14,10 t F 2,1,13,9 k F 6,11,9,12 F 3,13,12,14 y L 3,7 6,3 8,6 10,2 12,5"},
    {"MCOP", DIE},
    {"MCADD", DIE PLUS},
    {"MCDEL", DIE MINUS},
    {"START", "g P 4,1 12,7 4,13 4,1"},
    {"STOP", "r F 3,3,11,11"},
    {"PAUSE", "b F 3,2,6,12 F 9,2,12,12"},
    {"G3DADD", BOX3D PLUS},
    {"G3DDEL", BOX3D MINUS},
    {"PERFADD", AXES "r D 3,10 5,8 7,7 9,5 11,4 " PLUS},
    {"PERFDEL", AXES "r D 3,10 5,8 7,7 9,5 11,4 " MINUS},
    {"THUMB", WINDOW("1", "1", "14", "13") "k L 8,8 14,8 L 8,8 8,13 b F 9,9,13,12"},
    // Schematic display.
    {"GRIDTEXT", "e D 1,1 5,1 9,1 13,1 1,5 13,5 1,9 13,9 1,13 5,13 9,13 13,13 k T 4,5 TX"},
    {"COMPTEXT", RESISTOR "r T 4,0 R1 b T 4,10 1K"},
    {"NODE", "k L 0,11 15,11 F 6,10,8,12 w F 4,1,10,7 r R 4,1,10,7 T 6,2 1"},
    {"NODEV", "k L 0,11 15,11 F 6,10,8,12 r T 6,2 V"},
    {"CURRENT", "k L 0,11 15,11 r L 3,6 12,6 L 10,4 12,6 10,8 T 0,0 I"},
    {"POWER", "y P 9,0 3,8 7,8 5,14 12,5 8,5 10,0 9,0 k L 9,0 3,8 7,8 5,14 12,5 8,5 10,0"},
    {"CONDITIN", "k L 0,11 4,11 L 4,11 11,6 L 11,11 15,11 F 3,10,5,12 F 10,10,12,12 b T 2,0 ON"},
    {"PIN", "k R 4,2,11,12 L 0,4 4,4 L 0,10 4,10 L 11,7 15,7 r F 0,3,1,5 F 0,9,1,11 F 14,6,15,8"},
    {"CROSS", "k L 7,0 7,14 L 0,7 15,7 r D 7,7"},
    {"GRID", "b D 1,1 4,1 7,1 10,1 13,1 1,4 4,4 7,4 10,4 13,4 1,7 4,7 7,7 10,7 13,7 1,10 4,10 7,10 10,10 13,10 1,13 4,13 7,13 10,13 13,13"},
    {"BORDER", "k R 0,0,15,14 R 2,2,13,12 e D 5,0 10,0 5,14 10,14 0,5 0,9 15,5 15,9"},
    {"TITLE", "k R 0,0,15,14 F 6,9,15,9 F 6,9,6,14 L 6,11 15,11 b L 8,13 13,13"},
    {"RUBBER", "k R 1,1,5,5 R 10,9,14,13 b L 5,3 8,3 8,11 10,11 e L 0,8 3,12"},
    // Plot display.
    {"DATAPTS", CURVE "r R 3,8,5,10 R 7,5,9,7 R 11,8,13,10"},
    {"RULER", "k L 0,12 15,12 L 1,12 1,8 L 4,12 4,10 L 7,12 7,8 L 10,12 10,10 L 13,12 13,8 " CURVE},
    {"PLUS", "e L 1,3 3,3 L 2,2 2,4 L 7,3 9,3 L 8,2 8,4 L 13,3 15,3 L 14,2 14,4 L 1,10 3,10 L 2,9 2,11 L 7,10 9,10 L 8,9 8,11 L 13,10 15,10 L 14,9 14,11 " CURVE},
    {"TOKENS", CURVE "r P 3,10 5,10 4,8 3,10 P 9,4 11,4 10,2 9,4 t F 12,10,14,12"},
    {"XAXIS", "k L 0,11 15,11 L 0,12 15,12 L 13,9 15,11 b T 2,2 X"},
    {"YAXIS", "k L 2,0 2,14 L 3,0 3,14 L 0,2 2,0 b T 9,2 Y"},
    {"MINORLOG", AXES "e L 4,1 4,12 L 7,1 7,12 L 9,1 9,12 L 10,1 10,12 L 11,1 11,12 b L 12,1 12,12"},
    {"BASELINE", "r L 0,8 15,8 " CURVE},
    {"GOTOX", CURVE "r L 8,0 8,14 k T 11,1 X"},
    {"GOTOY", CURVE "r L 0,8 15,8 k T 1,1 Y"},
    {"GOTOPERF", AXES "r D 3,10 5,8 7,7 9,5 11,4 b L 7,0 7,12"},
    {"GOTOBRNC", "b L 1,13 4,7 9,4 14,3 t L 4,7 9,9 14,8 r F 3,6,5,8"},
    {"HORIZCUR", CURVE "r L 0,6 15,6 D 7,5 7,7"},
    // Cursor functions.
    {"NEXT", CURVE "r L 5,0 5,14 g L 8,2 13,2 L 11,0 13,2 11,4"},
    {"NEXTIN", CURVE "r L 5,0 5,14 g L 8,2 13,2 L 11,0 13,2 11,4 k D 9,6 11,8"},
    {"PEAK", "b L 0,13 3,11 5,8 7,4 8,4 10,8 12,11 15,13 r L 4,2 11,2 F 7,0,8,1"},
    {"VALLEY", "b L 0,1 3,3 5,6 7,10 8,10 10,6 12,3 15,1 r L 4,12 11,12 F 7,13,8,14"},
    {"HIGH", CURVE "r L 0,5 15,5 P 7,0 9,0 8,3 7,0"},
    {"LOW", CURVE "r L 0,12 15,12 P 7,14 9,14 8,13 7,14"},
    {"INFLECTN", "b L 1,13 4,12 6,10 7,7 8,4 10,2 13,1 r O 5,5,9,9"},
    {"TOP", "b L 0,9 4,6 8,5 12,7 15,9 t L 0,13 4,11 8,10 12,12 15,13 r L 7,0 7,5"},
    {"BOTTOM", "b L 0,5 4,2 8,1 12,3 15,5 t L 0,9 4,7 8,6 12,8 15,9 r L 7,14 7,9"},
    {"GHIGH", "b L 0,12 3,7 5,9 8,2 11,8 13,6 15,9 r L 0,2 15,2 F 7,0,9,1"},
    {"GLOW", "b L 0,2 3,7 5,5 8,12 11,6 13,8 15,5 r L 0,12 15,12 F 7,13,9,14"},
    // Shape editor.
    {"SHREMOVE", "k R 1,3,9,12 O 3,5,7,10 r L 9,0 15,6 L 15,0 9,6"},
    {"POLYOPEN", "k L 1,12 4,2 9,8 12,1 14,11"},
    {"PAN", "k L 7,0 7,14 L 0,7 15,7 L 5,2 7,0 9,2 L 5,12 7,14 9,12 L 2,5 0,7 2,9 L 13,5 15,7 13,9"},
    {"SELNEXT", "k P 2,1 2,10 4,8 6,12 8,11 6,7 9,7 2,1 g L 10,11 15,11 L 13,9 15,11 13,13"},
    {"DIP", "k F 3,1,12,13 w Q 6,1,9,3 e D 1,2 1,5 1,8 1,11 14,2 14,5 14,8 14,11 L 0,2 2,2 L 0,5 2,5 L 0,8 2,8 L 0,11 2,11 L 13,2 15,2 L 13,5 15,5 L 13,8 15,8 L 13,11 15,11"},
    {"TRANS", "b R 1,1,9,9 r R 5,5,14,13 b L 5,1 5,5 1,5"},
    {"SOLID", "b F 1,1,9,9 r F 5,5,14,13"},
    {"SEVEN", "k F 2,0,13,14 r L 5,2 10,2 L 4,3 4,6 L 11,3 11,6 L 5,7 10,7 L 4,8 4,11 L 11,8 11,11 L 5,12 10,12"},
    {"LED", "r P 2,3 8,7 2,11 2,3 k L 8,3 8,11 L 0,7 15,7 y L 10,2 13,0 L 11,4 14,2"},
    {"SWITCH", "k L 0,10 4,10 L 4,10 11,4 L 11,10 15,10 F 3,9,5,11 F 10,9,12,11"},
    {"GRIDLOCK", "e D 1,1 4,1 7,1 10,1 1,4 4,4 7,4 10,4 1,7 4,7 1,10 4,10 o F 7,8,14,14 k R 7,8,14,14 O 8,4,13,10 F 10,10,11,12"},
    {"CURRENTS", "k L 0,4 15,4 L 0,11 15,11 r L 2,2 7,2 L 5,0 7,2 5,4 L 13,9 8,9 L 10,7 8,9 10,11"},
    // Component library editor.
    {"ADDCOMP", RESISTOR PLUS},
    {"ADDGROUP", "y P 0,3 4,3 5,4 11,4 11,11 0,11 0,3 k L 0,3 4,3 5,4 11,4 11,11 0,11 0,3 " PLUS},
    {"MERGE", "b L 1,1 6,6 L 1,13 6,8 L 6,7 14,7 L 12,5 14,7 12,9"},
    {"CMPHELP", "b L 4,4 5,2 7,1 9,1 11,3 11,5 8,8 8,10 L 5,4 6,2 L 10,2 10,5 7,8 7,10 F 7,12,8,13 r D 1,13 14,13"},
    {"CLRPAL", "r F 1,1,5,5 g F 7,1,11,5 b F 1,7,5,11 y F 7,7,11,11 k L 8,8 15,14 L 15,8 8,14"},
    {"COMPIMP", WINDOW("6", "1", "15", "13") "g L 0,7 9,7 L 6,4 9,7 6,10"},
    {"CMPXPORT", WINDOW("0", "1", "9", "13") "g L 6,7 15,7 L 12,4 15,7 12,10"},
    {"CMPREPLC", "b T 0,1 A r T 11,8 B g L 3,10 8,10 8,6 L 6,8 8,6 10,8"},
    {"CMPSORT", "k T 1,0 A T 1,9 Z b L 11,1 11,13 L 8,10 11,13 14,10"},
    {"PARTLIST", "w F 1,0,14,14 k R 1,0,14,14 b D 3,3 3,6 3,9 3,12 k L 5,3 12,3 L 5,6 12,6 L 5,9 12,9 L 5,12 12,12"},
    {"ADDWIZRD", "o L 1,14 10,5 L 2,14 11,5 y D 12,1 14,3 12,3 14,1 13,2 9,1 15,6 k F 13,9,14,10"},
    {"COMPMOVE", RESISTOR "g L 7,0 7,4 L 5,2 7,0 9,2 L 7,10 7,14 L 5,12 7,14 9,12"},
};

// A 3x5 font for letters inside pictures: five rows of three bits each.
const char* LetterRows(char c) {
  // Each string holds the five rows from top to bottom without separators, so the pixel at row r
  // and column col is character r * 3 + col. 'T' reads 111 010 010 010 010: the bar, then four
  // rows of stem. A picture that uses a character not listed here needs a new entry of exactly 15
  // digits.
  static const struct {
    char c;
    const char* rows;
  } kFont[] = {
      {'A', "010101111101101"}, {'B', "110101110101110"}, {'I', "111010010010111"}, {'K', "101101110101101"},
      {'L', "100100100100111"}, {'N', "110101101101101"}, {'O', "010101101101010"}, {'R', "110101110101101"},
      {'T', "111010010010010"}, {'V', "101101101101010"}, {'X', "101101010101101"}, {'Y', "101101010010010"},
      {'Z', "111001010100111"}, {'1', "010110010010111"}, {'2', "110001010100111"}, {'3', "110001010001110"},
      {'4', "101101111001001"},
  };
  for (const auto& f : kFont)
    if (f.c == c) return f.rows;
  // Tells Text to leave a blank cell; lower-case letters end up here too, since the font has none.
  return nullptr;
}

// The colour of an ink letter as 0xAARRGGBB. All the inks are fully opaque and so never 0, which
// lets DrawToolPicture use this function also as the test for whether a letter is an ink. None of
// them equals kButtonFace, the ground colour that the bars show in the system's colour.
std::uint32_t Ink(char c) {
  switch (c) {
    case 'k': return 0xff000000u;
    case 'w': return 0xffffffffu;
    case 'e': return 0xff808080u;
    case 'l': return 0xffe0e0e0u;
    case 'r': return 0xffd00000u;
    case 'g': return 0xff008000u;
    case 'b': return 0xff0040c0u;
    case 'n': return 0xff000080u;
    case 't': return 0xff008080u;
    case 'y': return 0xffffe000u;
    case 'o': return 0xffe08000u;
    case 'm': return 0xff800000u;
    // Not an ink. A new ink must therefore have a nonzero value and a lower-case letter, as the
    // upper-case ones are commands.
    default: return 0;
  }
}

// Draws the shapes of the step language on one image with the current ink. The shapes all end in
// Dot, which does the clipping, so none of them has to check its coordinates against the image.
class Pen {
 public:
  explicit Pen(PixelImage& image) : image_(image) {}
  void Dot(int x, int y) {
    // Pixels outside the image are dropped, so a shape that runs over the edge is cut off there.
    if (x >= 0 && y >= 0 && x < image_.Width() && y < image_.Height()) image_.SetPixel(x, y, ink);
  }
  // Bresenham's line with both end points included; equal end points give one pixel. Direction can
  // matter on ties: 0,0 to 2,1 passes through 1,1, but 2,1 to 0,0 passes through 1,0. Swapping the
  // points of a picture's line may thus move a pixel.
  void Line(int x0, int y0, int x1, int y1) {
    // dy is kept negative so that one error term serves all directions: a step in x adds dy to it,
    // a step in y adds dx.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (int err = dx + dy;;) {
      Dot(x0, y0);
      if (x0 == x1 && y0 == y1) return;
      // Both tests below must use the error from before this step, hence the copy. When both hold,
      // the point moves diagonally.
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  // Corners are inclusive and may come in either order: 12,9,13,14 fills 2 by 6 pixels.
  void Fill(int x0, int y0, int x1, int y1) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Dot(x, y);
  }
  // Inside the ellipse inscribed in the pixels x0..x1, y0..y1.
  static bool InEllipse(int x, int y, int x0, int y0, int x1, int y1) {
    // The 1 added to each width counts whole pixels, so the outermost columns and rows still
    // belong to the shape. For 1..9 the centre is 5 and the radius 4.5: pixel 1,5 gives (4/4.5)^2
    // = 0.79 and is inside, while 0,5 gives 1.23 and is outside.
    const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0, rx = (x1 - x0 + 1) / 2.0, ry = (y1 - y0 + 1) / 2.0;
    const double u = (x - cx) / rx, v = (y - cy) / ry;
    return u * u + v * v <= 1.0;
  }
  // Unlike Fill, this needs the corners in rising order; a reversed box makes the loops run zero
  // times and draws nothing.
  void Ellipse(int x0, int y0, int x1, int y1, bool filled) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        if (!InEllipse(x, y, x0, y0, x1, y1)) continue;
        // The outline consists of the inside pixels with at least one of their four direct
        // neighbours outside. It is found from the same test as the fill, so a Q and an O in the
        // same box have the same extent.
        const bool edge = !InEllipse(x - 1, y, x0, y0, x1, y1) || !InEllipse(x + 1, y, x0, y0, x1, y1) ||
                          !InEllipse(x, y - 1, x0, y0, x1, y1) || !InEllipse(x, y + 1, x0, y0, x1, y1);
        if (filled || edge) Dot(x, y);
      }
  }
  // Pixel centres inside the polygon (even-odd), then its outline.
  void Polygon(const std::vector<int>& p) {
    // Takes x,y pairs; a leftover single number is ignored. DrawToolPicture calls this only with
    // three points or more.
    const size_t n = p.size() / 2;
    for (int y = 0; y < image_.Height(); ++y)
      for (int x = 0; x < image_.Width(); ++x) {
        bool inside = false;
        // j trails i by one and starts at the last point, so the fill closes the shape by itself.
        // If the first point is repeated at the end, the extra edge has no height and is never
        // crossed.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
          const double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
          // Counts the edges crossed to the right of the pixel. Treating one end of an edge as
          // open counts a shared corner correctly and skips horizontal edges, so the division
          // never meets a zero. In START, row 7 has crossings at 4 and 12, which makes pixels 4 to
          // 11 inside; pixel 12 comes from the outline.
          if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
        }
        if (inside) Dot(x, y);
      }
    // The outline is not closed here: the last side is drawn only if the list repeats its first
    // point, as 4,1 12,7 4,13 4,1 does.
    for (size_t i = 0; i + 1 < n; ++i) Line(p[2 * i], p[2 * i + 1], p[2 * i + 2], p[2 * i + 3]);
  }
  // x,y is the top left of the first letter. Only the set pixels are drawn, so the background
  // shows through the letters.
  void Text(int x, int y, const std::string& text) {
    for (char c : text) {
      if (const char* rows = LetterRows(c))
        for (int r = 0; r < 5; ++r)
          for (int col = 0; col < 3; ++col)
            if (rows[r * 3 + col] == '1') Dot(x + col, y + r);
      // Three columns of letter and one of gap. It also advances past characters without a glyph,
      // so the ones after them keep their places.
      x += 4;
    }
  }
  // Stays in force across shapes until the next ink letter. Black is the ink of a picture that
  // draws before naming one.
  std::uint32_t ink = 0xff000000u;

 private:
  // Held by reference, so the image must outlive the pen.
  PixelImage& image_;
};

// Splits a token such as "3,1,11,13" into its integers. The count tells the caller whether it has
// a point or a box.
std::vector<int> Numbers(const std::string& token) {
  std::vector<int> out;
  const char* s = token.c_str();
  while (*s) {
    char* end = nullptr;
    out.push_back(int(std::strtol(s, &end, 10)));
    // strtol made no progress, so stop, or the loop would never end. The 0 it returned is already
    // in the list: a token of plain letters yields one 0.
    if (end == s) break;
    s = *end == ',' ? end + 1 : end;
  }
  return out;
}

}  // namespace

// The tag must not be null and is compared exactly, case included. The result is a string literal
// that stays valid, or null, which DrawToolPicture accepts.
const char* ToolPictureSteps(const char* tag) {
  for (const Picture& p : kPictures)
    if (std::strcmp(p.tag, tag) == 0) return p.steps;
  return nullptr;
}

// Draws over what the image already holds and does not clear it, so the caller prepares the ground
// first. The steps are cut into tokens, then worked through in order: boxes and text are drawn at
// once, while the points of L, P and D are collected until finish draws them.
void DrawToolPicture(const char* steps, PixelImage& image) {
  if (!steps) return;
  std::vector<std::string> tokens;
  for (const char* s = steps; *s;) {
    while (*s == ' ') ++s;
    const char* start = s;
    while (*s && *s != ' ') ++s;
    // False only after trailing spaces, which the shared pieces leave at the end of many pictures;
    // this keeps empty tokens out of the list.
    if (s > start) tokens.emplace_back(start, s);
  }
  Pen pen(image);
  char command = 0;
  std::vector<int> points;
  // Draws the points collected for the current command and empties the list. It has to run before
  // the command or the ink changes, or the shape would be drawn as the wrong kind or in the next
  // colour.
  auto finish = [&] {
    switch (command) {
      case 'L':
        // Joins each point to the one before it, so n points give n - 1 segments. An open path
        // stays open.
        for (size_t i = 2; i + 1 < points.size(); i += 2) pen.Line(points[i - 2], points[i - 1], points[i], points[i + 1]);
        // One point makes no segment, so it is drawn as a pixel.
        if (points.size() == 2) pen.Dot(points[0], points[1]);
        break;
      case 'D':
        for (size_t i = 0; i + 1 < points.size(); i += 2) pen.Dot(points[i], points[i + 1]);
        break;
      case 'P':
        // Six numbers are three points, the least that encloses an area; shorter lists draw
        // nothing.
        if (points.size() >= 6) pen.Polygon(points);
        break;
      // Drops points that belong to no point command, such as coordinates directly after an ink
      // letter or a box with the wrong count of numbers.
      default: break;
    }
    points.clear();
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t.size() == 1 && Ink(t[0])) {
      // The waiting shape still belongs to the old ink, so it is drawn before pen.ink changes.
      finish();
      // An ink letter ends the command: "L 1,1 5,5 r 9,9" would drop 9,9, and the letter L has to
      // be given again after the r.
      command = 0;
      pen.ink = Ink(t[0]);
    } else if (t.size() == 1 && std::isupper(static_cast<unsigned char>(t[0]))) {
      finish();
      command = t[0];
      if (command == 'T' && i + 2 < tokens.size()) {
        const std::vector<int> at = Numbers(tokens[i + 1]);
        if (at.size() == 2) pen.Text(at[0], at[1], tokens[i + 2]);
        i += 2;
        command = 0;
      }
    } else {
      const std::vector<int> n = Numbers(t);
      // Each box is one token of four numbers and is drawn at once. The command stays in force, so
      // further boxes may follow without repeating the letter.
      if ((command == 'R' || command == 'F' || command == 'O' || command == 'Q') && n.size() == 4) {
        if (command == 'R') {
          pen.Line(n[0], n[1], n[2], n[1]);
          pen.Line(n[2], n[1], n[2], n[3]);
          pen.Line(n[2], n[3], n[0], n[3]);
          pen.Line(n[0], n[3], n[0], n[1]);
        } else if (command == 'F') {
          pen.Fill(n[0], n[1], n[2], n[3]);
        } else {
          pen.Ellipse(n[0], n[1], n[2], n[3], command == 'Q');
        }
      } else {
        // Point tokens pile up in one list, so "9,1 11,3" and "9,1,11,3" mean the same to L, P and
        // D.
        points.insert(points.end(), n.begin(), n.end());
      }
    }
  }
  // The last shape has no letter after it to trigger its drawing.
  finish();
}

}  // namespace kv
