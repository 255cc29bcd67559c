// The program's resource format: a plain text of blocks, one statement a line.
//
//   MENU 128                          a menu; POPUP blocks nest
//     POPUP "&File"
//       ITEM 11400 "&New...\tCtrl+N"  id and text; flags may follow: GRAYED CHECKED BREAK
//       SEPARATOR
//     END
//   END
//   ACCELERATORS 514                  key and command
//     Ctrl+P      57607
//     Ctrl+Num+   17504
//   END
//   STRINGS                           id and text ("long prompt\nshort text")
//     14063 "%WQuit Kirvane?"
//   END
//   DIALOG 1023 0 0 240 60 "Caption" FONT 8 "MS Sans Serif"
//     CONTROL Static 101 "" 7 7 226 20              class, id, text, x y w h
//     CONTROL Edit 109 "" 7 30 226 30 MULTILINE READONLY HIDDEN
//   END
//
// Texts are in double quotes with the escapes \t \n \r \" \\. A line whose
// first character is ';' is a comment. Dialog positions are dialog units.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct ResourceError {
  int line;
  std::string text;
};

// Parses a resource text and registers everything in it with the window
// system. Returns the errors found (a statement with an error is skipped).
// `kinds` (bits of platform::ResourceKind) limits it to the blocks of those
// kinds: the others are only read past, for their ends.
std::vector<ResourceError> LoadResourceText(std::string_view text, unsigned kinds = 15);

// Parses a key name such as "Ctrl+Shift+F", "Alt+1", "F10", "Ctrl+Num+",
// "Shift+Delete"; false when the name is not a key.
bool ParseKeyName(std::string_view name, int* key, unsigned* modifiers);

}  // namespace kv
