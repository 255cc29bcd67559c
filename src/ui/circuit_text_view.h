// The circuit-or-text document base: CCTFrame and its view CCTDraw, the
// common base of the schematic window and the SPICE text window. The view
// owns the SPICE text of its circuit in its text editor, the text font and
// colours, and routes Find, Replace, zoom and the edit commands to the
// editor; the undo steps of a text view carry the editor text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "circuit/analysis_records.h"
#include "circuit/schematic_records.h"
#include "core/text_stream.h"
#include "ui/document_frames.h"
#include "ui/text_editor.h"

namespace kv {

class CCTDraw;
struct SensitivityState;

// Commands of the circuit-or-text view.
constexpr unsigned kCmdBillOfMaterials = 18506;
constexpr unsigned kCmdRefreshModels = 12913;
constexpr unsigned kCmdFind = 17213;
constexpr unsigned kCmdRepeatFind = 17217;
constexpr unsigned kCmdRepeatFindOrLeave = 17216;
constexpr unsigned kCmdReplace = 17218;
constexpr unsigned kCmdZoomIn = 17504;
constexpr unsigned kCmdZoomOut = 17505;
constexpr unsigned kCmdSpiceWordHelp = 17805;
constexpr unsigned kCmdTextColor = 17450;
constexpr unsigned kCmdTextFont = 17452;

// The editor's text as the SPICE reader reads an open window.
class EditorTextSource : public TextWindowSource {
 public:
  explicit EditorTextSource(CCTDraw& view) : view_(view) {}
  const char* DirectText() override { return nullptr; }
  const char* EditorBuffer() override;
  int EditorTextLength() override;
  int LineFromChar(int position) override;
  int LineIndex(int line) override;
  int LineCount() override;

 private:
  CCTDraw& view_;
};

// What the circuit-or-text view needs from the subsystems above it.
struct CircuitTextHooks {
  // Watch values in comments: whether the circuit is built for an analysis,
  // and the value of an expression as text (false when it fails).
  bool (*watchValuesAvailable)(CCTDraw* view) = nullptr;
  bool (*evaluateWatch)(CCTDraw* view, const std::string& expression, std::string& value) = nullptr;
  // SPICE help for a word, and the part information of a text line.
  void (*spiceHelp)(CCTDraw* view, const std::string& word) = nullptr;
  void (*lineInfo)(CCTDraw* view, int line) = nullptr;
  // F3 in analysis mode: leave Dynamic DC, or close the analysis window.
  void (*leaveAnalysisKey)() = nullptr;
  // Probe mode's clicks on a SPICE text: whether a click in the view adds a
  // curve now (the view's circuit is probed, no run is busy), whether it
  // needs no word (the probe plots noise), and the curve of a word: the
  // statement's part name, the word, whether the word is that name, the
  // MK_ key flags.
  bool (*probeAcceptsClick)(CCTDraw* view) = nullptr;
  bool (*probeNoisePlot)() = nullptr;
  void (*addProbeCurve)(CCTDraw* view, const std::string& element, const std::string& word, bool wholePart,
                        unsigned keyFlags) = nullptr;
  // A schematic's left click in Probe mode (client point, MK_ key flags).
  void (*schematicProbeClick)(CCTDraw* view, platform::CPoint client, unsigned keyFlags) = nullptr;
  // Text cut or copied in a SPICE text window also becomes the program's
  // clipboard of grid texts, so it can be pasted into a schematic.
  void (*textsToClipboard)(CCTDraw* view) = nullptr;
  // File > Bill of Materials of a SPICE text window (the schematic window
  // writes its own).
  void (*billOfMaterials)(CCTDraw* view) = nullptr;
  // Dynamic DC: the circuit's operating point solved again and shown.
  void (*updateDynamicDC)(CCTDraw* view) = nullptr;
  // A closing numeric output window hands its font to the analysis plot.
  void (*keepNumericOutputFont)(const FontSpec& font) = nullptr;
  // File > Translate > SPICE Text File to Binary Library of a SPICE text
  // window (the model library window's installation brings it).
  void (*translateToBinaryLibrary)(CCTDraw* view) = nullptr;
};
CircuitTextHooks& GetCircuitTextHooks();

class CCTDraw : public CIODraw {
 public:
  CCTDraw();
  ~CCTDraw() override;

  CTxtEditWnd textEditor;
  std::string docName;                  // file name and extension, no folder
  bool lineFeedsOnly = false;           // the file read ends its lines with LF alone (saved so again)
  FontSpec textFont;                    // the text's font; its colour is the text colour
  platform::CFont textFontObject;
  FontSpec commentFont;                 // its colour is the comment colour
  int analysisChanged[3] = {};          // the circuit changed since each analysis ran
  double entryTime = 0;
  double runTime = 0;
  int layoutChanged = 0;
  int buildResult = 0;
  int spiceDialect = 19601;
  // Windows showing the circuit's include files (name, frame).
  std::vector<std::pair<std::string, CMDIFrame*>> includeWindows;
  EditorTextSource textSource{*this};
  // The sensitivity analysis's inputs (and a SPICE text's settings), kept
  // while the document is open.
  std::shared_ptr<SensitivityState> sensitivityState;
  // What a SPICE text has no statements for (its stepped parameters, Monte
  // Carlo options, DSP, Watch and optimiser settings), kept while the
  // document is open, from one analysis mode to the next.
  CircuitAnalysisState textRunSettings;

  int OnCreate() override;
  // First show: the view takes part in saving all; with its window, the
  // analyses kept with the document get their first curve rows and the
  // limits their defaults; the document becomes unmodified.
  void InitView();
  // The analyses the document keeps (a schematic's limits and curve rows),
  // or null where they come from the circuit's text at each build.
  virtual CircuitAnalysisState* KeptAnalyses() { return nullptr; }
  // What a kind of view adds to the first show (a schematic takes the
  // Component mode).
  virtual void OnFirstShow() {}

  virtual int GetTextLength() { return 0; }
  virtual void ZoomFont(unsigned command);
  // Copies the record (when given), makes the font and gives it to the editor.
  void SetTextFont(const FontSpec* font, bool redraw);
  // A new text font, with the undo step "Font Change" when asked; the editor
  // gets the focus.
  void ApplyTextFont(const FontSpec& font, bool recordUndo);
  void MarkModified();
  const char* GetEditorText() { return textEditor.GetBuffer(); }
  // The line of the ".end" statement (or the last line), an empty line put
  // after it first when it is not empty.
  int GetInsertLine();
  // The document's path with the extension replaced by the analysis letter
  // (T, A or D) and the suffix; with replaceDot the old extension stays in
  // the name after a '_'.
  std::string MakeOutputFileName(const char* suffix, bool replaceDot, int analysis) const;
  void OnChangeColor();
  void OnUpdateNotInAnalysis(platform::CCmdUI& ui);

  // Undo with the editor text.
  void SaveViewForUndo(const char* name) override;
  void UndoViewChange() override;
  // Keeps the whole text and the selection as one step (kind 14).
  void SaveTextForUndo(const char* name);
  void ApplyUndo(UndoRecord& record) override;
  void Undo() override;
  void UndoRedo() override;
  void OnUpdateRedo(platform::CCmdUI& ui) override;

  // Edit commands go to the editor while it is the active part of the view.
  CTxtEditWnd* ActiveEditor() override;
  void Cut(bool redraw) override;
  void Copy() override;
  void Paste() override;
  void Clear() override;
  void SelectAll() override;
  bool HasInputFocus() const override;

  // Find (with the dialog or repeating the last search) and Replace.
  virtual void OnFind(bool dialog);
  void OnReplace();

  // What the editor asks of its owner.
  bool WatchValuesAvailable();
  bool EvaluateWatch(const std::string& expression, std::string& value);
  // A left click in the text in Probe mode; true when the probe took it.
  virtual bool OnProbeClick(unsigned keyFlags) {
    (void)keyFlags;
    return false;
  }
  void ShowSpiceHelp(const std::string& word);
  void ShowLineInfo(int line);
  // File > Bill of Materials.
  virtual void WriteBillOfMaterials();
  // The background of the text: the view's own in a text window.
  virtual int TextBackColor() const { return backColor; }
  // Properties (F10): the window's colours and fonts.
  void ShowProperties() override;
  void OnUpdateProperties(platform::CCmdUI& ui) override;
  // The focus left the circuit's text (Dynamic DC takes the edit).
  virtual void OnTextFocusLeft() {}
  // Analysis mode could not be entered: the run values the document showed
  // go with their switches.
  virtual void ResetRunState() {}
  // In Dynamic DC: the operating point solved again for the circuit as it
  // now stands and shown (nothing outside the mode).
  void UpdateDynamicDC() {
    if (auto fn = GetCircuitTextHooks().updateDynamicDC) fn(this);
  }
};

class CCTFrame : public CIOFrame {
 public:
  // A frame of a kind with its own plain view, or (ownsView false) with the
  // view a derived frame embeds and attaches once it is built.
  explicit CCTFrame(int kind, bool ownsView = true);
  ~CCTFrame() override;
  void SetTitle(const std::string& text) override;
  CCTDraw* CtView() const { return static_cast<CCTDraw*>(view); }
  platform::WINDOWPLACEMENT analysisPlacement, probePlacement;

 protected:
  void AttachView(CCTDraw* view);

 private:
  std::unique_ptr<CCTDraw> ownView_;
};

}  // namespace kv
