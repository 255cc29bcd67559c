/*
 * Builds and runs two modal dialogs, one for printing or printer set-up and one for page set-up,
 * each editing its own `setup` record. The caller fills in `setup` first; DoModal lays out the
 * controls in a template, OnInitDialog copies the record into them, and OnOK checks the entries in
 * a copy that replaces `setup` only when all of them pass. A refused entry beeps, moves the focus
 * and leaves the dialog open. Both dialogs share the paper controls, which ShowPaper fills and
 * ReadPaper reads back.
 */
#include "platform/print_dialog.h"

#include <algorithm>
#include <cstdio>

#include "platform/dc.h"
#include "platform/message_sink.h"
#include "platform/window_backend.h"

namespace kv::platform {

const std::vector<PaperSize>& PaperSizes() {
  // Width and height of the upright sheet in thousandths of an inch, so 8500 by 11000 is 8.5 by 11
  // inches. The order matters: ReadPaper uses the combo box index as an index into this list, and
  // the first entry is the fallback for an unknown name.
  static const std::vector<PaperSize> kSizes = {{"Letter", 8500, 11000}, {"Legal", 8500, 14000}, {"A4", 8268, 11693}};
  return kSizes;
}

namespace {

// Paper and orientation, shared by the print set-up and page set-up dialogs.
void AddPaperItems(DialogTemplate& t, int top) {
  // The block takes 48 units down from `top`, counting the check box below the frames. Callers
  // place their next frame after that: 62 + 48 = 110, before the print range at 116; 4 + 48 = 52,
  // before the margins at 58.
  t.Add("Button", 0, "Paper", BS_GROUPBOX, {6, top, 120, 34});
  t.Add("Static", 0, "Si&ze:", SS_LEFT, {12, top + 14, 24, 8});
  t.Add("ComboBox", kPrintPaper, "", CBS_DROPDOWNLIST | WS_TABSTOP, {38, top + 12, 82, 60});
  t.Add("Button", 0, "Orientation", BS_GROUPBOX, {132, top, 86, 34});
  t.Add("Button", kPrintPortrait, "P&ortrait", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, {138, top + 10, 74, 10});
  t.Add("Button", kPrintLandscape, "L&andscape", BS_AUTORADIOBUTTON, {138, top + 21, 74, 10});
  t.Add("Button", kPrintMonochrome, "Blac&k and white", BS_AUTOCHECKBOX | WS_TABSTOP, {12, top + 38, 120, 10});
}

void ShowPaper(CDialog& d, const PageSetup& s) {
  if (CControl* paper = d.GetDlgItem(kPrintPaper)) {
    // A paper name that is not in the list shows the first size, and ReadPaper then stores that
    // size on OK.
    int chosen = 0;
    for (const PaperSize& p : PaperSizes()) {
      int i = paper->AddString(p.name);
      if (s.paper == p.name) chosen = i;
    }
    paper->SetCurSel(chosen);
  }
  d.CheckRadioButton(kPrintPortrait, kPrintLandscape,
                     s.orientation == DMORIENT_LANDSCAPE ? kPrintLandscape : kPrintPortrait);
  d.CheckDlgButton(kPrintMonochrome, s.monochrome ? 1 : 0);
}

void ReadPaper(CDialog& d, PageSetup& s) {
  if (CControl* paper = d.GetDlgItem(kPrintPaper)) {
    int i = paper->GetCurSel();
    // With no selection the paper already in `s` stays.
    if (i >= 0 && i < int(PaperSizes().size())) s.paper = PaperSizes()[size_t(i)].name;
  }
  s.orientation = d.IsDlgButtonChecked(kPrintLandscape) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  s.monochrome = d.IsDlgButtonChecked(kPrintMonochrome) != 0;
}

// A typed whole number within limits; false (with a beep and the field
// selected) when it is not one.
bool ReadNumber(CDialog& d, UINT id, int low, int high, int& value) {
  bool ok = false;
  int v = d.GetDlgItemInt(id, &ok, false);
  if (!ok || v < low || v > high) {
    PlayMessageBeep(0);
    if (CControl* c = d.GetDlgItem(id)) c->SetFocus();
    return false;
  }
  // Written only on success, so a refused entry leaves the caller's number as it was.
  value = v;
  return true;
}

}  // namespace

// Either the argument or PD_PRINTSETUP in the flags selects the short form without range and
// copies.
CPrintDialog::CPrintDialog(bool setupOnly, unsigned flags, CWnd* parent)
    : CDialog(0, parent), setupOnly_(setupOnly || (flags & PD_PRINTSETUP)), flags_(flags) {}

int CPrintDialog::DoModal() {
  // Fetched before the dialog opens, because OnInitDialog, EnableFileBox and OnOK all match combo
  // box positions against this list.
  if (WindowBackend* b = GetBackend()) printers_ = b->PrinterNames();
  DialogTemplate t;
  t.caption = setupOnly_ ? "Print Setup" : "Print";
  // Top of the button row. The short form ends after the paper block; the full one must clear the
  // range and copies frames, which end at 116 + 60 = 176. The extra 20 units hold the 14-unit
  // buttons and a 6-unit margin.
  const int bottom = setupOnly_ ? 126 : 182;
  t.rect = {0, 0, 224, bottom + 20};
  t.Add("Button", 0, "Printer", BS_GROUPBOX, {6, 4, 212, 52});
  t.Add("Static", 0, "&Name:", SS_LEFT, {12, 18, 30, 8});
  t.Add("ComboBox", kPrintPrinter, "", CBS_DROPDOWNLIST | WS_TABSTOP, {44, 16, 168, 60});
  t.Add("Static", 0, "&File:", SS_LEFT, {12, 36, 30, 8});
  t.Add("Edit", kPrintFile, "", WS_TABSTOP | ES_AUTOHSCROLL, {44, 34, 168, 12});
  AddPaperItems(t, 62);
  if (!setupOnly_) {
    t.Add("Button", 0, "Print range", BS_GROUPBOX, {6, 116, 120, 60});
    t.Add("Button", kPrintAll, "&All", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, {12, 128, 100, 10});
    t.Add("Button", kPrintPages, "Pa&ges", BS_AUTORADIOBUTTON, {12, 142, 36, 10});
    t.Add("Button", kPrintSelection, "&Selection", BS_AUTORADIOBUTTON, {12, 158, 100, 10});
    t.Add("Static", 0, "&from:", SS_LEFT, {50, 143, 18, 8});
    t.Add("Edit", kPrintFrom, "", WS_TABSTOP | WS_GROUP, {68, 141, 20, 12});
    t.Add("Static", 0, "&to:", SS_LEFT, {92, 143, 12, 8});
    t.Add("Edit", kPrintTo, "", WS_TABSTOP, {104, 141, 20, 12});
    t.Add("Button", 0, "Copies", BS_GROUPBOX, {132, 116, 86, 60});
    t.Add("Static", 0, "Number of &copies:", SS_LEFT, {138, 130, 74, 8});
    t.Add("Edit", kPrintCopies, "", WS_TABSTOP, {138, 142, 30, 12});
  }
  t.Add("Button", IDOK, "OK", WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, {114, bottom, 50, 14});
  t.Add("Button", IDCANCEL, "Cancel", WS_TABSTOP | BS_PUSHBUTTON, {168, bottom, 50, 14});
  SetTemplate(t);
  return CDialog::DoModal();
}

bool CPrintDialog::OnInitDialog() {
  if (CControl* printer = GetDlgItem(kPrintPrinter)) {
    // Item i of the combo box stands for printers_[i], and the PDF item added last has the index
    // printers_.size(). A stored printer that is no longer listed leaves 0, the first printer.
    int chosen = 0;
    for (const std::string& name : printers_) {
      int i = printer->AddString(name);
      if (name == setup.printer) chosen = i;
    }
    // Without a printer (or when chosen) the pages go to a PDF file.
    int pdf = printer->AddString("PDF file");
    printer->SetCurSel(setup.printer.empty() || printers_.empty() ? pdf : chosen);
  }
  SetDlgItemText(kPrintFile, setup.pdfPath);
  ShowPaper(*this, setup);
  // Must follow SetCurSel, since it reads the selection to decide whether the file box is enabled.
  EnableFileBox();
  if (setupOnly_) return true;
  // A range the caller has ruled out is greyed and cannot be preselected either; if neither
  // requested range is available, "All" is checked.
  const bool pages = !(flags_ & PD_NOPAGENUMS), selection = !(flags_ & PD_NOSELECTION);
  if (CControl* c = GetDlgItem(kPrintPages)) c->EnableWindow(pages);
  if (CControl* c = GetDlgItem(kPrintSelection)) c->EnableWindow(selection);
  CheckRadioButton(kPrintAll, kPrintPages,
                   (flags_ & PD_PAGENUMS) && pages ? kPrintPages : (flags_ & PD_SELECTION) && selection ? kPrintSelection
                                                                                                        : kPrintAll);
  // Shown values are pulled to the document's limits: with pages 1 to 12, a range of 0 to 99
  // appears as 1 to 12.
  SetDlgItemInt(kPrintFrom, std::max(fromPage, minPage), false);
  SetDlgItemInt(kPrintTo, std::min(toPage, maxPage), false);
  SetDlgItemInt(kPrintCopies, std::max(1, setup.copies), false);
  return true;
}

void CPrintDialog::EnableFileBox() {
  CControl* printer = GetDlgItem(kPrintPrinter);
  // With two printers, index 2 is the PDF item; with none, index 0 is, so the same comparison
  // covers both.
  const bool toFile = !printer || printer->GetCurSel() >= int(printers_.size());
  if (CControl* file = GetDlgItem(kPrintFile)) file->EnableWindow(toFile);
}

bool CPrintDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kPrintPrinter && code == CBN_SELCHANGE) {
    EnableFileBox();
    return true;
  }
  // Typing a page number chooses the page range.
  if ((id == kPrintFrom || id == kPrintTo) && code == EN_CHANGE && !setupOnly_ && GetFocus() == GetDlgItem(id))
    CheckRadioButton(kPrintAll, kPrintPages, kPrintPages);
  // Page number edits come through here too, after switching the range. The focus test above keeps
  // changes made while the focus is elsewhere from doing that.
  return CDialog::OnCommand(wParam, lParam);
}

void CPrintDialog::OnOK() {
  // Work on a copy: any return before the end leaves `setup` and flags_ as they were.
  PageSetup s = setup;
  CControl* printer = GetDlgItem(kPrintPrinter);
  const int chosen = printer ? printer->GetCurSel() : -1;
  // The PDF item lies past the end of printers_ and becomes an empty name, which is how `setup`
  // says that pages go to pdfPath.
  s.printer = chosen >= 0 && chosen < int(printers_.size()) ? printers_[size_t(chosen)] : std::string();
  s.pdfPath = GetDlgItemText(kPrintFile);
  if (s.printer.empty() && s.pdfPath.empty()) {
    // Pages with nowhere to go.
    PlayMessageBeep(0);
    if (CControl* c = GetDlgItem(kPrintFile)) c->SetFocus();
    return;
  }
  ReadPaper(*this, s);
  // Old range bits go first, so at most one is set afterwards; neither means all pages.
  unsigned flags = flags_ & ~(PD_PAGENUMS | PD_SELECTION);
  if (!setupOnly_) {
    if (!ReadNumber(*this, kPrintCopies, 1, 9999, s.copies)) return;
    if (IsDlgButtonChecked(kPrintPages)) {
      int from = 0, to = 0;
      // The first page is read first because it is the lower limit for the last one: after 3, an
      // entry of 2 is refused. fromPage and toPage change only once both have passed.
      if (!ReadNumber(*this, kPrintFrom, minPage, maxPage, from) || !ReadNumber(*this, kPrintTo, from, maxPage, to))
        return;
      fromPage = from;
      toPage = to;
      flags |= PD_PAGENUMS;
    } else if (IsDlgButtonChecked(kPrintSelection)) {
      flags |= PD_SELECTION;
    }
  }
  flags_ = flags;
  setup = s;
  CDialog::OnOK();
}

std::unique_ptr<RenderDevice> CPrintDialog::CreatePrinterDC() const {
  WindowBackend* b = GetBackend();
  // Uses the settings last committed by OnOK; without a backend the result is null.
  return b ? b->CreatePageDevice(setup) : nullptr;
}

// ---------------------------------------------------------------- page set-up

CPageSetupDialog::CPageSetupDialog(CWnd* parent) : CDialog(0, parent) {}

int CPageSetupDialog::DoModal() {
  DialogTemplate t;
  t.caption = "Page Setup";
  t.rect = {0, 0, 224, 136};
  AddPaperItems(t, 4);
  t.Add("Button", 0, "Margins (inches)", BS_GROUPBOX, {6, 58, 212, 52});
  const char* names[] = {"&Left:", "&Right:", "&Top:", "&Bottom:"};
  const UINT ids[] = {kMarginLeft, kMarginRight, kMarginTop, kMarginBottom};
  for (int i = 0; i < 4; ++i) {
    // Two columns by two rows: left and right on the first, top and bottom on the second. For i =
    // 3, x is 118 and y is 90.
    const int x = 12 + 106 * (i % 2), y = 72 + 18 * (i / 2);
    t.Add("Static", 0, names[i], SS_LEFT, {x, y + 2, 30, 8});
    t.Add("Edit", ids[i], "", WS_TABSTOP, {x + 34, y, 40, 12});
  }
  t.Add("Button", IDOK, "OK", WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, {114, 116, 50, 14});
  t.Add("Button", IDCANCEL, "Cancel", WS_TABSTOP | BS_PUSHBUTTON, {168, 116, 50, 14});
  SetTemplate(t);
  return CDialog::DoModal();
}

bool CPageSetupDialog::OnInitDialog() {
  ShowPaper(*this, setup);
  // Margins in inches with three decimals, as thousandths are kept.
  const int values[] = {setup.margins.left, setup.margins.right, setup.margins.top, setup.margins.bottom};
  const UINT ids[] = {kMarginLeft, kMarginRight, kMarginTop, kMarginBottom};
  for (int i = 0; i < 4; ++i) {
    char text[32];
    // The padding keeps the places right: 1250 gives "1.250" and 50 gives "0.050".
    std::snprintf(text, sizeof text, "%d.%03d", values[i] / 1000, values[i] % 1000);
    SetDlgItemText(ids[i], text);
  }
  return true;
}

void CPageSetupDialog::OnOK() {
  PageSetup s = setup;
  ReadPaper(*this, s);
  // A margin is a plain decimal number of inches; the four must leave room
  // on the paper.
  const UINT ids[] = {kMarginLeft, kMarginRight, kMarginTop, kMarginBottom};
  int m[4];
  for (int i = 0; i < 4; ++i) {
    std::string text = GetDlgItemText(ids[i]);
    int whole = 0, thousandths = 0, digits = 0;
    size_t k = 0;
    bool ok = !text.empty();
    // Stopping once the number reaches 100 keeps long input from overflowing; the check below then
    // refuses it.
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9' && whole < 100; ++k) whole = whole * 10 + (text[k] - '0');
    if (k < text.size() && text[k] == '.')
      for (++k; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k)
        if (digits < 3) thousandths = thousandths * 10 + (text[k] - '0'), ++digits;
    while (digits < 3) thousandths *= 10, ++digits;
    // Anything left unread, such as a sign, space or comma, refuses the field. "1.25" reads as 1
    // and 25, padded to 250, giving 1250; digits past the third are accepted but dropped.
    ok = ok && k == text.size() && whole < 100;
    if (!ok) {
      PlayMessageBeep(0);
      if (CControl* c = GetDlgItem(ids[i])) c->SetFocus();
      return;
    }
    m[i] = whole * 1000 + thousandths;
  }
  const PaperSize* paper = &PaperSizes().front();
  for (const PaperSize& p : PaperSizes())
    if (s.paper == p.name) paper = &p;
  const bool landscape = s.orientation == DMORIENT_LANDSCAPE;
  // Landscape swaps the sides, so Letter becomes 11000 wide and 8500 high.
  const int width = landscape ? paper->height : paper->width, height = landscape ? paper->width : paper->height;
  // Equality is refused as well: margins of 4250 and 4250 on upright Letter would leave no width
  // to print on.
  if (m[0] + m[1] >= width || m[2] + m[3] >= height) {
    PlayMessageBeep(0);
    if (CControl* c = GetDlgItem(kMarginLeft)) c->SetFocus();
    return;
  }
  // The rectangle takes left, top, right, bottom, while m holds left, right, top, bottom. Its
  // fields are distances from the paper's edges, not corners.
  s.margins = CRect{m[0], m[2], m[1], m[3]};
  setup = s;
  CDialog::OnOK();
}

}  // namespace kv::platform
