// The main window's tool bars and the tool-bar sections of the settings
// file (see main_tool_bars.cpp).
#pragma once

namespace kv {

class CKeyFile;
class CMainFrame;

constexpr unsigned kCmdMainToolBar = 18431;
constexpr unsigned kCmdDefaultMainToolBar = 17302;

// Options > Main Tool Bar and Default Main Tool Bar on the main frame.
void InstallMainToolBarCommands(CMainFrame& frame);

// "Main Toolbar" and the window kinds' "... Default ToolBar" sections: "Pos"
// ("Top" or "Left", window kinds only) and each button's tag with "On" or
// "Off". "Tool Bitmaps": the user buttons' names and glyph rows. "Component
// Palette": "Bar 0" .. "Bar 8" with the palettes' names. "Tool Windows":
// written empty, its lines passed over.
int ToolBarSection(CKeyFile& file);
int ToolBitmapsSection(CKeyFile& file);
int ComponentPaletteSection(CKeyFile& file);
int ToolWindowsSection(CKeyFile& file);

}  // namespace kv
