// The Add Part wizard of the Component Editor: one new component built page
// by page (name, kind, the file of its model, subcircuit or macro, shape,
// memo, palette, what it displays, whether its parts take its name), and
// the model files made known to the master library "nom.lib".
#pragma once

#include <string>

#include "circuit/component_def.h"

namespace kv {

namespace platform {
class CWnd;
}

// Page templates and their controls.
enum ComponentWizardId : unsigned {
  kCwDefinitionPage = 12600,
  kCwNamePage = 12601,
  kCwShapePage = 12602,
  kCwMemoPage = 12603,
  kCwPalettePage = 12604,
  kCwDisplayPage = 12605,
  kCwAssignPage = 12606,
  kCwFinishPage = 12607,
  kCwFilePage = 12608,
  kCwBrowse = 12609,
  kCwFileLabel = 12610,
  kCwAssignText = 12611,
  kCwFile = 12612,
  kCwShowAll = 12618,
  kCwModelText = 12623,
  kCwValueText = 12624,
  kCwCopyFile = 13026,
  kCwName = 12301,
  kCwShapes = 12302,
  kCwKinds = 12303,
  kCwPalettes = 12315,
  kCwMemo = 12327,
  kCwAssign = 12320,
  kCmdAddPartWizard = 12310,
};

// What the wizard built when the user finished it.
struct NewComponent {
  ComponentDef def;
  std::string file;   // the file of its model, subcircuit or macro, as typed
  bool copyFile = true;
};

// Runs the wizard; true when it ended with Finish.
bool RunAddPartWizard(platform::CWnd* parent, NewComponent& out);

// Makes a model file known to the master library: resolved in the library
// folders; with `copy` copied into the first library folder (an existing
// file there is kept) and named by its bare name; then its ".lib" line is
// added. 0 or the error of the copy or of the master library's write.
int AddLibraryFile(const std::string& name, bool copy);
// Appends `.lib "name"` to "nom.lib" unless a master library already names
// that file (or is that file); an installed program's "nom.lib" is never
// written: the line goes to the user's master library instead. 0 or the
// write error (16000 + errno).
int AddToMasterLibrary(const std::string& name);
// The ".SUBCKT" statement of the subcircuit `name` in a library file
// (upper-cased, continuations joined); empty when none.
std::string ReadSubcktHeader(const std::string& file, const std::string& name);
// The folder model files are copied to: the first library folder.
std::string FirstLibraryFolder();

}  // namespace kv
