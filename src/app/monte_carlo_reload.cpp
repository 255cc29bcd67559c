#include "app/monte_carlo_reload.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/open_documents.h"
#include "circuit/analysis_records.h"
#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "core/char_classes.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "core/text_stream.h"
#include "netlist/model_table.h"
#include "netlist/netlist_text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "schematic/schematic_view.h"
#include "ui/document_frames.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"
#include "ui/frame_view.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kReportFilter = 10131;
constexpr int kMsgNoFailures = 13952;
constexpr size_t kBaseNameLength = 8;



bool Contains(const std::string& text, const char* what) { return AsciiUpperString(text).find(what) != std::string::npos; }

std::string WithExtension(const std::string& path, const char* extension) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
  return base + "." + extension;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "name" + a number, the name cut so that both take at most 8 characters,
// the first such file that neither exists nor is open.
std::string NextCopyName(const std::string& circuitPath, int& counter) {
  const size_t slash = circuitPath.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : circuitPath.substr(0, slash + 1);
  std::string base = FileNameOf(WithExtension(circuitPath, "")).substr(0);
  if (!base.empty() && base.back() == '.') base.pop_back();
  for (;; ++counter) {
    const std::string digits = std::to_string(counter);
    const std::string name = folder + base.substr(0, kBaseNameLength > digits.size() ? kBaseNameLength - digits.size() : 0) +
                             digits + ".CIR";
    if (FileExists(name) != 0 && !FindDocumentFrame(name)) {
      ++counter;
      return name;
    }
  }
}

// The text area of a schematic window: lines appended at its end.
void AppendTextArea(CCirDraw& view, const std::string& text) {
  CTxtEditWnd& editor = view.textEditor;
  const bool readOnly = editor.IsReadOnly();
  editor.SetReadOnly(false);
  const int end = editor.GetTextLength();
  editor.SetSel(end, end);
  const char* now = editor.GetBuffer();
  const bool needsBreak = end > 0 && now && now[end - 1] != '\n';
  editor.ReplaceSel((needsBreak ? "\r\n" : "") + text + "\r\n");
  editor.SetReadOnly(readOnly);
  view.StoreTextArea();
}

// True when a statement names a model: ".MODEL name".
bool StatementOf(const std::string& text, const std::string& name) {
  const std::string u = AsciiUpperString(TrimmedCopy(text));
  if (u.rfind(".MODEL", 0) != 0) return false;
  size_t p = 6;
  while (p < u.size() && u[p] == ' ') ++p;
  size_t end = p;
  while (end < u.size() && u[end] != ' ' && u[end] != '(') ++end;
  return u.substr(p, end - p) == AsciiUpperString(name);
}

// The circuit's own statement of a model commented out: a text of the
// schematic gets "*" before it, a line of the text area ";" in place of its
// first character.
void CommentOutModel(CCirDraw& view, const std::string& name) {
  for (auto& g : view.doc.gridTexts)
    if (!g->IsFlag() && StatementOf(g->text, name)) g->text = "*" + g->text;
  CTxtEditWnd& editor = view.textEditor;
  for (int line = 0; line < editor.GetLineCount(); ++line)
    if (StatementOf(editor.GetLineText(line), name)) {
      const std::string text = editor.GetLineText(line);
      const size_t first = text.find_first_not_of(" \t");
      const int at = editor.LineIndex(line) + int(first);
      const bool readOnly = editor.IsReadOnly();
      editor.SetReadOnly(false);
      editor.SetSel(at, at + 1);
      editor.ReplaceSel(";");
      editor.SetReadOnly(readOnly);
    }
  view.StoreTextArea();
}

// Whether the circuit's texts already have a model of this name.
bool ModelNameUsed(CCirDraw& view, const std::string& name) {
  for (auto& g : view.doc.gridTexts)
    if (StatementOf(g->text, name)) return true;
  CTxtEditWnd& editor = view.textEditor;
  for (int line = 0; line < editor.GetLineCount(); ++line)
    if (StatementOf(editor.GetLineText(line), name)) return true;
  return false;
}

// Points a part of the circuit at the new model: its model attribute, when
// it names the old one; with a model text, the new statement goes at the
// end of the text area.
void ApplyModelToPart(CCirDraw& view, const std::string& oldName, const std::string& newName, const std::string* model,
                      const std::string& partName) {
  for (auto& item : view.doc.items) {
    if (item->kind != kItemPart) continue;
    const Attribute* part = item->FindAttrByName("PART");
    if (!part || AsciiUpperString(TrimmedCopy(part->text)) != AsciiUpperString(partName)) continue;
    for (const char* attribute : {"MODEL", "TIMING MODEL", "I/O MODEL"}) {
      const Attribute* a = item->FindAttrByName(attribute);
      if (!a || AsciiUpperString(TrimmedCopy(a->text)) != AsciiUpperString(oldName)) continue;
      item->SetAttr(attribute, newName);
      item->attrLayoutStale = true;
      break;
    }
  }
  if (model) AppendTextArea(view, ".MODEL " + newName + " " + *model);
}

}  // namespace

int LoadMonteCarloReport(const std::string& reportPath) {
  std::string circuitPath = WithExtension(reportPath, "CIR");
  CMDIFrame* open = FindDocumentFrame(circuitPath);
  if (!open && FileExists(circuitPath) != 0) {
    // An open circuit of that file name serves; else the name is looked
    // for in the circuit folders.
    for (CDraw* v = GetDocWindowList().head; v && !open; v = v->nextDocument)
      if (v->frame && AsciiUpperString(FileNameOf(v->GetTitle())) == AsciiUpperString(FileNameOf(circuitPath))) {
        open = v->frame;
        circuitPath = v->GetTitle();
      }
    if (!open) {
      char path[kMaxPathText];
      CopyStringN(path, FileNameOf(circuitPath).c_str(), sizeof path);
      ResolveFileName(path, kDirData);
      circuitPath = path;
    }
  }
  // An open circuit is copied as it stands, into a private file.
  std::string source = circuitPath, temporary;
  if (open)
    if (auto* schematic = dynamic_cast<CCirDraw*>(open->view)) {
      schematic->StoreTextArea();
      // A name made exclusively: two programs reloading at once (or a run
      // beside a test) never share the file.
      std::string name = (std::filesystem::temp_directory_path() / "kirvane_mc_XXXXXX.CIR").string();
      if (const int fd = ::mkstemps(name.data(), 4); fd >= 0) {
        ::close(fd);
        temporary = name;
        if (WriteCircuitFile(schematic->doc, temporary) == 0) source = temporary;
      }
    }

  CTextStream in;
  int made = 0, counter = 1;
  CCirDraw* current = nullptr;
  if (in.OpenRead(reportPath.c_str()) == 0) {
    std::string temperature, parts;
    for (char* field = nullptr; in.ReadSpiceLine(field, kSpiceRaw) == 0;) {
      const std::string line = field ? field : "";
      if (Contains(line, "TEMPERATURE")) {
        temperature = line;
        continue;
      }
      if (Contains(line, "OCCURRED FOR THE FOLLOWING PARAMETERS")) {
        const std::string name = NextCopyName(circuitPath, counter);
        CMDIFrame* frame = OpenFileByKind(source, kDocCircuit);
        current = frame ? dynamic_cast<CCirDraw*>(frame->view) : nullptr;
        if (!current) break;
        current->SetFrameTitle(name);
        current->doc.path = name;
        current->docName = FileNameOf(name);
        current->untitled = false;
        for (MonteCarloOptions& m : current->doc.analysis.monteCarlo) m.word &= ~kMonteCarloOn;
        AppendTextArea(*current, "\r\n;****");
        AppendTextArea(*current, temperature);
        AppendTextArea(*current, TrimmedCopy(line));
        current->SetModified(true);
        ++made;
        continue;
      }
      if (AsciiUpperString(TrimmedCopy(line)).rfind("MODEL FOR:", 0) == 0) {
        parts = TrimmedCopy(line).substr(10);
        continue;
      }
      if (!current || AsciiUpperString(TrimmedCopy(line)).rfind(".MODEL", 0) != 0) continue;
      ModelHeader header;
      if (SplitModelHeader(AsciiUpperString(TrimmedCopy(line)), header, false) != 0) continue;
      // The statement as written, after its name: AKO base, type, values.
      std::string rest = TrimmedCopy(line);
      {
        size_t p = 6;
        while (p < rest.size() && rest[p] == ' ') ++p;
        while (p < rest.size() && rest[p] != ' ') ++p;
        rest = TrimmedCopy(rest.substr(p));
      }
      CommentOutModel(*current, header.name);
      std::string newName;
      for (int k = 1;; ++k) {
        newName = header.name + "_" + std::to_string(k);
        if (!ModelNameUsed(*current, newName)) break;
      }
      for (char& c : parts)
        if (c == '+' || c == '\n' || c == '\r') c = ' ';
      bool first = true;
      for (size_t p = 0; p < parts.size();) {
        while (p < parts.size() && parts[p] == ' ') ++p;
        size_t end = p;
        while (end < parts.size() && parts[end] != ' ') ++end;
        if (end > p) {
          ApplyModelToPart(*current, header.name, newName, first ? &rest : nullptr, parts.substr(p, end - p));
          first = false;
        }
        p = end;
      }
      current->Refresh(kRedrawWhole);
    }
    in.Close();
  }
  if (!temporary.empty()) {
    // The copy and the backup its save made of the empty file reserved.
    RemoveFile(temporary);
    RemoveFile(temporary + "_bak");
    if (open) open->Activate();
  }
  if (!made) ReportMessage("E", kMsgNoFailures);
  return made;
}

int OnLoadMonteCarloFile(CWnd* owner) {
  std::string report;
  if (!FileOpenDialog(owner, nullptr, report, kReportFilter, "Open MC") || report.empty()) return 0;
  return LoadMonteCarloReport(report);
}

}  // namespace kv
