// The build of a design into circuit windows: the window chosen (a new
// circuit, the current one, the designer's view circuit, or a macro circuit
// with its test circuit), the realisation into it, the requirements
// outline on its analysis plot, and for a macro the "Filter.cmp" definition,
// one instance in the test circuit and the saved macro file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/text_helpers.h"
#include "filter/filter_design.h"
#include "filter/filter_plot.h"
#include "filter/realisation.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win_app.h"
#include "plot/plot_objects.h"
#include "schematic/edit_modes.h"
#include "schematic/extents.h"
#include "schematic/part_names.h"
#include "schematic/schematic_view.h"
#include "ui/document_frames.h"
#include "ui/frame_view.h"

namespace kv {

using namespace kv::platform;

namespace {

CMDIFrame* FrameOf(CDraw* view) { return view ? view->frame : nullptr; }

constexpr int kMsgMacroNameTaken = 13652, kMsgMacroPinCount = 13653, kMsgMacroPinNames = 13654,
              kMsgMacroFileExists = 13655, kMsgMacroIsMain = 13656, kMsgMacroNameMissing = 13657;
constexpr const char* kFilterLibrary = "Filter.cmp";

bool LiveFrame(CMDIFrame* frame) { return frame && CWnd::IsLiveWindow(frame); }

void CloseWithoutSaving(CMDIFrame* frame) {
  if (!LiveFrame(frame)) return;
  if (auto* view = dynamic_cast<CIODraw*>(frame->view)) view->SetModified(false);
  frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
}

CCirDraw* SchematicOf(CMDIFrame* frame) {
  auto* f = dynamic_cast<CCirFrame*>(frame);
  return f ? f->CirView() : nullptr;
}

CCirFrame* NewCircuit() { return dynamic_cast<CCirFrame*>(NewSchematicWindow(nullptr)); }

// The circuit's text area as its pane holds it, and back.
void StoreText(CCirDraw& view) { view.StoreTextArea(); }
void ShowText(CCirDraw& view) {
  if (view.textEditor.IsWindow()) view.textEditor.SetText(view.doc.textArea);
  else view.separateText = view.doc.textArea;
}

// The page the view shows in its active pane.
int CurrentPage(CCirDraw& view) {
  const int pane = view.ActivePane();
  return pane >= 0 ? std::clamp(view.PaneOfPage(pane), 0, std::max(view.PageCount() - 1, 0)) : 0;
}

// Below what the page holds.
int BelowExtent(CCirDraw& view, int page) {
  CRect extent;
  return view.GetItemsExtent(page, extent) ? extent.bottom + 2 : 0;
}

void Empty(CCirDraw& view) {
  view.doc.items.clear();
  view.doc.gridTexts.clear();
  view.partNames.Recount(view.doc);
  view.doc.nodesDirty = true;
}

// After the build: wires split where pins and wire ends lie on them (as
// when a file is read), the drawing measured again and shown.
void Finish(CCirDraw& view, CMDIFrame* frame) {
  ShowText(view);
  view.partNames.Recount(view.doc);
  view.wiresChanged = 3;
  view.Rewire(nullptr, true);
  view.InvalidateExtents();
  view.InvalidateAttributeLayout();
  view.OnDocumentChanged();
  view.doc.nodesDirty = true;
  view.SetEditMode(kModeSelect);
  if (LiveFrame(frame)) frame->ActivateMaximized();
  view.Invalidate();
}

// The outline of the allowed region on the circuit's AC plot; a previous
// outline (a rebuilt view circuit) goes.
void AddOutline(CFilterDesign& d, CircuitDocument& doc, bool replace) {
  std::vector<std::unique_ptr<PlotObject>> objects;
  ReadPlotObjectSections(doc.raw[kSlotAnalysis], objects, doc.fileVersion);
  const std::unique_ptr<PlotObject> outline = MakeSpecTemplate(d);
  if (replace && outline)
    std::erase_if(objects, [&](const std::unique_ptr<PlotObject>& o) {
      return o->Kind() == kObjectPolygon && o->frameColour == outline->frameColour && o->analysis == outline->analysis;
    });
  AddSpecTemplate(d, objects);
  WritePlotObjectSections(objects, doc.raw[kSlotAnalysis]);
}

// The filter library, read (or made) once.
ComponentLibrary* FilterLibrary() {
  const std::string file = ProgramFilePath(kFilterLibrary);
  int index = FindComponentLibrary(file);
  if (index < 0) {
    index = LoadComponentLibrary(file);
    if (index < 0) return nullptr;
    ComponentLibrary& lib = *Libraries().componentLibraries[size_t(index)];
    if (FileExists(file) == 0 && lib.Read(file, true) != 0) {
      RemoveComponentLibrary(index);
      return nullptr;
    }
    if (lib.Root.Name.empty()) lib.Root.Name = "Component";
    lib.BuildIndex();
  }
  return Libraries().componentLibraries[size_t(index)].get();
}

// An existing definition of the macro's name must be a two-pin macro with
// pins IN and OUT (it is then used); without one a new one will be made.
int CheckMacroName(const std::string& name, ComponentDef** out) {
  *out = nullptr;
  ComponentDef* found = FindComponentDef(name);
  if (found && found != MissingComponent()) {
    if (found->Kind != kKindMacro) return ReportMessage("E", kMsgMacroNameTaken), 15055;
    if (found->PinCount() != 2) return ReportMessage("E", kMsgMacroPinCount), 15055;
    const std::string a = found->GetPinName(0), b = found->GetPinName(1);
    const bool inOut = (EqualsNoCase(a, "IN") && EqualsNoCase(b, "OUT")) || (EqualsNoCase(a, "OUT") && EqualsNoCase(b, "IN"));
    if (!inOut) return ReportMessage("E", kMsgMacroPinNames), 15055;
    *out = found;
    return 0;
  }
  if (name.empty()) return ReportMessage("E", kMsgMacroNameMissing), 15055;
  return 0;
}

// A new macro definition in "Filter.cmp".
int AddMacroDefinition(const std::string& name, ComponentDef** out, ComponentLibrary** added) {
  *added = nullptr;
  ComponentLibrary* library = FilterLibrary();
  if (!library) return ReportMessage("E", 15002), 15055;
  ComponentDef fresh;
  ComponentGroup* group = library->AddGroupPath("Filters");
  fresh.GroupId = group ? group->GroupId : -1;
  ComponentDef* def = library->AddDefinition(fresh);
  if (!def) return ReportMessage("E", 15002), 15055;
  def->Name = name;
  def->Kind = kKindMacro;
  def->SetShape(AutoMacroShape());
  def->Mask = kMaskNameToModel;
  const int16_t labels[4] = {24, 24, -24, 24};
  std::copy(labels, labels + 4, def->LabelOffset);
  def->SetPinCount(2);
  def->SetPin(0, 'a', "IN");
  def->SetPin(1, 'a', "OUT");
  def->Pins[0].X = 0, def->Pins[0].Y = 4;
  def->Pins[1].X = 20, def->Pins[1].Y = 4;
  const int16_t box[4] = {16, 0, 144, 64};
  std::copy(box, box + 4, def->AutoRect);
  library->BuildIndex();
  *out = def;
  *added = library;
  return 0;
}

// One instance of the macro in the test circuit, its PART and FILE texts
// centred over its box.
void PlaceMacroInstance(CCirDraw& test, int page, int y, ComponentDef* def, const std::string& fileName) {
  SchematicItem* part = test.doc.NewItem(kItemPart);
  part->def = def;
  part->page = int16_t(page);
  part->x1 = part->x2 = 10;
  part->y1 = part->y2 = y;
  part->styleBits |= 0x8000;  // pin names shown
  part->nodes.assign(2, 0);
  part->macroBox = std::make_unique<AutoMacroBox>();
  const int32_t rect[4] = {16, 0, 144, 64};
  std::copy(rect, rect + 4, part->macroBox->rect);
  part->macroBox->pins.resize(2);
  for (int i = 0; i < 2; ++i) {
    const int px = 8 * def->Pins[i].X, py = 8 * def->Pins[i].Y;
    part->macroBox->pins[size_t(i)].v[0] = px;
    part->macroBox->pins[size_t(i)].v[1] = py;
    part->macroBox->pins[size_t(i)].v[2] = std::clamp(px, rect[0], rect[2]);
    part->macroBox->pins[size_t(i)].v[3] = std::clamp(py, rect[1], rect[3]);
  }
  Attribute& name = part->SetAttr(kAttrPart, test.partNames.NextPartName(kKindMacro));
  name.flags |= kAttrShowValue;
  Attribute& file = part->SetAttr(kAttrFile, fileName);
  file.flags |= kAttrShowValue;
  test.partNames.CountPartName(*part);
  // Centred over the box (measured in their font) where it has room for
  // them; else beside it, clear of the rest: a long file name ran across
  // the box's sides and pins. Offsets in eighths of a grid unit.
  MeasureContext measure;
  bool inside = true;
  for (Attribute* a : {part->FindAttr(kAttrPart), part->FindAttr(kAttrFile)}) {
    if (!a) continue;
    a->offsetX = a->offsetY = 0;
    const int width = AttributeTextRect(*part, *a, measure.With(a->font)).Width();
    inside &= width <= rect[2] - rect[0] - 8;
    a->offsetX = (rect[0] + rect[2] - width) / 2;
    a->offsetY = a->id == kAttrPart ? 16 : 32;
  }
  part->attrLayoutStale = part->extentStale = true;
  if (!inside) SeparatePartTexts(test.doc, page, {part});
}

}  // namespace

int CFilterDesign::BuildCircuit(int stageCount, int order) {
  const int savedSaveTo = SaveTo;
  if (ViewRefresh) SaveTo = 1;
  struct Restore {
    int& field;
    int value;
    ~Restore() { field = value; }
  } restore{SaveTo, savedSaveTo};

  // The macro's file name.
  std::string macroPath;
  if (SaveAs == 2) {
    char checked[kMaxPathText + 8];
    if (const int rc = CheckCircuitFileName(checked, MacroName)) return ReportMessage("E", rc), 15055;
    macroPath = checked;
  }

  // The circuit the filter (or, for a macro, its test) goes into.
  CMDIFrame* viewFrame = LiveFrame(ViewCircuitFrame) ? ViewCircuitFrame : nullptr;
  CMDIFrame* mainFrame = nullptr;
  bool intoCurrent = false;
  int baseHeight = 0, page = 0;
  CCirDraw* current = nullptr;
  if (SaveTo == 2) {
    CMDIFrame* front = LiveFrame(CurrentCircuitFrame) ? CurrentCircuitFrame : FrameOf(GetActiveDocumentView());
    if (front && front != viewFrame) current = SchematicOf(front);
    if (current) {
      mainFrame = FrameOf(current);
      if (SaveAs == 2 && EqualsNoCase(current->doc.path.empty() ? current->GetTitle() : current->doc.path, macroPath))
        return ReportMessage("E", kMsgMacroIsMain), 15055;
      if (!ViewRefresh) current->SaveViewForUndo("Filter Add");
      StoreText(*current);
      page = CurrentPage(*current);
      baseHeight = BelowExtent(*current, page);
      intoCurrent = true;
    } else {
      mainFrame = NewCircuit();
    }
  } else if (ViewRefresh && SaveAs == 1 && viewFrame) {
    mainFrame = viewFrame;
    Empty(*SchematicOf(mainFrame));
  } else if (!(ViewRefresh && SaveAs == 2)) {
    mainFrame = NewCircuit();
  }

  // A macro: its own circuit window, the circuit above its test circuit.
  CMDIFrame* macroFrame = nullptr;
  if (SaveAs == 2) {
    if (ViewRefresh) {
      // The view window shows the macro's circuit; its test circuit is
      // made aside and dropped.
      macroFrame = viewFrame ? viewFrame : NewCircuit();
      if (viewFrame) Empty(*SchematicOf(viewFrame));
    } else {
      CMDIFrame* open = FindDocumentFrame(macroPath);
      if (open || FileExists(macroPath) == 0) {
        if (ReportMessage("SE", MB_YESNO | MB_ICONWARNING, kMsgMacroFileExists, macroPath.c_str()) != IDYES) {
          if (!intoCurrent) CloseWithoutSaving(mainFrame);
          return 15055;
        }
        if (open && open != mainFrame) CloseWithoutSaving(open);
      }
      if (auto* f = CreateCircuitWindow(macroPath)) {
        CCirDraw* m = f->CirView();
        m->untitled = false;
        m->doc.path = macroPath;
        m->LayoutPanes(false);
        m->UpdateAllScrollBars();
        m->SetEditMode(kModeSelect);
        macroFrame = f;
      }
    }
  }
  CMDIFrame* targetFrame = SaveAs == 2 ? macroFrame : mainFrame;
  CCirDraw* target = SchematicOf(targetFrame);
  CCirDraw* test = SaveAs == 2 && !ViewRefresh ? (intoCurrent ? current : SchematicOf(mainFrame)) : nullptr;
  CircuitDocument scratch;
  PartNameCounters scratchNames;
  if (!target || (SaveAs == 2 && !ViewRefresh && !test)) {
    if (!intoCurrent) CloseWithoutSaving(mainFrame);
    CloseWithoutSaving(macroFrame);
    return ReportMessage("E", 15002), 15002;
  }
  if (!intoCurrent || SaveAs == 2) StoreText(*target);

  FilterBuildTarget where;
  where.doc = &target->doc;
  where.names = &target->partNames;
  where.page = SaveAs == 2 ? 0 : page;
  where.baseHeight = SaveAs == 2 ? 0 : baseHeight;
  where.intoCurrent = intoCurrent;
  where.refresh = ViewRefresh != 0;
  if (SaveAs == 2) {
    where.testDoc = test ? &test->doc : &scratch;
    where.testNames = test ? &test->partNames : &scratchNames;
    where.testPage = page;
    where.testBaseHeight = intoCurrent ? baseHeight : 0;
    where.macroFile = macroPath;
  }
  where.quietTemplates = ViewRefresh && TemplateFaultShown;
  int rc = BuildFilterSchematic(*this, where, stageCount, order);
  if (where.templateFault && ViewRefresh) TemplateFaultShown = 1;
  // A build that fails changes nothing: the circuits made for it go, the
  // current circuit is put back as it was.
  auto abandon = [&](int code) {
    if (!intoCurrent) CloseWithoutSaving(mainFrame);
    if (macroFrame != mainFrame) CloseWithoutSaving(macroFrame);
    if (intoCurrent) {
      if (!ViewRefresh) current->PopUndo(true);
      Finish(*current, mainFrame);
    }
    ViewCircuitFrame = nullptr;
    return code;
  };
  if (where.valueFailed) return abandon(rc);
  // The outline of the allowed region goes with the plots the build sets
  // up: not onto the plot of a circuit the filter was added to (which keeps
  // its own analysis, and whose undo would leave the outline behind).
  if (PlotGain && CurrentMode() == 1 && !(intoCurrent && SaveAs == 1)) {
    AddOutline(*this, target->doc, ViewRefresh != 0);
    if (test && !intoCurrent) AddOutline(*this, test->doc, false);
  }

  // Finish: the circuits shown; a macro's file written, then its
  // definition and one instance in the test circuit. A macro that cannot be
  // written or named leaves no definition and no circuit behind.
  if (SaveAs == 2) {
    if (ViewRefresh) {
      if (LiveFrame(macroFrame)) Finish(*SchematicOf(macroFrame), macroFrame);
      ViewCircuitFrame = LiveFrame(macroFrame) ? macroFrame : nullptr;
      return rc;
    }
    if (rc != 0 || !LiveFrame(macroFrame)) return abandon(rc ? rc : 15055);
    char base[kMaxPathText];
    GetFileBaseName(base, macroPath.c_str());
    ComponentDef* def = nullptr;
    if (CheckMacroName(base, &def) != 0) return abandon(15055);
    CCirDraw* m = SchematicOf(macroFrame);
    Finish(*m, macroFrame);
    if (int e = m->SaveToFile(macroPath); e != 0) {
      if (e != 15055) {
        char reason[300];
        GetErrorText(reason, int(sizeof reason), &e);
        ReportMessage("sF", 'E', "Can't write the macro file '%s'.\n%s", macroPath.c_str(), reason);
      }
      return abandon(15055);
    }
    ComponentLibrary* added = nullptr;
    if (!def && AddMacroDefinition(base, &def, &added) != 0) return abandon(15055);
    char fileName[kMaxPathText];
    GetFileNameAndExt(fileName, macroPath.c_str());
    PlaceMacroInstance(*test, page, intoCurrent ? baseHeight : 10, def, fileName);
    if (added) {
      if (const int e = added->Save(kComponentLibraryVersion)) ReportMessage("EM", e, "File", added->Path.c_str());
      added->BuildIndex();
      if (Libraries().importLibrariesChanged) Libraries().importLibrariesChanged();
    }
    if (test) {
      Finish(*test, intoCurrent ? FrameOf(test) : mainFrame);
      ViewCircuitFrame = intoCurrent ? FrameOf(test) : mainFrame;
    }
    return rc;
  }
  Finish(*target, targetFrame);
  ViewCircuitFrame = targetFrame;
  return rc;
}

}  // namespace kv
