// The help viewer: a window beside the program that shows a page of the
// help book, with the contents, the index and a word search in a list on
// its left, the page's related pages under it, and Back. F1, the Help
// buttons of the dialogs, the Help menu, the Help tool of the schematic and
// the SPICE word help open it at the right page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog_bases.h"

namespace kv {

struct HelpPage;

// Commands of the Help menu.
constexpr platform::UINT kCmdHelpContents = 17800;
constexpr platform::UINT kCmdHelpSearch = 17801;
constexpr platform::UINT kCmdHelpSupport = 17802;
// The context of the product support page.
constexpr platform::UINT kHelpContextSupport = 3;

// Dialog 17810 and its controls.
enum : platform::UINT {
  kHelpViewerDialog = 17810,
  kHelpContentsButton = 17811,
  kHelpIndexButton = 17812,
  kHelpSearchButton = 17813,
  kHelpWord = 17814,
  kHelpTopics = 17815,
  kHelpPageText = 17816,
  kHelpLinks = 17817,
  kHelpBack = 17818,
};

class CHelpViewerDlg : public CDialog2 {
 public:
  enum ListMode { kContents, kIndex, kSearch };

  CHelpViewerDlg();
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;      // Enter: search or look the word up in the index
  void OnCancel() override;  // Esc, Close and the close box close the window
  void PostNcDestroy() override;
  void OnActivate(platform::UINT state, platform::CWnd* other) override;

  // Shows a page; `remember` puts the page shown before on the Back list.
  void ShowPage(const HelpPage* page, bool remember = true);
  // Fills the list on the left.
  void ShowList(ListMode mode);
  void Back();

  const HelpPage* current = nullptr;
  ListMode mode = kContents;
  std::vector<const HelpPage*> history;
  std::vector<const HelpPage*> listed;  // the pages of the list's entries
};

// The open viewer, or null.
CHelpViewerDlg* TheHelpViewer();
// Opens the viewer (brought forward when open) at the page of a context
// number; false, and nothing opened, when there is none.
bool OpenHelpContext(platform::UINT context);
// Opens the page of an index keyword; with no such keyword (or several
// pages for it) the viewer shows the index at the word; false then.
bool OpenHelpKeyword(std::string_view keyword);
// Opens the viewer on its contents, at the page of a context when one is
// given and has a page.
void OpenHelpContents(platform::UINT context = 0);
void CloseHelpViewer();
// Makes the viewer the program's help: the Help buttons, the Help tool and
// the keyword and SPICE word help open it.
void InstallHelpHooks();
// The help of the active window (F1): its kind's page, or the contents.
void OnHelpContentsCommand();

}  // namespace kv
