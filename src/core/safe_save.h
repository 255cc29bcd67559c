// Saving a file safely: the new content is written under a temporary name
// beside the file, put through to the disk, and only then renamed over the
// old file. A crash, a full disk or a failed write leaves the old file (or,
// while the rename runs, its backup), never a truncated one. Every writer
// of a file the user or the program keeps (circuits, libraries, indexes)
// saves this way.
#pragma once

#include <string>

namespace kv {

// The temporary a save of target writes first: target + "$$TEMP$$"
// (AMP.CIR$$TEMP$$ in AMP.CIR's folder). A target that is a symbolic link
// is saved through to the file it names, so the temporary lies beside that.
std::string SafeSaveTempPath(const std::string& target);

// Puts the finished, closed temporary in place of target: its data is synced
// to the disk, then it is renamed over target and the folder is synced. With
// keepBackup the previous file becomes target + "_bak" (an older backup is
// deleted first; a missing previous file, as at the first save, is no error)
// and at any time either the previous file or its backup exists. The new
// file takes the previous one's permissions; a link stays a link to it. 0,
// or 16000 + errno with the temporary removed and target as it was.
int ReplaceWithSavedFile(const std::string& temporary, const std::string& target, bool keepBackup);

}  // namespace kv
