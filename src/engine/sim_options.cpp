#include "engine/sim_options.h"

#include <strings.h>

#include "core/numbers.h"

namespace kv {

const SimOptionRow kSimOptionRows[] = {
    {"ABSTOL", "1pA", &SimOption::ABSTOL, nullptr},
    {"VNTOL", "1u", &SimOption::VNTOL, nullptr},
    {"RELTOL", "1m", &SimOption::RELTOL, nullptr},
    {"CHGTOL", ".01pC", &SimOption::CHGTOL, nullptr},
    {"GMIN", "1p", &SimOption::GMIN, nullptr},
    {"PIVREL", "1m", &SimOption::PIVREL, nullptr},
    {"PIVTOL", ".1p", &SimOption::PIVTOL, nullptr},
    {"TRTOL", "7", &SimOption::TRTOL, nullptr},
    {"ITL1", "100", nullptr, &SimOption::ITL1},
    {"ITL2", "50", nullptr, &SimOption::ITL2},
    {"ITL4", "10", nullptr, &SimOption::ITL4},
    {"RMIN", "1u", &SimOption::RMIN, nullptr},
    {"TNOM", "27", &SimOption::TNOM, nullptr},
    {"DEFW", "100u", &SimOption::DEFW, nullptr},
    {"DEFL", "100u", &SimOption::DEFL, nullptr},
    {"DEFAD", "0", &SimOption::DEFAD, nullptr},
    {"DEFAS", "0", &SimOption::DEFAS, nullptr},
    {"NUMERIC_DERIVATIVE", "0", nullptr, &SimOption::NUMERIC_DERIVATIVE},
    {"TRYTOCOMPACT", "0", nullptr, &SimOption::TRYTOCOMPACT},
    {"METHOD", "TRAP", nullptr, &SimOption::METHOD},
    {"DIGDRVF", "2", &SimOption::DIGDRVF, nullptr},
    {"DIGDRVZ", "20K", &SimOption::DIGDRVZ, nullptr},
    {"DIGERRDEFAULT", "20", nullptr, &SimOption::DIGERRDEFAULT},
    {"DIGERRLIMIT", "10K", nullptr, &SimOption::DIGERRLIMIT},
    {"DIGFREQ", "10GHz", &SimOption::DIGFREQ, nullptr},
    {"DIGINITSTATE", "0", nullptr, &SimOption::DIGINITSTATE},
    {"DIGIOLVL", "2", nullptr, &SimOption::DIGIOLVL},
    {"DIGMNTYMX", "2", nullptr, &SimOption::DIGMNTYMX},
    {"DIGMNTYSCALE", "0.4", &SimOption::DIGMNTYSCALE, nullptr},
    {"DIGOVRDRV", "3", &SimOption::DIGOVRDRV, nullptr},
    {"DIGTYMXSCALE", "1.6", &SimOption::DIGTYMXSCALE, nullptr},
    {"NOOUTMSG", "0", nullptr, &SimOption::NOOUTMSG},
};
const int kSimOptionRowCount = sizeof(kSimOptionRows) / sizeof(kSimOptionRows[0]);

bool SetSimOption(SimOption& options, const char* name, const char* text) {
  for (const auto& row : kSimOptionRows) {
    if (strcasecmp(row.name, name) != 0) continue;
    if (row.integer == &SimOption::METHOD) {
      if (strcasecmp(text, "GEAR") == 0) options.METHOD = 0;
      else if (strcasecmp(text, "TRAP") == 0) options.METHOD = 1;
      else return false;
      return true;
    }
    const double value = ParseNumber(text);
    if (NumberParseError()) return false;
    if (row.real) options.*row.real = value;
    else options.*row.integer = static_cast<int>(value);
    return true;
  }
  return false;
}

static SimOption DefaultSimOptions() {
  SimOption options;
  for (const auto& row : kSimOptionRows) SetSimOption(options, row.name, row.defaultText);
  return options;
}

SimOption gSimOptions = DefaultSimOptions();
RunValues gRunValues;

void ResetSimOptions() { gSimOptions = DefaultSimOptions(); }
void ResetRunValues() { gRunValues = RunValues{}; }

}  // namespace kv
