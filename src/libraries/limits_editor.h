// The model parameter limits as the user meets them: Options > Model
// Parameter Limits Editor, which edits the minimum and maximum of every
// parameter of every analog model type and keeps them in the user's file,
// and Windows > Check Model Library Parameters, which checks every model of
// every model library against them into the report "Sanity.doc".
#pragma once

#include <string>

#include "platform/window_types.h"

namespace kv {

namespace platform { class CWnd; }

enum LimitsEditorId : platform::UINT {
  kLimitsEditorDialog = 20600, kLimitsTypes = 20601, kLimitsFirstName = 20602, kLimitsFirstDefault = 20610,
  kLimitsFirstMin = 20618, kLimitsFirstMax = 20626, kLimitsScrollBar = 20634, kLimitsDefault = 1059,
  kCmdCheckModelLibraries = 17313,
};
constexpr int kLimitsRows = 8;

// Options > Model Parameter Limits Editor: OK writes "user.san" (a failed
// write is reported and the editor stays open), Cancel puts back the limits
// it found.
void RunParameterLimitsEditor(platform::CWnd* owner);

// Windows > Check Model Library Parameters: the report written into
// "Sanity.doc" of the program's folder and shown in a text window; its path.
std::string RunModelLibraryCheck();

}  // namespace kv
