/*
 * Builds a message box at run time from a MessageOutput and turns the user's answer into a button
 * id. ShowMessageDialog runs the dialog modally; OnInitDialog measures the texts, derives the
 * window size from the widest part, then places the controls from top to bottom. OnCommand ends
 * the dialog with the pressed button's id, and OnCancel reaches it by sending a button click. They
 * share buttons_, which OnInitDialog fills: it decides which commands end the dialog and which
 * results ShowMessageDialog accepts.
 */
#include "ui/message_dialog.h"

#include "platform/control_text.h"

#include <algorithm>

#include "core/memory.h"
#include "core/messages.h"
#include "platform/window_backend.h"

namespace kv {

using namespace kv::platform;

// An id without a label gives "", not null, so the result can always be used as a text.
const char* MessageButtonLabel(UINT id) {
  switch (id) {
    case IDOK: return "&OK";
    case IDCANCEL: return "&Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    case IDYESTOALL: return "Yes to &All";
    case IDNOTOALL: return "No to All";
    case kMessageHelpButton: return "&Help...";
    case kMessageSyntaxButton: return "&Syntax...";
    default: return "";
  }
}

namespace {

// Looks at bits 4 to 7 of the style only: 0x34 is masked to 0x30 and gives "warning". Null means
// no icon, and the layout then keeps no room for one.
const char* IconName(int style) {
  switch (style & 0xf0) {
    case 0: return nullptr;
    case 0x10: return "error";
    case 0x20: return "question";
    case 0x30: return "warning";
    default: return "information";
  }
}

bool IsDefaultButton(UINT id) { return id == IDOK || id == IDRETRY || id == IDYES || id == IDYESTOALL; }

CRect ScreenRect() {
  if (WindowBackend* b = GetBackend()) return b->ScreenRect();
  // Without a window backend a fixed size stands in, so the layout arithmetic still has a screen
  // to work with.
  return {0, 0, 1024, 768};
}

}  // namespace

MessageDialog::MessageDialog(const MessageOutput& message) : CDialog2(kMessageDialogId, nullptr, nullptr), message_(message) {}

bool MessageDialog::OnInitDialog() {
  CDialog2::OnInitDialog();
  SetWindowText(message_.caption ? message_.caption : "");

  int ids[8] = {};
  int count = MessageStyleButtons(message_.style, ids);
  buttons_.assign(ids, ids + count);
  int helpExists = 0;
  // Message number 0 has no help text to look up; helpExists then stays 0 and no Help button is
  // added.
  if (message_.messageId != 0) LoadMessageHelp(message_.messageId, &helpExists);
  if (helpExists) buttons_.push_back(kMessageHelpButton);

  CRect screen = ScreenRect();
  // The button size is given in dialog units, which MapDialogRect turns into pixels, so it follows
  // the dialog's font.
  CRect unit{0, 0, 42, 14};
  MapDialogRect(unit);
  const int buttonW = unit.Width(), buttonH = unit.Height();
  const char* icon = IconName(message_.style);
  const int iconSize = icon ? 32 : 0;
  // 32 pixels of icon and a gap of 8 move the text from x = 20 to x = 60.
  const int iconRoom = icon ? iconSize + 8 : 0;

  // Text: one line when it fits in two thirds of the screen, else wrapped.
  CDC dc;
  // The one-pixel image only gives the device context something to be attached to; DT_CALCRECT
  // measures without drawing.
  PixelImage scratch(1, 1);
  dc.AttachImage(scratch);
  CFont font;
  // The face has to be the one the dialog displays, or the measured rectangles would not fit the
  // text shown.
  font.logFont.faceName = Template() ? Template()->fontName : "MS Sans Serif";
  font.logFont.height = -11;
  dc.SelectObject(&font);
  const unsigned format = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
  std::string text = message_.text ? message_.text : "";
  // On the fallback screen of 1024 x 768 this allows 682 x 512 pixels; taller text has its
  // rectangle cut to that height.
  int maxW = screen.Width() * 2 / 3, maxH = screen.Height() * 2 / 3;
  CRect textRect{0, 0, maxW, 0};
  dc.DrawText(text, textRect, format | DT_CALCRECT);
  textRect.bottom = std::min(textRect.bottom, textRect.top + maxH);

  // Detail box: one line per detail, label, tab, value.
  std::string details;
  int detailW = 0, detailH = 0;
  if (message_.separateDetails && message_.detailCount > 0) {
    for (int i = 0; i < message_.detailCount && i < platform::kMaxMessageDetails; ++i) {
      std::string line = std::string(message_.detailLabels[i] ? message_.detailLabels[i] : "") + "\t" +
                         (message_.detailValues[i] ? message_.detailValues[i] : "");
      // The limit of 99 characters covers label, tab and value together.
      if (line.size() > 99) line.resize(99);
      if (!details.empty()) details += "\r\n";
      details += line;
      CRect lr{0, 0, maxW, 0};
      dc.DrawText(line, lr, DT_EXPANDTABS | DT_NOPREFIX | DT_SINGLELINE | DT_CALCRECT);
      detailW = std::max(detailW, lr.Width());
      // A line counts for at least 14 pixels: two details measured at 13 give 2 * 14 + 8 = 36 with
      // the margin added below.
      detailH += std::max(lr.Height(), 14);
    }
    detailH += 8;
  }

  // The "Don't warn me anymore." box: its mark, a gap and its whole text.
  int checkW = 0;
  if (message_.setting)
    if (CControl* c = GetDlgItem(kMessageCheckId)) {
      CRect cr{0, 0, maxW, 0};
      dc.DrawText(c->GetWindowText(), cr, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
      checkW = cr.Width() + 24;
    }
  int contentW = std::max({textRect.Width(), detailW, checkW});
  // The 40 is a margin of 20 on each side: a text 300 wide with an icon gives 300 + 40 + 40 = 380.
  int width = contentW + 40 + iconRoom;
  // The caption whole in the title bar, beside its icon and buttons.
  if (message_.caption)
    if (const auto caption = platform::GetControlTextMeasures().captionWidth)
      width = std::max(width, caption(message_.caption));
  if (helpExists) {
    // ToggleHelp fits the help box to the window's width, so a message with help gets a minimum
    // width in dialog units.
    CRect least{0, 0, 240, 10};
    MapDialogRect(least);
    width = std::max(width, least.Width());
  }
  int nButtons = int(buttons_.size());
  // n buttons need n + 1 gaps of at least 8 pixels, which also keeps the gap computed below from
  // going negative.
  width = std::max(width, nButtons * buttonW + (nButtons + 1) * 8);

  int y = 12;
  int textX = 20 + iconRoom;
  if (icon) {
    CControl* iconCtl = CreateControl("Static", icon, WS_VISIBLE | SS_ICON, CRect{12, 12, 12 + iconSize, 12 + iconSize}, 0);
    (void)iconCtl;
  }
  if (CControl* t = GetDlgItem(kMessageTextId)) {
    t->MoveWindow(CRect{textX, y, textX + textRect.Width() + 4, y + textRect.Height()}, false);
    t->SetWindowText(text);
  }
  // The taller of text and icon counts, so that a one-line message does not put the next control
  // beside the icon.
  y += std::max(textRect.Height(), iconSize) + 8;
  if (CControl* d = GetDlgItem(kMessageDetailId)) {
    if (!details.empty()) {
      d->MoveWindow(CRect{textX, y, textX + std::max(detailW + 24, width - textX - 20), y + detailH}, false);
      d->SetWindowText(details);
      d->ShowWindow(SW_SHOW);
      y += detailH + 8;
    }
  }
  if (CControl* c = GetDlgItem(kMessageCheckId)) {
    if (message_.setting) {
      c->MoveWindow(CRect{textX, y, std::max(width - 10, textX + checkW), y + 18}, false);
      c->SetCheck(0);
      c->ShowWindow(SW_SHOW);
      y += 24;
    }
  }
  // Buttons spread evenly along the bottom, equal gaps between and at the ends.
  int gap = (width - nButtons * buttonW) / (nButtons + 1);
  // With width 380 and three buttons of 63 the gap is (380 - 189) / 4 = 47, and the buttons start
  // at 47, 157 and 267.
  for (int i = 0; i < nButtons; ++i) {
    int x = gap + i * (buttonW + gap);
    unsigned style = WS_VISIBLE | WS_TABSTOP | (IsDefaultButton(buttons_[i]) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    CControl* b = CreateControl("Button", MessageButtonLabel(buttons_[i]), style, CRect{x, y, x + buttonW, y + buttonH},
                                buttons_[i]);
    if (i == 0 && b) b->SetFocus();
  }
  int height = y + buttonH + 12;
  // The help box is left out of the height; ToggleHelp enlarges the window when it is wanted.
  if (CControl* h = GetDlgItem(kMessageHelpEditId)) h->ShowWindow(SW_HIDE);

  // Centred on the screen, moved by the offsets, kept on the screen.
  int x = screen.left + (screen.Width() - width) / 2 + message_.offsetX * screen.Width() / 200;
  // An offset of 100 is half a screen: offsetY 50 on 768 lines moves the window down by 192
  // pixels.
  int top = screen.top + (screen.Height() - height) / 2 + message_.offsetY * screen.Height() / 200;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires; a window wider than the screen starts at its left edge.
  x = std::clamp(x, screen.left, std::max(screen.left, screen.right - width));
  top = std::clamp(top, screen.top, std::max(screen.top, screen.bottom - height));
  MoveWindow(CRect{x, top, x + width, top + height}, false);
  // False tells the dialog manager that the focus has been set already, here to the first button.
  return false;
}

// Opens or closes the help box below the buttons. helpGrow_ remembers how much the window grew, so
// closing takes off exactly the same height.
void MessageDialog::ToggleHelp() {
  CControl* edit = GetDlgItem(kMessageHelpEditId);
  CControl* button = GetDlgItem(kMessageHelpButton);
  if (!edit || !button) return;
  CRect r = GetWindowRect();
  if (!helpShown_) {
    char* help = LoadMessageHelp(message_.messageId, nullptr);
    edit->SetWindowText(help ? help : "");
    FreeAndNull(help);
    CRect b = button->GetWindowRect();
    int editH = 120;
    edit->MoveWindow(CRect{20, b.bottom + 6, r.Width() - 20, b.bottom + 6 + editH}, false);
    helpGrow_ = editH + 6;
    MoveWindow(CRect{r.left, r.top, r.right, r.bottom + helpGrow_}, true);
    edit->ShowWindow(SW_SHOW);
    helpShown_ = true;
  } else {
    edit->ShowWindow(SW_HIDE);
    MoveWindow(CRect{r.left, r.top, r.right, r.bottom - helpGrow_}, true);
    helpShown_ = false;
  }
}

bool MessageDialog::OnCommand(WPARAM wParam, LPARAM) {
  UINT id = LOWORD(wParam);
  // Help is tested first because its id is in buttons_ too and would otherwise end the dialog.
  if (id == kMessageHelpButton) {
    ToggleHelp();
    return true;
  }
  if (std::find(buttons_.begin(), buttons_.end(), id) == buttons_.end()) return false;
  // Stored whichever button ends the dialog, Cancel included: a ticked box writes 0, an unticked
  // one 1.
  if (message_.setting) *message_.setting = IsDlgButtonChecked(kMessageCheckId) ? 0 : 1;
  EndDialog(int(id));
  return true;
}

// Sending the click instead of ending the dialog directly lets OnCommand store the check box as
// well. With Yes and No alone, neither branch applies and the dialog stays open.
void MessageDialog::OnCancel() {
  // Esc and the close box answer Cancel when there is one, else the only button.
  if (std::find(buttons_.begin(), buttons_.end(), UINT(IDCANCEL)) != buttons_.end())
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
  else if (buttons_.size() == 1)
    SendMessage(WM_COMMAND, MAKEWPARAM(buttons_[0], BN_CLICKED));
}

int ShowMessageDialog(const MessageOutput& message) {
  MessageDialog dialog(message);
  int result = dialog.DoModal();
  // A dialog ended without one of its buttons (no display, no runner)
  // answers as an unattended message does: its default button.
  const auto& shown = dialog.Buttons();
  // If OnInitDialog never ran, the button list is empty, so whatever DoModal returned is replaced.
  if (std::find(shown.begin(), shown.end(), UINT(result)) == shown.end()) result = UnattendedAnswer(message.style);
  return result;
}

void InstallMessageDialog() { SetMessageDialogHook(&ShowMessageDialog); }

}  // namespace kv
