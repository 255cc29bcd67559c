// File-backed documents: the untitled and modified states, Save, Save As and
// Revert, the save prompts ("Save changes in '%s'?", with Yes to All and No
// to All while several documents close), opening or activating the window of
// a path, and the names of untitled documents.
#pragma once

#include <string>

#include "ui/frame_view.h"

namespace kv {

// Shared answer of the save prompts while the program closes.
enum SaveAnswer : int { kAnswerNone = 0, kAnswerYesToAll = 32, kAnswerNoToAll = 33 };

// Document commands.
constexpr unsigned kCmdFileSave = 57603;
constexpr unsigned kCmdFileSaveAs = 57604;
constexpr unsigned kCmdFileRevert = 12506;

// Flags of OpenDocument.
enum OpenDocumentFlags : unsigned {
  kOpenQuiet = 0x80,          // errors are left to the caller
  kOpenShow = 0x40,           // the window is shown at its initial placement
  kOpenAsGiven = 0x200,       // the name is used as given (no search, no recent entry)
  kOpenShowAlt = 0x400,       // shown too (opened for a run's output)
  kOpenNoRecent = 0x800,      // the name does not join the recent files
  kOpenIncludeTable = 0x2000, // include-file windows count; nothing activated or listed
};

class CIOFrame;

class CIODraw : public CDraw {
 public:
  CIODraw();

  CIOFrame* docFrame = nullptr;
  bool untitled = true;
  int changedSinceBuild = 0;
  int spareWord = 0;
  bool modified = false;

  void OnDocumentChanged() override { SetModified(true); }
  bool IsModified() const { return modified; }
  bool IsUntitled() const { return untitled; }
  // In a circuit or text view a modification also marks the circuit for
  // rebuilding.
  void SetModified(bool on);

  // Writes the document; 0 or a message id (15055 when already reported).
  virtual int SaveToFile(const std::string& path) {
    (void)path;
    return 0;
  }
  // Reloads the document from its file; the view that shows it, or null.
  virtual CIODraw* RevertToDisk() { return nullptr; }

  // Saves under `path` (the title when empty). The window takes the name
  // and the recent files list it only once the file was written.
  int SaveDocument(const std::string& path);
  int SaveWithPrompt();
  // -1 nothing asked, else the button: 6 Yes, 7 No, 2 Cancel (also a failed
  // save), 32 Yes to All, 33 No to All.
  int AskSaveChanges(bool several);
  // Once per document while the program closes: 1 stops the shutdown.
  int CloseQuery(int& answer, int count);
  void OnRevert();
  void OnUpdateSave(platform::CCmdUI& ui);
  void OnUpdateRevert(platform::CCmdUI& ui);
};

class CIOFrame : public CMDIFrame {
 public:
  // 1 with the chosen name in `name`, 2 when cancelled. `name` starts as
  // the frame's title.
  int AskSaveAsName(std::string& name);
  void OnClose() override;
  CIODraw* IoView() const { return static_cast<CIODraw*>(view); }
};

// The frame of an open circuit, SPICE text or model library window whose
// title is `name` (case-insensitive), or null.
CMDIFrame* FindDocumentFrame(const std::string& name);
// Writes every modified circuit, text and library document that has a file
// (the automatic saves; an untitled one waits for its first save).
void SaveModifiedDocuments();

// The window of a document name: `target` receives the completed path.
// Returns the frame of a window already open for it (activated), or null;
// `error` is 0 when the caller may create the window, else the error
// (15055 once reported).
CMDIFrame* OpenDocument(std::string& target, const std::string& name, unsigned flags, int kind, int* error);

// The next untitled name of a kind as a full path in the first folder of the
// kind: "circuit%i.cir" (1), "circuit%i.ckt" (2), "lib%i.lbr" (3).
std::string MakeUntitledName(int kind);
void ResetUntitledCounters();

// Creates a document window of a kind (1 circuit, 2 SPICE text, 3 model
// library), named, or untitled when `name` is null. The schematic editor
// installs its own; until then a circuit is a plain circuit-or-text window.
// The model library window comes with its own installation (none without).
using NewDocumentWindowFn = CMDIFrame* (*)(const char* name);
void SetNewDocumentWindowHook(int kind, NewDocumentWindowFn fn);
CMDIFrame* NewDocumentWindow(int kind, const char* name);
inline CMDIFrame* NewCircuitWindow(const char* name) { return NewDocumentWindow(kKindCircuit, name); }

// Opens (or activates) the model library window of a binary library file
// and shows the model of a type row and name in it (row -1: the file
// alone). Installed with the window; false when nothing opened.
using ShowLibraryModelFn = bool (*)(const std::string& path, int row, const std::string& name);
void SetShowLibraryModelHook(ShowLibraryModelFn fn);
bool ShowLibraryModel(const std::string& path, int row, const std::string& name);

}  // namespace kv
