// Path texts: the program writes paths with "\" and "/" alike; on this system
// both are separators, a leading separator makes a path absolute, and a path
// that has no exact match on disk names a file whose name differs only in
// letter case (library and settings names are spelled in several cases).
#pragma once

#include <string>
#include <string_view>

namespace kv::platform {

constexpr int kMaxPath = 260;  // longest path the file formats and buffers carry

inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// Every "\" becomes "/".
std::string NormalizeSeparators(std::string_view path);

// True when the path begins with a separator.
bool IsAbsolutePath(std::string_view path);

// True when the path holds a separator anywhere (a directory part).
bool HasDirectoryPart(std::string_view path);

// The absolute form of a path: separators normalised, relative paths taken
// from the current directory, "." and ".." components folded, repeated
// separators merged. The file need not exist. A trailing separator is kept.
std::string MakeAbsolutePath(std::string_view path);

// Joins a folder and a name with exactly one "/" between them.
std::string JoinPath(std::string_view folder, std::string_view name);

// The existing file or folder the path names: the path itself when it exists
// as spelled, else the path with each component matched against its folder
// without regard to ASCII letter case (an exact match is preferred in each
// folder). When no such file exists, the path with as many leading components
// matched as exist, the rest as given (so a new file is created in the folder
// that does exist, spelled as the caller spelled it). Separators normalised.
std::string ResolvePathCase(std::string_view path);

// The path a file is written to (created, replaced, renamed to): its folders
// found as ResolvePathCase finds them, its own name exactly as spelled, so
// an output never lands in another file whose name differs only in letter
// case (rc.cir and RC.cir write rc.DNO and RC.DNO).
std::string ResolveWritePath(std::string_view path);

// ASCII-only case-insensitive equality (never the locale).
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace kv::platform
