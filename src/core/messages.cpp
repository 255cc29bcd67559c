#include "core/messages.h"
namespace kv {
int ReportMessage(const char*, ...) { return 0; }
int ReportMessageV(const char*, va_list) { return 0; }
void BuildMessageText(MessageRecord&, int, const void*, const void*, const char*, int, va_list) {}
int DeliverMessage(MessageRecord&) { return 0; }
char* LoadMessageHelp(int, int* exists) { if (exists) *exists = 0; return nullptr; }
MessageHooks& GetMessageHooks() { static MessageHooks h; return h; }
}  // namespace kv
