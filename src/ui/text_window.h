// The SPICE text window (window kind 2, class "ckt"): a frame whose whole
// client area is the text editor of its circuit-or-text view. It shows SPICE
// circuits written as text, the numeric output files, run reports and the
// global include file, opens, saves and reverts them, and zooms its font
// with the wheel.
#pragma once

#include <string>

#include "ui/circuit_text_view.h"

namespace kv {

class CTextStream;

// Option bits of a text view.
constexpr unsigned kTextNumericOutput = 0x04;  // its font goes back to the plot view when it closes
constexpr unsigned kTextRunOutput = 0x30;      // closed by the run and mode clean-ups
constexpr unsigned kTextIncludeFile = 0x200;   // the global include file "KRVN.INC"

constexpr unsigned kCmdTextToBinaryLibrary = 18502;  // File > Translate > SPICE Text File to Binary Library
constexpr unsigned kStatusTextArea = 17886;    // "Text area"
constexpr unsigned kStatusProbeText = 17910;   // "Click on a node or a part."

class CTxtDraw : public CCTDraw {
 public:
  CTxtDraw();

  int SaveToFile(const std::string& path) override;
  CIODraw* RevertToDisk() override;
  void OnDocumentChanged() override;
  void UndoViewChange() override;
  int GetTextLength() override { return textEditor.GetTextLength(); }
  bool OnProbeClick(unsigned keyFlags) override;

  int OnCreate() override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  void OnSetFocus(platform::CWnd* old) override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  bool OnMouseWheel(platform::UINT flags, int delta, platform::CPoint p) override;
  bool OnEraseBkgnd(platform::CDC*) override { return false; }

  // True when the line lies outside every .SUBCKT ... .ENDS block.
  bool IsOutsideSubcircuit(int line);
  void OnChangeFont();
};

class CTxtFrame : public CCTFrame {
 public:
  CTxtFrame();
  ~CTxtFrame() override;
  CTxtDraw* TextView() { return &txtView_; }

  int OnCreate() override;
  void OnClose() override;
  void ShowInitialPlacement() override;

 private:
  CTxtDraw txtView_;
};

// A new text window titled `name` (hidden until shown), or null.
CTxtFrame* CreateTextFrame(const std::string& name);

// Opens (or activates) the text window of a file. Flags as OpenDocument's;
// with kOpenShow or kOpenShowAlt the window is shown. Null with `error`
// set (15055 once reported) when the file cannot be read.
CTxtFrame* OpenTextDocument(const std::string& name, unsigned flags, int* error);

// Reads the view's file (its title) into its editor: 0, or 15055 after the
// error was reported.
int LoadTextWindowFile(CCTDraw* view);
// Writes the editor's text to `path`: 0, 15002, or 15055 after "Error in
// writing file %s." was reported.
int SaveTextWindowFile(CCTDraw* view, const std::string& path);

// Writes `text` as the whole file `path` (a report the user asked for): true,
// or false after the error was reported with the file's name.
bool WriteReportFile(const std::string& path, const std::string& text);

// Closes an output stream and shows what it wrote in a text window (none in
// batch mode or when nothing was written); the view, or null.
CTxtDraw* CloseStreamAndShow(CTextStream& stream, bool maximize);

// Selects the whole SPICE statement holding `line` (its '+' continuations
// and the comment lines between them).
void SelectSpiceStatement(CCTDraw* view, int line);

}  // namespace kv
