#include "engine/sim_options.h"

namespace kv {

const SimOptionRow kSimOptionRows[] = {
    {"ABSTOL", "1pA"}, {"VNTOL", "1u"},   {"RELTOL", "1m"},  {"CHGTOL", ".01pC"},
    {"GMIN", "1p"},    {"PIVREL", "1m"},  {"PIVTOL", ".1p"}, {"TRTOL", "7"},
    {"ITL1", "100"},   {"ITL2", "50"},    {"ITL4", "10"},    {"RMIN", "1u"},
    {"TNOM", "27"},    {"DEFW", "100u"},  {"DEFL", "100u"},  {"DEFAD", "0"},
    {"DEFAS", "0"},    {"NUMERIC_DERIVATIVE", "0"},          {"TRYTOCOMPACT", "0"},
    {"METHOD", "TRAP"},
};
const int kSimOptionRowCount = sizeof(kSimOptionRows) / sizeof(kSimOptionRows[0]);

SimOption gSimOptions;
RunValues gRunValues;

void ResetSimOptions() { gSimOptions = SimOption{}; }
void ResetRunValues() { gRunValues = RunValues{}; }

}  // namespace kv
