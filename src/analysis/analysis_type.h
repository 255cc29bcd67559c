// The analyses a circuit runs, numbered as the Analysis menu, the limits
// records and the numeric output files (.TNO, .ANO, .DNO) order them.
#pragma once

namespace kv {

enum AnalysisType : int { kAnalysisTransient = 0, kAnalysisAc = 1, kAnalysisDc = 2 };

}  // namespace kv
