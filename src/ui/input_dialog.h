// The small text-input dialogs (texts, comments, pin names, page names),
// all run from one descriptor the caller fills.
#pragma once

#include "platform/window_types.h"

namespace kv {

namespace platform {
class CWnd;
struct CPoint;
}  // namespace platform

// Dialog templates run through a descriptor.
constexpr platform::UINT kInputTextColor = 3100;   // multi-line, font and colour
constexpr platform::UINT kInputText = 3105;        // multi-line, font
constexpr platform::UINT kInputPinAnalog = 3109;   // Analog / Digital, hidden pin
constexpr platform::UINT kInputPin = 3110;
constexpr platform::UINT kInputPinInOut = 3111;    // Input / Output
constexpr platform::UINT kInputPinEnable = 3112;   // Enable / Reference
constexpr platform::UINT kInputPinPath = 3113;     // Input and Output names
constexpr platform::UINT kInputPinChoice = 3114;   // Path / Enable / Reference
constexpr platform::UINT kInputRenamePage = 12202;

// Controls of those templates.
constexpr platform::UINT kInputEdit = 10;
constexpr platform::UINT kInputSecondEdit = 205;
constexpr platform::UINT kInputDelete = 25;
constexpr platform::UINT kInputRadioFirst = 5900;
constexpr platform::UINT kInputPathInputLabel = 5906;
constexpr platform::UINT kInputPathOutputLabel = 5907;
constexpr platform::UINT kInputHiddenPin = 5908;
constexpr platform::UINT kInputHiddenPinLabel = 5909;

struct InputDlgDesc {
  enum Flags : unsigned {
    kFont = 0x1,
    kColoredText = 0x2,
    kTwoFields = 0x40,
    kSavedPosition = 0x80,
    kCaption = 0x100,
    kReadOnly = 0x200,
    kFocusText = 0x400,
    kHelpId = 0x800,
  };

  char* text = nullptr;         // owned; the first field, in and out
  int textLimit = 0;            // with the terminator; 0 no limit
  char* secondText = nullptr;   // owned; with kTwoFields
  int secondLimit = 0;
  const char* caption = nullptr;
  unsigned flags = 0;
  char choice = 0;              // 'a' 'd' analog/digital, 'i' 'o' input/output, 'e' 'r' enable/reference
  platform::CWnd* parent = nullptr;  // none: the main window
  platform::UINT templateId = 0;
  int* hiddenFlag = nullptr;    // the "Hidden pin" box of 3109
  platform::CPoint* position = nullptr;
  platform::UINT helpId = 0;

  void Clear();
  void Free();
  // Runs the dialog: IDOK, IDCANCEL or kInputDelete.
  int Run();
};

}  // namespace kv
