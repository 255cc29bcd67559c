// Storing curves in user waveform files (".USR"): a run of a plotted curve
// saved under a label (an older curve of that label replaced), a stored
// curve deleted, the labels a file lists, and the menus and choice lists of
// the stored curves of the data folders (CurveX("file","label") and
// CurveY("file","label") as the variables menu inserts them).
#pragma once

#include <string>
#include <vector>

#include "circuit/user_waveform_names.h"

namespace kv {

class CG2DDraw;
class CKeyFile;
namespace platform {
class CMenu;
}

// The run variable of the view's analysis as a stored curve names it ("T",
// "F" or "V(<first swept source>)").
std::string ViewWaveformXName(CG2DDraw& view);

// One "[Waveform]" section with run `run` of curve `curve` of the view: its
// keys and a data line per sample ("Complex" in AC, else "Simple").
int WriteUserWaveformData(CKeyFile& out, CG2DDraw& view, int run, int curve, const std::string& label);

// Rewrites the file without the stored curve `label` (case ignored); the
// menu lists the labels that stay, and `label` last when `add`. 0, or 15055
// after a reported error (the file then stays as it was).
int ReplaceWaveformInUserFile(const std::string& fileName, const std::string& label, bool add);

// EnsureUserFileFormat for a file the view stores into: only a file of the
// older layout reads the transient's time range (an AC or DC circuit may
// have none). 1 when the user declined converting it, else 0.
int CheckUserFileFormat(CG2DDraw& view, const std::string& path);

// Saves run `run` of curve `curve` under `label` into the file (created
// when missing, an older curve of the label replaced). 0 when saved or the
// user declined converting an older file; 15055 after a reported error or
// for a run the curve does not have.
int SaveWaveformToUserFile(CG2DDraw& view, const std::string& fileName, int run, int curve, const std::string& label);

// The "CurveX" and "CurveY" entries of one file's stored curves, appended
// to the two menus; each entry's text is appended to texts and its command
// is `base` + its index there.
void BuildUserFileCurveMenu(const std::string& path, platform::CMenu& xMenu, platform::CMenu& yMenu,
                            unsigned base, std::vector<std::string>& texts);

// "&Curve" with a "CurveX" and a "CurveY" popup holding a popup per file of
// stored curves (a new column after every 9 files); nothing when no file
// has any. True when added.
bool BuildCurveMenus(platform::CMenu& menu, unsigned base, std::vector<std::string>& texts);

}  // namespace kv
