// The user's program-wide choices: option switches, warnings, numeric
// display formats, plot defaults, the default curve styles and the custom
// colours of the colour dialog. One record for the process; every layer
// reads its own fields (the circuit build the DC-path switches, the runs the
// convergence assistance, the windows their formats), the Preferences sheet
// and the settings file's "Preferences" section edit them. The defaults are
// the members' initial values.
#pragma once

#include <cstdint>

#include "core/key_file.h"
#include "core/num_format.h"
#include "platform/window_types.h"

namespace kv {

// Bits of the options word (Preferences > Common Options).
enum OperationalOption : int {
  kOptSound = 0x1,
  kOptLegacyFileWarning = 0x2,  // older files: File Warning on
  kOptLegacyQuitWarning = 0x4,  // older files: Quit Warning on
  kOptFloatingNodesCheck = 0x10,
  kOptNodeSnap = 0x40,         // ends of wires and single moved parts snap to a connection
  kOptSelectMode = 0x80,       // back to Select mode after a mouse operation
  kOptAutoShowModel = 0x100,
  kOptLockToolBar = 0x200,
  kOptPrintBackground = 0x400,
  kOptTimeStamp = 0x800,
  kOptDateStamp = 0x1000,
  kOptRubberbanding = 0x2000,  // wires stretch to keep their connections during a move
  kOptInertialCancellation = 0x4000,
  kOptTextIncrement = 0x8000,
};
constexpr int kDefaultOperationalOptions = 0xC241;

constexpr int kCurveStyleCount = 10;
constexpr int kPreferenceCustomColors = 16;
constexpr int kPatchColorCount = 6;

// Slope modes of curve rows and 3D plots.
enum SlopeMode : int { kSlopeNormal = 0, kSlopeDbOctave = 1, kSlopeDbDecade = 2 };

struct Preferences {
  // Switches of the main window (32-bit booleans, as the settings table keeps them).
  platform::WINDOWPLACEMENT mainWindowPlacement;  // length 0: none saved
  int componentCursor = 1;
  int autoSave = 0;        // save modified documents before a run
  int autoSaveEvery = 0;   // periodic automatic save while idle
  int autoSaveMinutes = 10;
  double warningTime = 3.0;  // seconds a self-closing note stays up; 0 none
  int addDcPathToGround = 0;
  int checkDcPathToGround = 1;
  int selectWaveformColor = 1;
  int gminStepping = 1;
  int showSlider = 0;
  int blockSelectFlag = 1;
  int autoAddOpampPowerSupplies = 1;
  int analysisProgressBar = 0;
  int analysisOnTop = 1;
  int statusBarShowTime = 0;
  int statusBarTrack = 1;
  int attStatusBar = 1;
  int alignCursors = 0;
  int alignZ = 1;

  int operationalOptions = kDefaultOperationalOptions;
  // Warnings.
  int quitWarning = 1;
  int fileWarning = 1;
  int opampPowerWarning = 1;
  int addDcPathWarning = 1;
  int excessiveTimePointsWarning = 1;
  int excessiveDataPointsWarning = 1;

  int convergenceAssist = 1;
  int g2dSameYScales = 1, pfmSameYScales = 1;
  int g2dStaticGrids = 0, pfmStaticGrids = 0;
  int statusBar = 1;
  int numberOfGrids = 5;       // divisions of automatic plot scales, at least 2
  int nodeRecalc = 1000000;    // renumber a changed circuit below this item count
  int g2dSlope = kSlopeNormal, g3dSlope = kSlopeNormal;
  uint8_t g2dGridWeight = 1, g2dGridPattern = 2;  // pattern 2: dotted
  uint8_t pfmGridWeight = 1, pfmGridPattern = 2;
  int patchColor = 1;  // "Tarnwell"

  NumFormat tagFormat, nodeVoltageFormat, operatingPointFormat, optimizeFormat, watchFormat, pathDelayFormat,
      calculatorFormat = NumFormat::FromText("16e"), formulaFormat;
  NumFormat g2dScaleFormat[2], pfmScaleFormat[2], g3dScaleFormat[3];
  NumFormat g2dValueFormat[2], pfmValueFormat[2], g3dValueFormat[3];

  // Default curve styles of new 2D and performance plot curves: entry
  // (index mod 10).
  PlotLineStyle g2dCurveStyles[kCurveStyleCount], pfmCurveStyles[kCurveStyleCount];
  // The custom colours the colour dialog offers (RGB values).
  int customColors[kPreferenceCustomColors] = {};

  Preferences();
};

Preferences& GetPreferences();

// The names of the 3D patch colours in index order.
const char* PatchColorName(int index);
// The default curve style n (0-9): blue, red, green, magenta, black, repeated.
PlotLineStyle DefaultCurveStyle(int index);
// The slope method a new curve row takes, as rows keep it: the analysis
// plots' default, "" for Normal, else "dB/Octave" or "dB/Decade".
const char* DefaultSlopeCalculation();

}  // namespace kv
