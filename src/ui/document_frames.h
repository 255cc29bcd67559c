// File-backed documents and the circuit-or-text document base: the save
// prompts ("Save changes in '%s'?" with Yes to All / No to All when several
// documents close), untitled names, and the factory of circuit windows.
#pragma once

#include <string>

#include "ui/frame_view.h"

namespace kv {

// Shared answer of the save prompts while the program closes.
enum SaveAnswer : int { kAnswerNone = 0, kAnswerYesToAll = 32, kAnswerNoToAll = 33 };

class CIODraw : public CDraw {
 public:
  bool modified = false;
  void OnDocumentChanged() override { modified = true; }
  bool IsUntitled() const { return untitled; }
  // Writes the document; returns 0 or a message id (document kinds override).
  virtual int SaveToFile(const std::string& path) {
    (void)path;
    return 0;
  }
  virtual int RevertToDisk() { return 0; }
  int SaveDocument(const std::string& path);
  int SaveWithPrompt();
  // -1 nothing asked, else the button: 6 Yes, 7 No, 2 Cancel (also a failed
  // save), 32 Yes to All, 33 No to All.
  int AskSaveChanges(bool several);
  // Once per document while the program closes: 1 stops the shutdown.
  int CloseQuery(int& answer, int count);

  bool untitled = true;
};

class CIOFrame : public CMDIFrame {
 public:
  void OnClose() override;
  CIODraw* IoView() const { return static_cast<CIODraw*>(view); }
};

class CCTDraw : public CIODraw {};

class CCTFrame : public CIOFrame {
 public:
  explicit CCTFrame(int kind);
  ~CCTFrame() override { GetDocWindowList().Remove(&ownView_); }
  void SetTitle(const std::string& text) override;
  std::string path;

 private:
  CCTDraw ownView_;
};

// The next untitled name of a kind: "circuit%i.cir" (1), "circuit%i.ckt" (2), "lib%i.lbr" (3).
std::string MakeUntitledName(int kind);
void ResetUntitledCounters();

// Creates a document window of a kind (1 circuit, 2 SPICE text), named, or
// untitled when `name` is null. The schematic editor and the text window
// install their own; until then a plain document window is made.
using NewDocumentWindowFn = CMDIFrame* (*)(const char* name);
void SetNewDocumentWindowHook(int kind, NewDocumentWindowFn fn);
CMDIFrame* NewDocumentWindow(int kind, const char* name);
inline CMDIFrame* NewCircuitWindow(const char* name) { return NewDocumentWindow(kKindCircuit, name); }

// Untitled documents need a name before they can be saved (the file dialog
// installs this); returns 1 with the chosen name.
using AskSaveAsNameFn = int (*)(CIOFrame* frame, std::string* name);
void SetAskSaveAsNameHook(AskSaveAsNameFn fn);

}  // namespace kv
