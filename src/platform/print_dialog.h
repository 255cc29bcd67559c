// The print and page set-up dialogs: the printer (or a PDF file when the
// system has none), paper, orientation and margins, and for printing the
// pages and copies. Our own dialogs, so the modal runner answers them in
// tests and batch runs; the printer device they make follows the choice.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace kv::platform {

class RenderDevice;

enum : int { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
// The resolution of printer pages (dots per inch).
constexpr int kPageDpi = 300;
// Print dialog flags.
enum : unsigned {
  PD_ALLPAGES = 0, PD_SELECTION = 0x1, PD_PAGENUMS = 0x2, PD_NOSELECTION = 0x4, PD_NOPAGENUMS = 0x8,
  PD_PRINTSETUP = 0x40, PD_USEDEVMODECOPIES = 0x40000, PD_HIDEPRINTTOFILE = 0x100000,
};
// The dialogs' controls.
enum : UINT {
  kPrintPrinter = 1139, kPrintFile = 1152, kPrintPaper = 1137, kPrintPortrait = 1056, kPrintLandscape = 1057,
  kPrintAll = 1058, kPrintSelection = 1059, kPrintPages = 1060, kPrintFrom = 1162, kPrintTo = 1163,
  kPrintCopies = 1154, kPrintMonochrome = 1040, kMarginLeft = 1155, kMarginTop = 1156, kMarginRight = 1157, kMarginBottom = 1158,
};

// What a print job uses of the choices (the system's device mode).
struct PageSetup {
  std::string printer;          // empty: the PDF file
  std::string pdfPath;          // where the pages go when there is no printer
  std::string paper = "Letter"; // "Letter", "Legal" or "A4"
  int orientation = DMORIENT_PORTRAIT;
  int copies = 1;
  bool monochrome = false;      // black and white: every colour but white prints black
  CRect margins{1000, 1000, 1000, 1000};  // thousandths of an inch
};

// The paper sizes offered, in thousandths of an inch.
struct PaperSize {
  const char* name;
  int width, height;
};
const std::vector<PaperSize>& PaperSizes();

class CPrintDialog : public CDialog {
 public:
  // `setupOnly`: File > Print Setup (printer, paper, orientation only).
  CPrintDialog(bool setupOnly, unsigned flags, CWnd* parent = nullptr);
  PageSetup setup;                // in and out
  int fromPage = 1, toPage = 1;   // in and out (with PD_PAGENUMS)
  int minPage = 1, maxPage = 0xFFFF;

  int DoModal() override;
  bool PrintAll() const { return !(flags_ & (PD_PAGENUMS | PD_SELECTION)); }
  bool PrintRange() const { return (flags_ & PD_PAGENUMS) != 0; }
  bool PrintSelection() const { return (flags_ & PD_SELECTION) != 0; }
  unsigned Flags() const { return flags_; }
  // A printer document for the choice made (the PDF file without a printer).
  std::unique_ptr<RenderDevice> CreatePrinterDC() const;

  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void EnableFileBox();
  bool setupOnly_;
  unsigned flags_;
  std::vector<std::string> printers_;
};

class CPageSetupDialog : public CDialog {
 public:
  explicit CPageSetupDialog(CWnd* parent = nullptr);
  PageSetup setup;  // in and out
  int DoModal() override;
  bool OnInitDialog() override;
  void OnOK() override;
};

}  // namespace kv::platform
