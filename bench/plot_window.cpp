// A 10,000-point transient drawn live in the analysis plot window, against
// the same run with no window: from Run to the last curve drawn (every new
// segment drawn as the run goes, the rescales at 25% and 50% of the run and
// the full redraw at its end, the screen copy included) beside the run that
// only stores its points. The window runs on the toolkit's offscreen
// platform, so the figures hold the drawing into the backing image and the
// toolkit's paint, not a display server's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/main_app.h"
#include "engine/engine_modes.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "platform/dialog.h"
#include "platform/native_backend.h"
#include "platform/program_folder.h"
#include "platform/win_app.h"
#include "plot/analysis_window.h"
#include "plot_window_deck.h"

namespace {

// Two curves over 10,000 stored points: the RC step and its source.
const char kDeck[] =
    "rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n.tran 0.5u 5m 0 0.5u\n"
    ".plot tran v(a) v(in)\n.end\n";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int StoredPoints(const kv::CG2DDraw& view) {
  return view.curves.empty() ? 0 : view.curves[0]->currentSample + 1;
}

// The run with no window: the view stores every point, draws nothing.
double RunWithoutWindow(int* points) {
  kv::NetlistCircuit circuit;
  circuit.currentAnalysis = kv::kAnalysisTransient;
  if (kv::BuildCircuit(circuit, kDeck, "rc.ckt") != 0) return -1;
  kv::CG2DDraw view;
  view.AttachCircuit(&circuit, kv::platform::ProgramFolder() + "/headless.ckt");
  const auto start = std::chrono::steady_clock::now();
  const int code = view.RunAnalysis(kv::kAnalysisTransient);
  const double seconds = Seconds(start);
  *points = StoredPoints(view);
  kv::ReleaseBuild(circuit);
  return code == 0 ? seconds : -1;
}

// Run (F2's command) to the last curve drawn and copied to the screen.
double RunInWindow(kv::CG2DDraw& view, int* points) {
  const auto start = std::chrono::steady_clock::now();
  view.SendMessage(kv::platform::WM_COMMAND, kv::platform::MAKEWPARAM(kv::kCmdRun, 0));
  kv::platform::PumpPendingMessages();
  const double seconds = Seconds(start);
  *points = StoredPoints(view);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!kv::platform::InstallNativeBackend(argc, argv)) return 1;
  kv::platform::UseTemporaryProgramFolder();
  kv::platform::SetModalRunner([](kv::platform::CDialog& d) {
    d.EndDialog(kv::platform::IDCANCEL);
    return int(kv::platform::IDCANCEL);
  });
  int code = 0;
  // The runs without a window first: one engine serves one built circuit
  // at a time.
  double bestHeadless = 1e30;
  int headlessPoints = 0;
  for (int i = 0; i < 3; ++i) {
    const double headless = RunWithoutWindow(&headlessPoints);
    if (headless < 0) code = 2;
    else bestHeadless = std::min(bestHeadless, headless);
  }
  {
    kv::CMainApp app("");
    if (!app.InitInstance()) return 1;
    kv::platform::PumpPendingMessages();
    kv::CG2DDraw* view = kv::bench::OpenTransientPlot("rc.ckt", kDeck);
    if (!view) return 1;
    const auto& image = view->BackingImage();
    std::printf("plot window %d x %d pixels, offscreen\n", image.Width(), image.Height());

    double bestWindow = 1e30;
    int windowPoints = 0;
    // Best of three, the first warming caches and heap.
    for (int i = 0; i < 3; ++i) bestWindow = std::min(bestWindow, RunInWindow(*view, &windowPoints));
    std::printf("10,000-point transient, 2 curves (%d points stored drawn, %d without a window)\n", windowPoints,
                headlessPoints);
    std::printf("  Run to last curve drawn: %8.1f ms\n", bestWindow * 1e3);
    std::printf("  run without drawing:     %8.1f ms\n", bestHeadless * 1e3);
    std::printf("  ratio drawn / not drawn: %8.2f\n", bestWindow / bestHeadless);
    kv::LeaveAnalysisMode();
    kv::platform::PumpPendingMessages();
  }
  kv::platform::RemoveNativeBackend();
  return code;
}
