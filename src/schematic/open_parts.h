// Every part record of the open circuits: the parts of each schematic
// window, those its undo steps keep and those on the program's clipboard.
// A change of the component libraries (the Component Editor) walks them to
// link each part to its definition again.
#pragma once

#include <functional>

namespace kv {

struct SchematicItem;
class CCirDraw;

// Visits each part with its window (none for the clipboard's parts).
void ForEachOpenPart(const std::function<void(SchematicItem&, CCirDraw*)>& visit);
// Every open schematic window.
void ForEachSchematicWindow(const std::function<void(CCirDraw&)>& visit);

}  // namespace kv
