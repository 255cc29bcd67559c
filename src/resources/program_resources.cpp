#include "resources/program_resources.h"

#include "core/message_texts.h"
#include "platform/resource_registry.h"

namespace kv {

extern const char kMainResources[];
extern const char kMainStrings[];
extern const char kDialogResources[];

const std::vector<const char*>& ProgramResourceTexts() {
  static const std::vector<const char*> texts = {kMainResources, kMainStrings, kDialogResources};
  return texts;
}

namespace {
const char* StringTableLookup(int id) {
  const std::string* s = platform::FindString(platform::UINT(id));
  return s ? s->c_str() : nullptr;
}

// The dialog templates are the larger part of the resources and a batch run
// opens none: they are parsed when the first dialog is looked up.
void LoadDialogResources() { LoadResourceText(kDialogResources); }
}  // namespace

std::vector<ResourceError> LoadProgramResources() {
  std::vector<ResourceError> errors;
  for (const char* text : ProgramResourceTexts()) {
    if (text == kDialogResources) {
      platform::DeferDialogTemplates(&LoadDialogResources);
      continue;
    }
    std::vector<ResourceError> e = LoadResourceText(text);
    errors.insert(errors.end(), e.begin(), e.end());
  }
  SetStringTableLookup(&StringTableLookup);
  return errors;
}

}  // namespace kv
