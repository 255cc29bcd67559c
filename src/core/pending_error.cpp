#include "core/pending_error.h"
namespace kv {
PendingErrorState& PendingError() { static PendingErrorState s; return s; }
int SetErrorMessage(int, ...) { return 15060; }
void SetErrorText(const char*) {}
void SetErrorFileName(const char*) {}
void SetErrorText2(const char*) {}
void ClearErrorText() {}
const char* GetErrorText(char* buffer, int size, int*) { if (size > 0) buffer[0] = 0; return nullptr; }
void SetHelpKeywordHook(HelpKeywordFn) {}
void ShowHelpKeyword(void*, const char*) {}
void SetStartupStringsFreer(StartupFreeFn) {}
void FreeStartupStrings() {}
}  // namespace kv
