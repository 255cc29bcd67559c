#include "resources/program_resources.h"

#include "core/message_texts.h"
#include "platform/resource_registry.h"

namespace kv {

extern const char kMainResources[];
extern const char kMainStrings[];
extern const char kDialogResources[];
extern const char kPlotResources[];
extern const char kAnalysisToolResources[];
extern const char kFilterResources[];
extern const char kRunViewResources[];
extern const char kLibraryEditorResources[];
extern const char kComponentEditorResources[];
extern const char kGraph3DResources[];

const std::vector<const char*>& ProgramResourceTexts() {
  static const std::vector<const char*> texts = {kMainResources, kMainStrings, kDialogResources, kPlotResources,
                                                 kAnalysisToolResources, kFilterResources, kRunViewResources,
                                                 kLibraryEditorResources, kComponentEditorResources,
                                                 kGraph3DResources};
  return texts;
}

namespace {
const char* StringTableLookup(int id) {
  // A text of the program's own message table stands in no resource text
  // in other words (the resource tests check it): it is answered from the
  // strings registered so far, without parsing every string table to look
  // for an id none holds (a batch run's status line asked for one).
  const std::string* s = OwnMessageText(id) ? platform::FindRegisteredString(platform::UINT(id))
                                            : platform::FindString(platform::UINT(id));
  return s ? s->c_str() : nullptr;
}

// One text's blocks of one kind.
template <const char* Text, platform::ResourceKind Kind>
void LoadKind() {
  LoadResourceText(Text, Kind);
}

// Each kind of each text is parsed when a resource of that kind is looked
// up that no earlier text holds: a batch run opens no dialog and presses no
// key, so it parses the main menu and the main strings alone. `kinds` are
// those the text holds (the resource tests check that what the first
// lookups parse is what a whole parse gives).
template <const char* Text>
void DeferText(unsigned kinds) {
  if (kinds & platform::kMenuResource)
    platform::DeferResources(platform::kMenuResource, &LoadKind<Text, platform::kMenuResource>);
  if (kinds & platform::kAccelResource)
    platform::DeferResources(platform::kAccelResource, &LoadKind<Text, platform::kAccelResource>);
  if (kinds & platform::kStringResource)
    platform::DeferResources(platform::kStringResource, &LoadKind<Text, platform::kStringResource>);
  if (kinds & platform::kDialogResource)
    platform::DeferResources(platform::kDialogResource, &LoadKind<Text, platform::kDialogResource>);
}
}  // namespace

std::vector<ResourceError> LoadProgramResources() {
  // In load order.
  DeferText<kMainResources>(platform::kMenuResource | platform::kAccelResource);
  DeferText<kMainStrings>(platform::kStringResource);
  DeferText<kDialogResources>(platform::kDialogResource);
  DeferText<kPlotResources>(platform::kStringResource | platform::kDialogResource);
  DeferText<kAnalysisToolResources>(platform::kMenuResource | platform::kStringResource | platform::kDialogResource);
  DeferText<kFilterResources>(platform::kStringResource | platform::kDialogResource);
  DeferText<kRunViewResources>(platform::kMenuResource | platform::kStringResource | platform::kDialogResource);
  DeferText<kLibraryEditorResources>(platform::kStringResource | platform::kDialogResource);
  DeferText<kComponentEditorResources>(platform::kStringResource | platform::kDialogResource);
  DeferText<kGraph3DResources>(platform::kAccelResource | platform::kStringResource | platform::kDialogResource);
  SetStringTableLookup(&StringTableLookup);
  return {};
}

}  // namespace kv
