// Dynamic DC: while the mode is on (Analysis > Dynamic DC, Alt+4) the
// operating point of the topmost circuit is solved again after every edit,
// slider step and undo, and shown on its schematic (node voltages, the
// parts' currents, powers and conditions, the "=" texts). Each solve puts
// the document into transient analysis mode without any window, runs the
// transient driver in its operating-point form and leaves the mode again.
#pragma once

namespace kv {

class CCTDraw;
class CG2DDraw;
class NetlistCircuit;

// The document in the quiet analysis mode an operating-point tool works
// in: the circuit built with the transient analysis current (ANALYSIS is
// `analysisValue`: 3 Dynamic DC, 4 transfer function, 5 sensitivity), its
// stepping, Monte Carlo and saved-run modes switched off, no window. The
// plot view runs the operating points; the destructor leaves the mode and
// puts those switches back.
class QuietAnalysis {
 public:
  explicit QuietAnalysis(CCTDraw* doc, int analysisValue = 3);
  ~QuietAnalysis();
  QuietAnalysis(const QuietAnalysis&) = delete;
  QuietAnalysis& operator=(const QuietAnalysis&) = delete;
  // 0 when the circuit was built, else 15055 (the build reported its error
  // and the error's place was shown).
  int BuildResult() const;
  // One operating point of the built circuit (the transient driver in
  // Dynamic DC form): 0, or 15055 after the failure was reported.
  int SolveOperatingPoint();
  CG2DDraw& View();
  NetlistCircuit& Circuit();

 private:
  struct State;
  State* state_;
};

// The operating point of a document's circuit solved in that mode and
// shown on its schematic; 0, or 15055 after a reported failure.
int SolveDynamicDC(CCTDraw* doc);

// Analysis > Dynamic DC: switches the mode on (the topmost circuit is
// solved at once) or off; nothing while a run is in progress.
void ToggleDynamicDC();
// Ends the mode (an analysis command, the main window closing, a failed
// solve); the schematics keep showing the last values until edited.
void EndDynamicDC();
// Installs the document hooks (a schematic solved again after an edit).
void InstallDynamicDC();

}  // namespace kv
