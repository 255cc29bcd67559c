// Window classes: named sets of window traits (double clicks, cursor,
// background colour index, icon) that windows of the class share. The
// program registers its classes at start-up and removes them at exit.
#pragma once

#include <string>
#include <string_view>

namespace kv::platform {

enum : unsigned { CS_VREDRAW = 1, CS_HREDRAW = 2, CS_DBLCLKS = 8 };
// Mouse cursor shapes (the class cursor of a window, or one set for it);
// Image: one of the program's own cursor pictures (CursorImage).
enum class ClassCursor { Arrow, IBeam, Wait, Cross, SizeAll, SizeWE, SizeNS, Blank, Image };

// A cursor picture of the program's own: rows of up to 32 characters, '.'
// clear, '#' black, '+' white, and the hot spot (the pixel that points).
// `id` names it (the program's cursor number); it must not change later.
struct CursorImage {
  int id = 0;
  int hotX = 0, hotY = 0;
  std::string rows[32];
};

struct WindowClass {
  std::string name;
  unsigned style = 0;
  ClassCursor cursor = ClassCursor::Arrow;
  int backgroundColor = -1;  // colour index + 1 as the system counts it; -1 none
  int icon = 0;              // icon resource id, 0 none
};

// False when a class of that name is already registered.
bool RegisterWindowClass(const WindowClass& windowClass);
bool UnregisterWindowClass(std::string_view name);
const WindowClass* FindWindowClass(std::string_view name);
void ClearWindowClasses();

}  // namespace kv::platform
