#include "app/open_documents.h"

#include <cstdio>

#include "app/main_app.h"
#include "app/main_frame.h"
#include "circuit/circuit_file.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "libraries/model_library_window.h"
#include "platform/paths.h"
#include "ui/document_frames.h"
#include "ui/file_kinds.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

CMDIFrame* OpenFileByKind(const std::string& path, int kind) {
  AppState& app = GetAppState();
  // A name with its extension is classified without looking for the file.
  if (kind > kDocNone && CheckFileExists(path.c_str()) != 0) kind = kDocNotFound;
  // SPICE decks are often saved with the circuit extension: a circuit file
  // that holds no schematic opens as the text it is.
  if (kind == kDocCircuit && !HoldsSchematic(ResolvePathCase(path))) kind = kDocSpiceText;
  if ((kind == kDocCircuit || kind == kDocSpiceText) && app.initialUntitled) {
    // The untitled circuit of the start gives way while nothing was put in it.
    CMDIFrame* untitled = app.initialUntitled;
    auto* view = dynamic_cast<CIODraw*>(untitled->view);
    if (view && !view->modified) {
      app.initialUntitled = nullptr;
      untitled->SendMessage(WM_CLOSE);
    }
  }
  if (kind == kDocNotFound) {
    // The file name reaches the message as the pending error text.
    SetErrorText(path.c_str());
    ReportMessage("PE", GetMainFrame(), 15022);
    return nullptr;
  }
  if (kind == kDocModelLibrary) return OpenModelLibraryWindow(ResolvePathCase(path));
  if (kind != kDocCircuit && kind != kDocSpiceText) return nullptr;
  // The window names the file as it is spelled on disk.
  std::string real = ResolvePathCase(path);
  ++GetUiState().busyCounter;
  CMDIFrame* frame = nullptr;
  if (kind == kDocSpiceText) {
    frame = OpenTextDocument(real, kOpenShow, nullptr);
  } else if ((frame = FindDocumentFrame(real)) != nullptr) {
    frame->Activate();
  } else if ((frame = NewDocumentWindow(kind, real.c_str())) != nullptr) {
    frame->ShowInitialPlacement();
  }
  --GetUiState().busyCounter;
  return frame;
}

void OpenDroppedFiles(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    char name[kFileNameSize];
    std::snprintf(name, sizeof name, "%s", p.c_str());
    int kind = FindFileByKind(name, 1, -2);
    if (kind <= kDocNone) continue;
    if ((kind == kDocCircuit || kind == kDocModelLibrary) && GetUiState().analysis.currentAnalysis != -1) continue;
    OpenFileByKind(name, kind);
  }
}

}  // namespace kv
