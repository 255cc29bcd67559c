#include "filter/filter_design.h"

namespace kv {

int CFilterDesign::BuildCircuit(int, int) { return 0; }

}  // namespace kv
