// File > Translate > Schematic to Printed Circuit Board of a schematic
// window: the dialog, then the netlist and its report written and shown.
#pragma once

namespace kv {

class CCirDraw;

void TranslateSchematicToPcb(CCirDraw& view);

}  // namespace kv
