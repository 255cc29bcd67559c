// The message dialog: the text of a message with its icon, the separate
// detail box, the "Don't warn me anymore." check box, the message's help text
// and the buttons its style asks for (up to Yes, Yes to All, No, No to All,
// Cancel). It runs through the modal runner like every other dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/message_sink.h"
#include "ui/dialog_bases.h"

namespace kv {

constexpr platform::UINT kMessageDialogId = 1023;
constexpr platform::UINT kMessageTextId = 101;
constexpr platform::UINT kMessageDetailId = 109;
constexpr platform::UINT kMessageHelpEditId = 10;
constexpr platform::UINT kMessageCheckId = 112;
constexpr platform::UINT kMessageHelpButton = 21;
constexpr platform::UINT kMessageSyntaxButton = 34;

class MessageDialog : public CDialog2 {
 public:
  explicit MessageDialog(const platform::MessageOutput& message);
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnCancel() override;

  // The buttons shown, in order (ids as the message routine returns them).
  const std::vector<platform::UINT>& Buttons() const { return buttons_; }
  const platform::MessageOutput& Message() const { return message_; }
  bool HelpShown() const { return helpShown_; }

 private:
  void ToggleHelp();
  platform::MessageOutput message_;
  std::vector<platform::UINT> buttons_;
  bool helpShown_ = false;
  int helpGrow_ = 0;
};

// Label of a message-box button id ("&OK", "Yes to &All", ...).
const char* MessageButtonLabel(platform::UINT id);

// Shows a message in the dialog; the hook the message routine calls.
int ShowMessageDialog(const platform::MessageOutput& message);
// Installs ShowMessageDialog as the message routine's dialog.
void InstallMessageDialog();

}  // namespace kv
