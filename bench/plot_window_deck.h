// The transient plot window of a SPICE text deck in the running program,
// for the benchmarks that time runs drawn in the window.
#pragma once

#include <fstream>
#include <string>

#include "app/open_documents.h"
#include "engine/engine_modes.h"
#include "platform/program_folder.h"
#include "platform/win_app.h"
#include "plot/analysis_window.h"
#include "ui/file_kinds.h"
#include "ui/text_window.h"

namespace kv::bench {

// `deck` written as `name` into the program folder, opened in its text
// window and its transient analysis entered: the plot view, or null.
inline CG2DDraw* OpenTransientPlot(const std::string& name, const char* deck) {
  const std::string path = platform::ProgramFolder() + "/" + name;
  std::ofstream(path, std::ios::binary) << deck;
  auto* frame = dynamic_cast<CTxtFrame*>(OpenFileByKind(path, kDocSpiceText));
  platform::PumpPendingMessages();
  if (!frame) return nullptr;
  RunAnalysisMode(frame->TextView(), kAnalysisTransient);
  return AnalysisPlotView();
}

}  // namespace kv::bench
