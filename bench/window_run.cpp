// A 200,000-point transient (a 1 kHz sine through an RC, two curves) run
// in the window program on an X server, against the same deck run by the
// batch (`kirvane @list`), the two taken in turn.
//
// The window run is timed in this process, which is the window program (the
// same start-up, windows and run as `kirvane deck.cir /T`) on the toolkit's
// X platform: from Run (F2's command) until the run has ended and its last
// drawing is handed to the server, the process's processor time (all its
// threads) and the wall time. The batch runs as child processes: the run's
// processor time is a third of that of a list running the deck four times
// less that of one running it once (start-up and exit cancel out); its wall time is what the
// log gives (from the circuit's preparation to the end of its run).
//
// Printed, each a median over the repeats:
//   window_run_cpu_s, window_run_wall_s   the run in the window
//   batch_run_cpu_s, batch_run_wall_s     the run in the batch
//   ratio                                 window_run_cpu_s / batch_run_cpu_s
// The goal for the ratio is 1.5 at most.
//
// Usage: bench_window_run [path-to-kirvane] [repeats]
// With no DISPLAY in the environment an Xvfb of its own is started.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "engine/engine_modes.h"
#include "platform/dialog.h"
#include "platform/native_backend.h"
#include "platform/program_folder.h"
#include "platform/win_app.h"
#include "plot/analysis_window.h"
#include "plot_window_deck.h"
#include "program_runs.h"

namespace fs = std::filesystem;

namespace {

using kv::bench::DefaultProgram;
using kv::bench::Median;

const char kDeck[] =
    "sine through rc\nV1 in 0 SIN(0 1 1k)\nR1 in out 1k\nC1 out 0 1u\n.tran 1m 0.2 0 1u\n"
    ".plot tran v(in) v(out)\n.end\n";

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// An X server of our own on a display it picks itself; 0 when none started.
pid_t StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return 0;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

// The processor time of `kirvane @list` in `folder`, user and system; -1
// when it failed. Its log is `folder`/list less its extension + ".DOC".
double RunBatch(const std::string& program, const fs::path& folder, const std::string& list) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    execl(program.c_str(), program.c_str(), ("@" + list).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The run's time as the batch's log gives it (wall seconds from the
// circuit's preparation to the end of its run), of the first line of deck.
double LoggedRunSeconds(const fs::path& log) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("deck.cir", 0) != 0 || line.find(" OK") == std::string::npos) continue;
    std::istringstream words(line.substr(0, line.find(" OK")));
    double seconds = -1;
    for (std::string w; words >> w;) seconds = std::strtod(w.c_str(), nullptr);
    return seconds;
  }
  return -1;
}

struct WindowRun {
  double cpu = -1, wall = -1;
  int points = 0;
};

// Run (F2's command) in the plot window until the run has ended and what it
// drew has gone to the server.
WindowRun RunInWindow(kv::CG2DDraw& view) {
  WindowRun result;
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ProcessCpuSeconds();
  view.SendMessage(kv::platform::WM_COMMAND, kv::platform::MAKEWPARAM(kv::kCmdRun, 0));
  kv::platform::PumpPendingMessages();
  result.cpu = ProcessCpuSeconds() - cpu;
  result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.points = view.curves.empty() ? 0 : view.curves[0]->currentSample + 1;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = fs::absolute(argc > 1 ? argv[1] : DefaultProgram(argv[0])).string();
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const pid_t xvfb = std::getenv("DISPLAY") ? 0 : StartXvfb();
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no X server: DISPLAY is not set and Xvfb did not start\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  char pattern[] = "/tmp/bench-window-run-XXXXXX";
  const fs::path work = mkdtemp(pattern);
  std::ofstream(work / "deck.cir", std::ios::binary) << kDeck;
  // The run's own processor time in the batch: from a list that runs the
  // deck four times and one that runs it once.
  std::ofstream(work / "once.lst") << "deck.cir /T\n";
  std::ofstream(work / "four.lst") << "deck.cir /T\ndeck.cir /T\ndeck.cir /T\ndeck.cir /T\n";

  int code = 0;
  if (!kv::platform::InstallNativeBackend(argc, argv)) return 1;
  kv::platform::UseTemporaryProgramFolder();
  kv::platform::SetModalRunner([](kv::platform::CDialog& d) {
    d.EndDialog(kv::platform::IDCANCEL);
    return int(kv::platform::IDCANCEL);
  });
  std::vector<double> windowCpu, windowWall, batchCpu, batchWall;
  int points = 0;
  {
    kv::CMainApp app("");
    if (!app.InitInstance()) return 1;
    kv::platform::PumpPendingMessages();
    kv::CG2DDraw* view = kv::bench::OpenTransientPlot("deck.cir", kDeck);
    if (!view) return 1;
    kv::platform::PumpPendingMessages();
    // A first pair warms the caches and the heap; then the two in turn.
    for (int i = 0; i <= repeats; ++i) {
      const WindowRun w = RunInWindow(*view);
      const double once = RunBatch(program, work, "once.lst");
      const double four = RunBatch(program, work, "four.lst");
      const double logged = LoggedRunSeconds(work / "once.DOC");
      if (once < 0 || four < 0 || logged < 0) {
        std::fprintf(stderr, "the batch run failed; see %s\n", work.c_str());
        code = 2;
        break;
      }
      points = w.points;
      if (i == 0) continue;
      windowCpu.push_back(w.cpu);
      windowWall.push_back(w.wall);
      batchCpu.push_back((four - once) / 3);
      batchWall.push_back(logged);
    }
    kv::LeaveAnalysisMode();
    kv::platform::PumpPendingMessages();
  }
  kv::platform::RemoveNativeBackend();
  std::error_code ignored;
  fs::remove_all(work, ignored);
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  if (code) return code;
  const double ratio = Median(windowCpu) / Median(batchCpu);
  std::printf("window_run points=%d repeats=%d window_run_cpu_s=%.3f window_run_wall_s=%.3f batch_run_cpu_s=%.3f "
              "batch_run_wall_s=%.3f ratio=%.2f goal_ratio=1.5\n",
              points, repeats, Median(windowCpu), Median(windowWall), Median(batchCpu), Median(batchWall), ratio);
  return 0;
}
