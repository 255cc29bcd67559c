// Every command the menu bar offers does something. For each kind of window
// the program shows (none open, a schematic, a SPICE text, the analysis plot
// of each, the schematic during its analysis, the numeric output), the menus
// are opened as the user opens them and every entry left enabled is chosen,
// each in a freshly started program: afterwards a dialog or message has
// come up, a beep sounded, a window opened, closed, changed its text or its
// picture, a menu entry changed its check or grey state, the clipboard or a
// file changed. An entry that does none of these is a command that does
// nothing: it must work or be greyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/message_sink.h"
#include "platform/pixel_image.h"
#include "schematic_plot_fixture.h"

namespace kv::test {
namespace {

// A 2 V source on node A through 1k and 1u to ground, with its transient.
constexpr const char* kSchematic =
    "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
    "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 2\r\n\r\n"
    "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
    "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
    "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
    "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
    "[Flag]\r\nText=A\r\nGrid=10,20\r\n\r\n"
    "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1m\r\nNPts=51\r\nOPT=24\r\n\r\n"
    "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nXRng=1m,0\r\n"
    "YRng=3,0\r\n\r\n";

constexpr const char* kDeck =
    "RC step\r\nV1 IN 0 PULSE(0 1 0 1n 1n 1 2)\r\nR1 IN OUT 1k\r\nC1 OUT 0 1u\r\n.TRAN 0.1m 5m\r\n"
    ".AC DEC 10 10 100k\r\n.PLOT TRAN V(OUT)\r\n.PLOT AC VDB(OUT)\r\n.END\r\n";

struct Scene {
  const char* name;
  const char* file;     // written into the program folder
  const char* text;
  const char* switches; // on the command line after the file's name
  bool numericOutput;   // F5 after the run: the numeric output's window is active
  bool circuitActive;   // the circuit's window made active after the run
};

const Scene kScenes[] = {
    {"no window", nullptr, nullptr, "", false, false},
    {"schematic", "walk.cir", kSchematic, "", false, false},
    {"SPICE text", "walk.ckt", kDeck, "", false, false},
    {"schematic's transient plot", "walk.cir", kSchematic, "/T", false, false},
    {"schematic during its transient", "walk.cir", kSchematic, "/T", false, true},
    {"SPICE text's transient plot", "walk.ckt", kDeck, "/T", false, false},
    {"SPICE text's AC plot", "walk.ckt", kDeck, "/A", false, false},
    {"numeric output", "walk.ckt", kDeck, "/T", true, false},
};

// Chosen by no entry of this walk, each for its reason.
const std::set<platform::UINT> kNotChosen = {
    12513,  // Exit: ends the program (its own tests end it with questions)
};

// Offered and rightly changing nothing in the state a scene starts in.
const struct {
  const char* scene;  // null: every scene
  platform::UINT id;
  const char* why;
} kNothingToDo[] = {
    {nullptr, 17561, "Select: the mode already in force"},
    {nullptr, 65280, "the Windows menu's entry of the window that is active"},
    {"schematic", 17455, "Rename Defines: no define of the schematic clashes with another"},
    {"schematic", 17456, "Reset Node Positions: no node label was moved"},
    {"no window", 17455, "Rename Defines: the new schematic has no defines"},
    {"no window", 17456, "Reset Node Positions: the new schematic has no node labels"},
    {"no window", 17504, "Zoom-In: the new schematic is empty, its picture the same at every scale"},
    {"no window", 17505, "Zoom-Out: the new schematic is empty, its picture the same at every scale"},
};

class MenuWalk : public SchematicPlot {
 protected:
  void Open(const Scene& scene) {
    Install("");
    InstallSchematicWindow();
    std::string line;
    if (scene.file) {
      path_ = (fs::path(folder_) / scene.file).string();
      std::ofstream(path_, std::ios::binary) << scene.text;
      line = "\"" + path_ + "\" " + scene.switches;
    }
    app_ = std::make_unique<CMainApp>(line);
    app_->checkSingleInstance = false;
    ASSERT_TRUE(app_->InitInstance());
    PumpPendingMessages();
    if (scene.numericOutput) Press(platform::VK_F5);
    if (scene.circuitActive) {
      auto* frame = GetAnalysisDocFrame();
      ASSERT_NE(frame, nullptr);
      GetMainFrame()->MDIActivate(frame);
    }
    Idle();
  }
  void Idle() {
    PumpPendingMessages();
    app_->RunIdleOnce(0);
    PumpPendingMessages();
  }
  static platform::CMDIChildWnd* GetAnalysisDocFrame() {
    return dynamic_cast<platform::CMDIChildWnd*>(GetUiState().analysis.docFrame);
  }

  // The enabled entries of every menu of the bar, as opening each shows
  // them: id and the path of titles to it.
  std::map<platform::UINT, std::string> Offered() {
    std::map<platform::UINT, std::string> offered;
    CMainFrame* main = GetMainFrame();
    platform::CMenu* bar = main ? main->GetMenu() : nullptr;
    if (!bar) return offered;
    for (int i = 0; i < bar->GetMenuItemCount(); ++i) Walk(*main, bar->GetSubMenu(i), i, bar->GetMenuString(UINT(i), platform::MF_BYPOSITION), offered);
    return offered;
  }
  void Walk(CMainFrame& main, platform::CMenu* popup, int position, const std::string& path,
            std::map<platform::UINT, std::string>& offered) {
    if (!popup) return;
    main.SendMessage(platform::WM_INITMENUPOPUP, reinterpret_cast<platform::WPARAM>(popup), MAKELPARAM(position, 0));
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
      const std::string title = path + " > " + popup->GetMenuString(UINT(i), platform::MF_BYPOSITION);
      if (platform::CMenu* sub = popup->GetSubMenu(i)) {
        Walk(main, sub, i, title, offered);
        continue;
      }
      const platform::UINT id = popup->GetMenuItemID(i);
      if (id == 0 || id == platform::UINT(-1)) continue;
      if (popup->GetMenuState(UINT(i), platform::MF_BYPOSITION) & platform::MF_GRAYED) continue;
      offered.emplace(id, title);
    }
  }

  // What the user can see or find afterwards.
  struct Seen {
    std::vector<std::string> windows;  // each live window: visible, text
    std::string menus;                 // check and grey state of every entry
    platform::PixelImage picture;      // the document area
    std::string clipboard;
    platform::PixelImage clipboardPicture;
    std::vector<std::string> files;    // program folder: name and size
    bool operator==(const Seen& o) const {
      return windows == o.windows && menus == o.menus && picture == o.picture && clipboard == o.clipboard &&
             clipboardPicture == o.clipboardPicture &&
             files == o.files;
    }
  };
  Seen Look() {
    Seen seen;
    CMainFrame* main = GetMainFrame();
    for (const platform::CWnd* w : platform::CWnd::LiveWindows()) {
      std::ostringstream line;
      line << static_cast<const void*>(w) << ' ' << w->IsWindowVisible() << ' ' << w->GetWindowText();
      seen.windows.push_back(line.str());
    }
    std::sort(seen.windows.begin(), seen.windows.end());
    if (main) {
      if (platform::CMenu* bar = main->GetMenu()) {
        for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
          main->SendMessage(platform::WM_INITMENUPOPUP, reinterpret_cast<platform::WPARAM>(bar->GetSubMenu(i)),
                            MAKELPARAM(i, 0));
          States(bar->GetSubMenu(i), seen.menus);
        }
      }
      GetBackend()->GrabWindowImage(main->MDIClient(), seen.picture);
    }
    seen.clipboard = GetBackend()->GetClipboardText();
    GetBackend()->GetClipboardImage(seen.clipboardPicture);
    std::error_code ignored;
    for (const auto& e : fs::recursive_directory_iterator(folder_, ignored))
      if (e.is_regular_file(ignored))
        seen.files.push_back(e.path().string() + " " + std::to_string(e.file_size(ignored)));
    std::sort(seen.files.begin(), seen.files.end());
    return seen;
  }
  static void States(platform::CMenu* popup, std::string& out) {
    if (!popup) return;
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
      out += popup->GetMenuString(UINT(i), platform::MF_BYPOSITION) + ":" +
             std::to_string(popup->GetMenuState(UINT(i), platform::MF_BYPOSITION) &
                            (platform::MF_GRAYED | platform::MF_CHECKED)) +
             ";";
      States(popup->GetSubMenu(i), out);
    }
  }

  static bool NothingToDo(const std::string& scene, platform::UINT id) {
    for (const auto& n : kNothingToDo)
      if (n.id == id && (!n.scene || scene == n.scene)) return true;
    return false;
  }

  int dialogs_ = 0;
  static int beeps_;
};

int MenuWalk::beeps_ = 0;

TEST_F(MenuWalk, EveryOfferedCommandDoesSomething) {
  // The menus and their commands are the same under every locale.
  if (const char* all = std::getenv("LC_ALL"); all && std::string(all) != "C") GTEST_SKIP();
  for (const Scene& scene : kScenes) {
    SCOPED_TRACE(scene.name);
    // The commands are chosen one after another in one program while each
    // leaves the windows as they were; one that opened or closed a window
    // is followed by a fresh start, and one that seemed to do nothing is
    // tried once more in a fresh start before it counts.
    bool fresh = false, stale = true;
    std::map<platform::UINT, std::string> offered;
    auto start = [&] {
      if (!stale) return;
      TearDown();
      SetUp();
      Open(scene);
      platform::SetModalRunner([this](platform::CDialog& d) {
        ++dialogs_;
        d.EndDialog(platform::IDCANCEL);
        return int(platform::IDCANCEL);
      });
      platform::SetBeepHook([](int) { ++beeps_; });
      offered = Offered();
      fresh = true;
      stale = false;
    };
    start();
    if (HasFatalFailure()) return;
    const std::map<platform::UINT, std::string> all = offered;
    EXPECT_FALSE(all.empty());
    for (const auto& [id, title] : all) {
      if (kNotChosen.count(id) || NothingToDo(scene.name, id)) continue;
      for (;;) {
        if (!fresh && !offered.count(id)) stale = true;  // an earlier command greyed it
        start();
        if (HasFatalFailure()) return;
        const Seen before = Look();
        dialogs_ = beeps_ = 0;
        GetMainFrame()->SendMessage(platform::WM_COMMAND, MAKEWPARAM(id, 0));
        if (GetMainFrame()) Idle();
        const Seen after = GetMainFrame() ? Look() : Seen{};
        const bool something = dialogs_ > 0 || beeps_ > 0 || !GetMainFrame() || !(after == before);
        stale = !GetMainFrame() || after.windows != before.windows;
        if (!stale) offered = Offered();
        if (!something && !fresh) {
          stale = true;
          continue;
        }
        fresh = false;
        EXPECT_TRUE(something) << id << " " << title << " did nothing";
        break;
      }
    }
    platform::SetBeepHook(nullptr);
  }
}

}  // namespace
}  // namespace kv::test
