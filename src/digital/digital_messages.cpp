// Messages of the digital side: set-up and stimulus errors on a part.
#include <cctype>
#include <string>

#include "core/message_texts.h"
#include "digital/digital_netlist.h"
#include "engine/engine_messages.h"

namespace kv {

int ReportDigitalPartError(int partIndex, int id, const char* a, const char* b, const char* c) {
  const auto& parts = gDigital.circuit.parts;
  const std::string name =
      partIndex >= 0 && partIndex < int(parts.size()) ? parts[size_t(partIndex)].name : std::string();
  // Every conversion of the text takes the next argument as text, so a part's
  // own text can never act as a format.
  const char* args[3] = {a, b, c};
  int next = 0;
  std::string text;
  for (const char* f = MessageTextWithoutSeverity(LoadStringText(id)); *f; ++f) {
    if (*f != '%') {
      text += *f;
      continue;
    }
    if (f[1] == '%') {
      text += '%';
      ++f;
      continue;
    }
    while (f[1] && !std::isalpha(static_cast<unsigned char>(f[1]))) ++f;
    if (f[1]) ++f;
    if (next < 3 && args[next]) text += args[next];
    ++next;
  }
  ReportEngineMessage(id, text, name);
  return 15055;
}

}  // namespace kv
