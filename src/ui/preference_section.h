// The preferences as the settings file keeps them (its "Preferences"
// section, one table of keys) and their reset operations, which the
// settings defaults, the Preferences sheet's "Default" buttons and the
// plot colour pages call.
#pragma once

namespace kv {

class CKeyFile;

// Every preference to its default: formats, display attributes, curve
// styles, common options, warnings, plot switches.
void ResetPreferences();
// The defaults of the Common Options page (with the recent-file list size).
void ResetCommonOptions();
// Display attributes 26-39, the 2D default curve styles and grid.
void ResetAnalysisPlotDefaults();
// Display attributes 62-71, the performance default curve styles and grid.
void ResetPerformancePlotDefaults();
// The six warnings on.
void ResetWarnings();
// The text into the seven scale formats (2D X, Y; performance X, Y; 3D X, Y, Z).
void SetAllScaleFormats(const char* text);
// The text into the value formats of axes first..last (0 X, 1 Y, 2 Z).
void SetValueFormats(int first, int last, const char* text);

// The "Preferences" section: written in write mode, read otherwise.
int SerializePreferences(CKeyFile& file);

}  // namespace kv
