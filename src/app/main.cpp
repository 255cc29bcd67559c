// The program's entry: the native window system, the application object,
// the message loop. Built twice: as the window program, and with
// KV_BATCH_PROGRAM as the statically linked "kirvane" that runs batch lists
// and hands every other command line to the window program
// (platform/native_backend.h).
//
// Debug switches (removed before the command line is read):
//   --kv-grab=FILE        write a picture of the main window to FILE (PNG) at
//                         the first idle moment, then quit without questions
//   --kv-startup-time     print the milliseconds from entry to the first idle
//                         moment, then quit without questions
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "app/command_line.h"
#include "app/main_app.h"
#include "app/main_frame.h"
#include "app/startup_libraries.h"
#include "core/c_locale.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "platform/native_backend.h"
#include "platform/window_backend.h"
#include "platform/wnd.h"
#include "resources/program_resources.h"
#include "schematic/schematic_view.h"

int main(int argc, char** argv) {
  auto start = std::chrono::steady_clock::now();
  // A file grown past the user's size limit is a write that fails (EFBIG),
  // reported like a full disk, not the end of the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string grab;
  bool reportStartup = false;
  std::vector<const char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--kv-grab=", 0) == 0) {
      grab = arg.substr(10);
      continue;
    }
    if (arg == "--kv-startup-time") {
      reportStartup = true;
      continue;
    }
    args.push_back(argv[i]);
  }
  // A command line the program does not understand ends it here, before a
  // window waits for a user who may not be there.
  std::string refused;
  switch (kv::CheckArguments(int(args.size()), args.data(), refused)) {
    case kv::ArgumentCheck::kHelp:
      std::fputs(kv::UsageText(), stdout);
      return 0;
    case kv::ArgumentCheck::kRefused:
      kv::LoadProgramResources();
      kv::ReportMessage("E", 10150, refused.c_str());
      return 1;
    case kv::ArgumentCheck::kRun:
      break;
  }
  std::string commandLine = kv::JoinArguments(int(args.size()), args.data());
  // A batch run ("@list") shows nothing: its windows stay plain objects and
  // the window system is never loaded, so a script's run costs no toolkit
  // start and needs no display.
  const bool batch = args.size() > 1 && args[1][0] == '@';
  // A batch that prints needs the toolkit's printers and PDF writer: the
  // window program runs it, showing nothing.
  const bool printing = batch && kv::BatchAsksForPrinting(commandLine);
  if (batch) kv::platform::SetWindowDrawingDiscarded(true);
  // Without a display the windows cannot show: say so, and how to run the
  // circuits without one.
  if (!batch && !kv::platform::DisplayNamed()) {
    kv::LoadProgramResources();
    kv::ReportMessage("E", kv::kMsgNoDisplay);
    return 1;
  }
#ifdef KV_BATCH_PROGRAM
  if (!batch || printing) return kv::platform::StartWindowProgram(argv);
#else
  if (printing) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if ((!batch || printing) && !kv::platform::InstallNativeBackend(argc, argv)) return 1;
#endif
  kv::InstallStartupHooks();
  kv::InstallSchematicWindow();
  int code = 0;
  {
    kv::CMainApp app(commandLine);
    if (!grab.empty() || reportStartup) {
      app.firstIdleAction = [&] {
        if (reportStartup) {
          double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
          char line[64];
          kv::FormatC(line, sizeof line, "startup_ms %.1f\n", ms);
          std::fputs(line, stdout);
          std::fflush(stdout);
        }
        kv::CMainFrame* frame = kv::GetMainFrame();
        if (!frame) return;
        if (!grab.empty())
          if (kv::platform::WindowBackend* b = kv::platform::GetBackend()) b->GrabWindowToPng(*frame, grab);
        kv::GetAppState().closeUnasked = true;
        frame->PostMessage(kv::platform::WM_CLOSE);
      };
    }
    if (app.InitInstance()) code = app.Run();
    else code = app.ExitInstance();
  }
#ifndef KV_BATCH_PROGRAM
  kv::platform::RemoveNativeBackend();
#endif
  return code;
}
