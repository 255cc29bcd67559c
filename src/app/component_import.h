// The Component Editor's import wizard: the subcircuits of a SPICE library
// become components of the current group, each drawn like a component of
// the same pins (its template), a generic one without a shape when none
// exists; a suffix may first be appended to every subcircuit name of the
// file; the file is then made known to the master library.
#pragma once

#include <string>
#include <vector>

namespace kv {

struct ComponentLibrary;
struct ComponentGroup;
namespace platform {
class CWnd;
}

enum ComponentImportId : unsigned {
  kCiFilePage = 13000,
  kCiSuffixPage = 13001,
  kCiImportPage = 13002,
  kCiBrowse = 13016,
  kCiAppend = 13017,
  kCiStatus = 13020,
  kCiFile = 13023,
  kCiSuffix = 13024,
  kCiCopy = 12622,
  kCiTemplateDialog = 13029,
  kCiTemplates = 13028,
  kCmdImportWizard = 12347,
  kCmdExportKv6 = 12348,
};

// Runs the wizard for the group of a library; true when it added components.
bool RunComponentImport(platform::CWnd* parent, ComponentLibrary& library, ComponentGroup& group);

// Appends the suffix to every subcircuit name the file defines at its top
// level and calls; the file is written again through a temporary, so a
// failed write leaves it as it was. The status lines.
std::vector<std::string> AppendSubcktSuffix(const std::string& path, const std::string& suffix);

// The names of the subcircuits the file's subcircuit calls ("X" lines) use.
std::vector<std::string> CollectCalledSubckts(const std::string& path);

}  // namespace kv
