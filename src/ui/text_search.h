// Search and replace in the text of a circuit or SPICE text window: the
// Search dialog (17214) and the Replace dialog (17218), one find text, one
// replace text and the Whole Word switch for the whole program, and the two
// history lists the settings file keeps.
#pragma once

#include <string>
#include <string_view>

#include "ui/dialog_bases.h"

namespace kv {

class CCTDraw;
class CKeyFile;
class HistoryList;

constexpr platform::UINT kSearchDialogId = 17214;
constexpr platform::UINT kReplaceDialogId = 17218;
constexpr platform::UINT kIdFindWhat = 10;
constexpr platform::UINT kIdReplaceWith = 205;
constexpr platform::UINT kIdWholeWord = 5706;
constexpr platform::UINT kIdFindNext = 5730;
constexpr platform::UINT kIdReplaceOne = 5731;
constexpr platform::UINT kIdReplaceAll = 5732;
constexpr platform::UINT kIdReplaceClose = 23;
constexpr platform::UINT kIdReplaceResult = 1318;
constexpr int kSearchTextMax = 255;

struct SearchSettings {
  std::string findText;
  std::string replaceText;
  int wholeWord = 0;
};
SearchSettings& GetSearchSettings();

// "Last Used Text Area Search Text" and "Last Used Text Area Replace Text".
HistoryList& SearchTextHistory();
HistoryList& ReplaceTextHistory();
int SerializeSearchTexts(CKeyFile& file);
int SerializeReplaceTexts(CKeyFile& file);

// The first match of `pattern` in `text` at or after `from`, ignoring case;
// with `wholeWord` a match next to a letter, digit or '_' does not count
// (the character before is not looked at when the match begins at `from`).
// -1 when there is none; an empty pattern matches nothing.
int FindInText(std::string_view text, int from, std::string_view pattern, bool wholeWord);

class SearchDialog : public CDialog2 {
 public:
  SearchDialog(platform::UINT templateId, CCTDraw* view);

  // Selects the next occurrence (wrapping to the start); with a replace
  // text an occurrence that is already selected is replaced first. 6 found,
  // 2 not found (with `report` the warning "No items found.").
  static int FindNext(CCTDraw* view, const std::string& find, const std::string* replace, bool report);
  // Replaces every occurrence as one undo step "Replace All"; the count.
  static int ReplaceAll(CCTDraw* view, const std::string& find, const std::string& replace);

  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  void ReadControls(bool replaceToo);
  void UpdateButtons();
  CCTDraw* view_;
};

// Edit > Find... (with the dialog) and Repeat Last Find (without it).
void OnTextSearch(CCTDraw* view, bool dialog);
// Edit > Replace...
void OnTextReplace(CCTDraw* view);

}  // namespace kv
