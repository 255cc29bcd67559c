// Saving a file safely: the new content is written under a temporary name
// beside the file, put through to the disk, and only then renamed over the
// old file. A crash, a full disk or a failed write leaves the old file (or,
// while the rename runs, its backup), never a truncated one. Every writer
// of a file the user or the program keeps (circuits, libraries, indexes)
// saves this way.
#pragma once

#include <string>

namespace kv {

// Which file a save of a name replaces: a file that exists under the name
// in another letter case (a file the program read under a name the Parts
// spell in capitals), or the name as spelled (an output named after its
// circuit: rc.cir and RC.cir write rc.DNO and RC.DNO).
enum class SaveName { kAnyCase, kExact };

// Creates the temporary a save of target writes first, beside the file the
// target names (a symbolic link is saved through to its file): target +
// "$$TEMP$$" + this process's id + a random part, made exclusively, so two
// saves of one file (two programs, two runs) never share one. Temporaries of
// the target left by processes that are gone (a crash, a kill) are removed
// first. A name longer than a folder takes fails at once. 0 and the
// temporary's path, or 16000 + errno.
int CreateSaveTemporary(const std::string& target, std::string& temporary, SaveName name = SaveName::kAnyCase);

// Puts the finished, closed temporary in place of target: its data is synced
// to the disk, then it is renamed over target and the folder is synced. With
// keepBackup the previous file becomes target + "_bak" (an older backup is
// replaced; a missing previous file, as at the first save, is no error). The
// target's name never goes missing: the new file replaces the previous one
// in one rename, the backup being a second name of it (a link) made before;
// a name with no room for "_bak" gives up its end for the backup's. The new
// file takes the previous one's permissions; a link stays a link to it. 0,
// or 16000 + errno with the temporary removed and target as it was.
int ReplaceWithSavedFile(const std::string& temporary, const std::string& target, bool keepBackup,
                         SaveName name = SaveName::kAnyCase);

}  // namespace kv
