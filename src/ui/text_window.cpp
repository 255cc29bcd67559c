/*
 * Loads SPICE text into editor windows, saves it through a temporary file, and gives the text
 * window its own commands for fonts, printing and probing. Opening, reverting and showing a
 * finished stream all go through ReadTextWindowFile, which takes the path from the view's title,
 * so the title must be set before reading. It reports nothing itself and leaves that to its
 * callers. Reading notes the kind of line ends in lineFeedsOnly, and saving restores them from it.
 * The frame holds its view as a member, so the view must not be used once its frame is gone.
 */
#include "ui/text_window.h"

#include "ui/display_attributes.h"
#include "core/run_state.h"

#include <cerrno>
#include <cstring>

#include "core/char_classes.h"
#include "core/file_paths.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/safe_save.h"
#include "core/text_stream.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/window_class.h"
#include "ui/display_attributes.h"
#include "ui/file_kinds.h"
#include "ui/font_sheet.h"
#include "ui/print_preview.h"
#include "ui/printing.h"
#include "ui/text_print.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {
constexpr int kMsgWriteError = 15008;    // "%EError in writing file %s."
constexpr int kMsgNotRecognised = 5355;  // "%EThis File is not a recognizable format."
constexpr int kMsgNoMemory = 15002;

void RegisterTextFrameClass() {
  if (!FindWindowClass("ckt")) RegisterWindowClass({"ckt", CS_DBLCLKS, ClassCursor::Arrow, 6, 704});
}

// Reads the view's file into its editor without reporting: 0 or the error.
int ReadTextWindowFile(CCTDraw* view) {
  std::string path = view->GetTitle();
  // Cleared so that an older error isn't reported when the open fails without setting errno;
  // ENOENT then stands in.
  errno = 0;
  std::FILE* f = OpenFile(path, "rb", Sharing::kAny);
  if (!f) {
    SetErrorFileName(path.c_str());
    return ErrnoToCode(errno ? errno : ENOENT);
  }
  int64_t length = GetOpenFileLength(f);
  // The upper limit keeps int(length) below valid; a longer file is reported as out of memory.
  if (length < 0 || length > 0x7ffffff0) {
    std::fclose(f);
    SetErrorFileName(path.c_str());
    return length < 0 ? ErrnoToCode(EIO) : kMsgNoMemory;
  }
  // A file with NUL bytes is no text: shown up to the first of them and
  // saved again, the rest of it would be lost.
  std::vector<char> probe(static_cast<size_t>(length));
  // An empty file reads nothing and passes the checks. A short read counts as an I/O error, a NUL
  // byte as an unknown format.
  size_t got = length > 0 ? std::fread(probe.data(), 1, probe.size(), f) : 0;
  if (got != probe.size() || (got && std::memchr(probe.data(), '\0', got))) {
    std::fclose(f);
    SetErrorFileName(path.c_str());
    return got != probe.size() ? ErrnoToCode(EIO) : kMsgNotRecognised;
  }
  // The editor keeps CR LF; a file whose lines end with LF alone is saved
  // with LF again.
  const std::string_view bytes(probe.data(), got);
  // One CR LF anywhere is enough to make this false, and so is a file without any line end.
  view->lineFeedsOnly = bytes.find('\n') != std::string_view::npos && bytes.find("\r\n") == std::string_view::npos;
  // The probe was only for checking; SetTextN reads the file again from its start.
  std::rewind(f);
  bool ok = view->textEditor.SetTextN(int(length), f);
  std::fclose(f);
  if (!ok) return kMsgNoMemory;
  view->SetModified(false);
  return 0;
}
}  // namespace

// ---------------------------------------------------------------- file helpers

int LoadTextWindowFile(CCTDraw* view) {
  int code = ReadTextWindowFile(view);
  if (code == 0) return 0;
  if (CMDIFrameWnd* main = GetMainMDIFrame()) main->Invalidate(true);
  ReportMessage("PE", GetMainMDIFrame(), code);
  // Once the message has been shown, 15055 is returned in place of the real code, as in
  // SaveTextWindowFile.
  return 15055;
}

int SaveTextWindowFile(CCTDraw* view, const std::string& path) {
  std::string text = view->textEditor.GetTextCopy();
  // Removes every CR, not just those before an LF.
  if (view->lineFeedsOnly) std::erase(text, '\r');
  // The file that exists under any case of the name is the one replaced.
  std::string target = ResolvePathCase(path);
  bool failed = false;
  // A file the user may not write stays as it is.
  if (FileExists(target) == 0) {
    // "rb+" tests for write access without emptying the file, as "wb" would.
    std::FILE* check = OpenFile(target, "rb+");
    if (!check) failed = true;
    else std::fclose(check);
  }
  std::string temporary;
  // The target isn't touched until the temporary file has been written and closed without error.
  if (!failed) failed = CreateSaveTemporary(target, temporary) != 0;
  if (!failed) {
    std::FILE* f = OpenFile(temporary, "wb");
    if (!f) {
      failed = true;
      RemoveFile(temporary);
    } else {
      failed = std::fwrite(text.data(), 1, text.size(), f) != text.size();
      // fclose stands first in the condition so that it runs even after a failed write. Its result
      // counts, because buffered data may reach the disk only now.
      failed = std::fclose(f) != 0 || failed;
      if (failed) RemoveFile(temporary);
      else failed = ReplaceWithSavedFile(temporary, target, false) != 0;
    }
  }
  if (!failed) return 0;
  // The message names the path as the caller gave it, not the resolved or temporary name.
  SetErrorFileName(path.c_str());
  ReportMessage("PE", view, kMsgWriteError);
  return 15055;
}

// ---------------------------------------------------------------- CTxtDraw

CTxtDraw::CTxtDraw() {
  // The commands are bound here with handlers that capture `this`.
  windowKind = kKindSpiceText;
  // A new text window takes the text-window entries of the display attributes.
  const FontSpec* attributes = DisplayAttributeTable();
  textFont = attributes[kAttrTextText];
  commentFont = attributes[kAttrTextComment];
  backColor = attributes[kAttrTextBackground].colour;
  MapCommand(kCmdTextFont, [this](UINT) { OnChangeFont(); });
  MapUpdate(kCmdTextFont, [](CCmdUI& ui) { ui.Enable(true); });
  MapCommand(kCmdTextColor, [this](UINT) { OnChangeColor(); });
  MapUpdate(kCmdTextColor, [](CCmdUI& ui) { ui.Enable(true); });
  MapUpdateRange(kCmdZoomIn, kCmdZoomOut, [](CCmdUI& ui) { ui.Enable(true); });
  MapCommand(kCmdTextToBinaryLibrary, [this](UINT) {
    // The hook is optional, so it is tested before the call as well as in the update handler,
    // which disables the command without it or during an analysis.
    if (auto translate = GetCircuitTextHooks().translateToBinaryLibrary) translate(this);
  });
  MapUpdate(kCmdTextToBinaryLibrary, [](CCmdUI& ui) {
    ui.Enable(GetCircuitTextHooks().translateToBinaryLibrary && !IsAnalysisActive());
  });
  // The text prints as pages of lines; in an analysis the preview is the
  // sheet of the analysis windows.
  MapPrintCommands(
      *this, [this] { PrintTextDocument(*this); },
      [this] {
        auto sheet = GetPrinterHooks().windowPrintPreview;
        if (GetUiState().analysis.currentAnalysis != -1 && sheet) sheet();
        else OnTextPrintPreview(*this);
      });
}

int CTxtDraw::OnCreate() {
  if (CCTDraw::OnCreate() != 0) return -1;
  options |= 0x40;
  // Holds until a file has been read; OpenTextDocument, RevertToDisk and CloseStreamAndShow clear
  // it.
  untitled = true;
  textEditor.SetFocus();
  return 0;
}

void CTxtDraw::OnSize(UINT type, int cx, int cy) {
  // A minimized size would shrink the editor to nothing useful, and the editor may have no window
  // to move.
  if (type == SIZE_MINIMIZED || !textEditor.IsWindow()) return;
  textEditor.MoveWindow(CRect{0, 0, cx + 1, cy + 1}, true);
}

void CTxtDraw::OnSetFocus(CWnd*) {
  if (textEditor.IsWindow()) textEditor.SetFocus();
}

bool CTxtDraw::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (GetUiState().promptsOn && window == &textEditor)
    if (auto fn = GetFrameViewHooks().setStatusMessageId)
      fn(int(GetUiState().analysis.probeMode ? kStatusProbeText : kStatusTextArea));
  return CCTDraw::OnSetCursor(window, hitTest, message);
}

bool CTxtDraw::OnMouseWheel(UINT flags, int delta, CPoint) {
  // With Ctrl, the sign of delta picks the zoom command. Without it the editor gets one
  // WM_VSCROLL, where 0 is a line up and 1 a line down, however large delta is.
  if (flags & MK_CONTROL) ZoomFont(delta >= 0 ? kCmdZoomOut : kCmdZoomIn);
  else if (textEditor.IsWindow()) textEditor.SendMessage(WM_VSCROLL, delta > 0 ? 0 : 1);
  return true;
}

int CTxtDraw::SaveToFile(const std::string& path) {
  int code = SaveTextWindowFile(this, path);
  // A failed save leaves the document marked as modified.
  if (code == 0) SetModified(false);
  return code;
}

CIODraw* CTxtDraw::RevertToDisk() {
  BeginWaitCursor();
  int code = ReadTextWindowFile(this);
  EndWaitCursor();
  if (code != 0) {
    // Errors found before SetTextN leave the editor's old text in place; null tells the caller
    // that nothing was reverted.
    ReportMessage("E", code);
    return nullptr;
  }
  untitled = false;
  SetModified(false);
  AddToRecentFiles(GetTitle().c_str());
  for (int& c : analysisChanged) c = 0;
  if (frame) frame->ShowInitialPlacement();
  // The undo steps belong to the text that was just replaced.
  ClearUndo();
  SetEditMode(kModeSelect);
  return this;
}

void CTxtDraw::OnDocumentChanged() {
  MarkModified();
  // During an analysis an edit marks the document as modified but leaves these flags alone.
  if (GetUiState().analysis.currentAnalysis == -1)
    for (int& c : analysisChanged) c = 1;
}

void CTxtDraw::UndoViewChange() {
  if (GetUiState().analysis.currentAnalysis != -1) return;
  CCTDraw::UndoViewChange();
  if (textEditor.IsWindow()) textEditor.SetFocus();
}

// A click in Probe mode plots what the word under the caret names: the
// statement's part when the word is its name, else a node.
bool CTxtDraw::OnProbeClick(unsigned keyFlags) {
  const CircuitTextHooks& hooks = GetCircuitTextHooks();
  // False means the click was not taken. Some later paths return true although nothing is plotted,
  // such as a click on a lone separator.
  if (!hooks.probeAcceptsClick || !hooks.addProbeCurve || !hooks.probeAcceptsClick(this)) return false;
  if (hooks.probeNoisePlot && hooks.probeNoisePlot()) {
    // A noise plot needs no name, so it is added wherever the click falls.
    hooks.addProbeCurve(this, "", "", false, keyFlags);
    return true;
  }
  const int caret = textEditor.Caret();
  const int line = textEditor.LineFromChar(caret);
  if (!IsOutsideSubcircuit(line)) return false;
  constexpr int kLongestLine = 1048;
  std::string text = textEditor.GetLineText(line);
  if (text.size() > size_t(kLongestLine)) text.resize(size_t(kLongestLine));
  const int column = caret - textEditor.LineIndex(line);
  // Columns past the cut made above are refused, so the word search stays within the kept text.
  if (column < 0 || column >= kLongestLine) return false;
  // A position past the end counts as a separator, which stops the search for the word's end.
  auto separator = [&](int i) { return i >= int(text.size()) || !CTxtEditWnd::IsWordChar(text[size_t(i)]); };
  // On a separator just after a word, that word; on any other separator, none.
  int start = column, end = column;
  // In "R1 2 0 1k" a caret at column 2 stands just after "R1": start becomes 1, then 0, end stays
  // 2, and the word is "R1".
  if (separator(column)) {
    if (column == 0 || separator(column - 1)) return true;
    start = column - 1;
  }
  while (start > 0 && !separator(start - 1)) --start;
  while (!separator(end)) ++end;
  const std::string word = text.substr(size_t(start), size_t(end - start));
  // The part's name is the first word of the statement, continuation lines
  // (beginning with "+") taking it from the line they continue.
  int first = line;
  while (first > 0 && textEditor.GetLineText(first).rfind('+', 0) == 0) --first;
  const std::string statement = first == line ? text : textEditor.GetLineText(first);
  size_t from = 0;
  while (from < statement.size() && IsCharClass(statement[from], kClassWhite)) ++from;
  size_t to = from;
  while (to < statement.size() && CTxtEditWnd::IsWordChar(statement[to])) ++to;
  // The flag is true only if the clicked word is itself the statement's name. In "R1 2 0 1k" a
  // click on "2" passes "R1", "2" and false. On a continuation line it is false for every word.
  hooks.addProbeCurve(this, statement.substr(from, to - from), word, first == line && size_t(start) == from, keyFlags);
  return true;
}

void CTxtDraw::OnChangeFont() {
  FontSpec edited = textFont;
  if (RunFontSheet(this, edited, textFont.colour)) ApplyTextFont(edited, true);
}

bool CTxtDraw::IsOutsideSubcircuit(int line) {
  int count = textEditor.GetLineCount();
  if (line >= count) return false;
  int depth = 0;
  for (int l = 0; l < count; ++l) {
    std::string text = textEditor.GetLineText(l);
    size_t b = text.find_first_not_of(" \t");
    std::string statement = b == std::string::npos ? std::string() : text.substr(b);
    for (char& c : statement) c = UpperChar(c);
    // Continuation and comment lines belong to the statement before them.
    bool opens = statement.rfind(".SUBCKT ", 0) == 0;
    bool closes = statement.rfind(".ENDS ", 0) == 0 || statement == ".ENDS";
    if (opens) ++depth;
    // A stray .ENDS can't push the depth below 0, which would spoil the count for later blocks.
    if (closes && depth > 0) --depth;
    // The statement that reaches the line decides, continuations included.
    int next = l + 1;
    while (next < count && !textEditor.GetLineText(next).empty() && textEditor.GetLineText(next)[0] == '+') ++next;
    if (line < next && line >= l) return depth == 0;
    // The loop's ++l then lands on the next statement.
    l = next - 1;
  }
  return false;
}

// ---------------------------------------------------------------- CTxtFrame

CTxtFrame::CTxtFrame() : CCTFrame(kKindSpiceText, false) { AttachView(&txtView_); }

CTxtFrame::~CTxtFrame() = default;

int CTxtFrame::OnCreate() {
  if (CMDIFrame::OnCreate() != 0) return -1;
  txtView_.docFrame = this;
  txtView_.SetEditMode(kModeSelect);
  txtView_.InitView();
  return 0;
}

void CTxtFrame::OnClose() {
  if ((txtView_.options & kTextNumericOutput))
    if (auto fn = GetCircuitTextHooks().keepNumericOutputFont) fn(txtView_.textFont);
  CIOFrame::OnClose();
}

void CTxtFrame::ShowInitialPlacement() {
  CMDIFrame::ShowInitialPlacement();
  CRect client = GetClientRect();
  // Sent by hand so that a size message with the current client area follows the placement in any
  // case.
  SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(client.Width(), client.Height()));
}

CTxtFrame* CreateTextFrame(const std::string& name) {
  RegisterTextFrameClass();
  auto* frame = new CTxtFrame;
  if (!frame->CreateFrame("ckt", name.c_str())) {
    // Until CreateFrame succeeds the object is deleted here; after that, callers get rid of it
    // with WM_CLOSE.
    delete frame;
    return nullptr;
  }
  frame->SetTitle(name);
  return frame;
}

CTxtFrame* OpenTextDocument(const std::string& name, unsigned flags, int* error) {
  int code = 0;
  std::string path;
  CMDIFrame* open = OpenDocument(path, name, flags, kDocSpiceText, &code);
  if (error) *error = code;
  // A document already open in a frame of another type gives null here, with the error code as
  // OpenDocument set it.
  if (open) return dynamic_cast<CTxtFrame*>(open);
  if (code != 0) return nullptr;
  CTxtFrame* frame = CreateTextFrame(path);
  if (!frame) {
    ReportMessage("PE", GetMainMDIFrame(), kMsgNoMemory);
    if (error) *error = 15055;
    return nullptr;
  }
  CTxtDraw* view = frame->TextView();
  char include[kMaxPathText];
  JoinProgramPath(include, sizeof include, "KRVN.INC");
  // Both paths are resolved and compared without case, so another spelling of the include file's
  // name is still recognised.
  if (EqualsNoCase(ResolvePathCase(path), ResolvePathCase(include))) view->options |= kTextIncludeFile;
  BeginWaitCursor();
  code = ReadTextWindowFile(view);
  EndWaitCursor();
  if (code != 0) {
    // Cleared so that WM_CLOSE meets an unmodified document.
    view->SetModified(false);
    frame->SendMessage(WM_CLOSE);
    if (CMDIFrameWnd* main = GetMainMDIFrame()) main->Invalidate(true);
    // A quiet caller gets the real code and has to report it; others get 15055 after the message.
    if (!(flags & kOpenQuiet)) {
      ReportMessage("PE", GetMainMDIFrame(), code);
      code = 15055;
    }
    if (error) *error = code;
    return nullptr;
  }
  view->untitled = false;
  if (!(flags & (kOpenAsGiven | kOpenNoRecent))) AddToRecentFiles(path.c_str());
  for (int& c : view->analysisChanged) c = 0;
  if (flags & (kOpenShow | kOpenShowAlt)) frame->ShowInitialPlacement();
  view->SetEditMode(kModeSelect);
  return frame;
}

bool WriteReportFile(const std::string& path, const std::string& text) {
  int error = 0;
  if (std::FILE* out = platform::OpenFile(path, "wb")) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) error = errno ? errno : EIO;
    // The stream is closed even after a failed write, but the write's error is the one kept.
    if (std::fclose(out) != 0 && !error) error = errno ? errno : EIO;
  } else {
    error = errno ? errno : EACCES;
  }
  if (!error) return true;
  SetErrorFileName(path.c_str());
  ReportMessage("EM", kErrnoBase + error, "File", path.c_str());
  return false;
}

CTxtDraw* CloseStreamAndShow(CTextStream& stream, bool maximize) {
  if (!stream.file) {
    stream.Close();
    return nullptr;
  }
  // Position and name are taken before Close ends the stream. If ftell fails it gives -1, and the
  // file isn't shown.
  long written = std::ftell(stream.file);
  std::string name = stream.fileName ? stream.fileName : "";
  int code = stream.Close();
  CTxtDraw* shown = nullptr;
  if (written > 0 && !GetRunControl().batchMode && !name.empty()) {
    CMDIFrame* open = FindDocumentFrame(name);
    // A frame that isn't a text frame becomes null here, so a new text frame is created for the
    // file.
    auto* frame = dynamic_cast<CTxtFrame*>(open);
    bool created = false;
    if (!frame) {
      frame = CreateTextFrame(name);
      created = true;
    }
    if (frame) {
      if (LoadTextWindowFile(frame->TextView()) != 0) {
        // Only a frame made here is closed after a failed load; one that was already open stays.
        if (created) frame->SendMessage(WM_CLOSE);
      } else {
        frame->TextView()->untitled = false;
        frame->Activate();
        frame->ShowWindow(maximize ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        frame->TextView()->textEditor.SetFocus();
        shown = frame->TextView();
      }
    }
  }
  // An error from closing is reported last and doesn't stop the file from being shown or returned.
  if (code != 0) ReportMessage("PE", GetMainMDIFrame(), code);
  return shown;
}

void SelectSpiceStatement(CCTDraw* view, int line) {
  CTxtEditWnd& e = view->textEditor;
  auto text = [&e](int l) {
    // Longer lines are cut, which does no harm, as only their first characters are looked at.
    char buffer[439];
    e.GetLine(l, buffer, sizeof buffer);
    return std::string(buffer);
  };
  auto trimmed = [](std::string s) {
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
  };
  int first = line;
  for (int l = line; l >= 1; --l) {
    std::string s = text(l);
    if (!s.empty() && s[0] == '+') {
      std::string rest = trimmed(" " + s.substr(1));
      if (!rest.empty() && (rest[0] == '*' || rest[0] == ';')) continue;  // a comment
      first = l - 1;
    } else if (!s.empty() && (s[0] == '*' || s[0] == ';')) {
      continue;
    } else {
      break;
    }
  }
  int last = line;
  int count = e.GetLineCount();
  for (int l = line + 1; l < count; ++l) {
    std::string s = trimmed(text(l));
    // Only a "+" line moves the end, so comments between continuations are selected but those
    // after the last one are not.
    if (!s.empty() && s[0] == '+') last = l;
    else if (s.empty() || (s[0] != '*' && s[0] != ';')) break;
  }
  int start = e.LineIndex(first);
  int endLine = e.LineIndex(last);
  // LineLength takes a character position within the line, as EM_LINELENGTH does, and not a line
  // number.
  int end = endLine + e.LineLength(endLine);
  e.EnsureLineVisible(start);
  e.SetSel(start, end);
}

}  // namespace kv
