// Render devices of the native backend (declared without toolkit headers so
// the backend's sources can share them).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dc.h"

class QFont;

namespace kv::platform {

std::unique_ptr<RenderDevice> MakeImageRenderDevice(PixelImage& image);
std::unique_ptr<RenderDevice> MakePdfRenderDevice(const std::string& path);
struct PageSetup;
std::unique_ptr<RenderDevice> MakePageRenderDevice(const PageSetup& setup);
// The system's printers (CUPS), its default one first.
std::vector<std::string> SystemPrinterNames();
// The face the program asks for, mapped to a font we have.
std::string MapFontFace(const std::string& face);
// The toolkit's font for a logical font.
QFont MakeQtFont(const LogFont& font);

}  // namespace kv::platform
