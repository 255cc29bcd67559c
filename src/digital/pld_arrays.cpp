#include "digital/pld_arrays.h"

#include "digital/digital_netlist.h"

namespace kv {

int BuildPldPrimitives(int, int, int*) { return 0; }
int EvaluatePldArray(int) { return kLevelX; }
int ReadJedecFile(int, const std::string&, PldDataRecord&) { return 0; }
int ParsePldData(int, const std::string&, PldDataRecord&) { return 0; }

}  // namespace kv
