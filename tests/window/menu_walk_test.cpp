// Every command the menu bar offers does something. For each kind of window
// the program shows (none open, a schematic, a SPICE text, the analysis plot
// of each, the schematic during its analysis, the numeric output, a Monte
// Carlo histogram, a performance plot, a 3D plot, the Watch window, a model
// library), the menus are opened as the user opens them and every entry left
// enabled is chosen, each in a freshly started program: afterwards a dialog
// or message has come up, a beep sounded, a window opened, closed, changed
// its text or its picture or took the focus, a menu entry changed its check
// or grey state, the clipboard or a file changed. An entry that does none of these is a command
// that does nothing: it must work or be greyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/message_sink.h"
#include "platform/pixel_image.h"
#include "dialog_driver.h"
#include "schematic_plot_fixture.h"
#include "ui/plot_window_list.h"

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

// The same circuit with V1 over 1, 2, 3 V and R1 over 1k, 2k, keeping a
// Monte Carlo histogram, a performance plot and a 3D plot of the level of A.
constexpr const char* kKeptWindows =
    "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
    "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 1\r\n\r\n"
    "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
    "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
    "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
    "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
    "[Flag]\r\nText=A\r\nGrid=10,20\r\n\r\n"
    "[Monte Carlo]\r\nAnalysis=TRANSIENT\r\nTitle=Spread\r\nAutoTitle=No\r\nIntervals=7\r\n"
    "PMExpression=Y_Level(V(A),1,1,0.5m)\r\n\r\n"
    "[Performance]\r\nAnalysis=TRANSIENT\r\nTitle=Level of A\r\nAutoTitle=No\r\n\r\n"
    "[Performance WaveForm]\r\nPMExpression=Y_Level(V(A),1,1,0.5m)\r\nXData=1000\r\nPlotNum=1\r\n\r\n"
    "[Graph 3D]\r\nAnalysis=Transient\r\nAutoTitle=Yes\r\nPerformance=Yes\r\n"
    "Expression=V(A)\r\nPMExpression=High_Y(V(A),1)\r\nXData=1000\r\nZData=1001\r\n\r\n"
    "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1m\r\nNPts=51\r\n\r\n"
    "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nXRng=1m,0\r\n"
    "YRng=4,0\r\n\r\n"
    "[Stepping]\r\nAnalysis=TRANSIENT\r\nIndex=1\r\nSimultaneous=No\r\nStatus=On\r\nMethod=List\r\n"
    "Parameter Type=Component\r\nName=V1\r\nParam=Value\r\nFrom=1,2,3\r\n\r\n"
    "[Stepping]\r\nAnalysis=TRANSIENT\r\nIndex=2\r\nStatus=On\r\nMethod=List\r\n"
    "Parameter Type=Component\r\nName=R1\r\nParam=Value\r\nFrom=1k,2k\r\n\r\n";

// The window made active once the program has started with the file.
enum class Then {
  kAsStarted,      // the one the program leaves active
  kNumericOutput,  // F5 after the run
  kCircuit,        // the circuit's window, during its analysis
  kHistogram,      // the windows the circuit keeps, opened with its analysis
  kPerformance,
  k3D,
  kWatch,          // Ctrl+W in the analysis plot
  kNewLibrary,     // File > New of a model library
};

struct Scene {
  const char* name;
  const char* file;     // written into the program folder
  const char* text;
  const char* switches; // on the command line after the file's name
  Then then;
};

const Scene kScenes[] = {
    {"no window", nullptr, nullptr, "", Then::kAsStarted},
    {"schematic", "walk.cir", kSchematic, "", Then::kAsStarted},
    {"SPICE text", "walk.ckt", kDeck, "", Then::kAsStarted},
    {"schematic's transient plot", "walk.cir", kSchematic, "/T", Then::kAsStarted},
    {"schematic during its transient", "walk.cir", kSchematic, "/T", Then::kCircuit},
    {"SPICE text's transient plot", "walk.ckt", kDeck, "/T", Then::kAsStarted},
    {"SPICE text's AC plot", "walk.ckt", kDeck, "/A", Then::kAsStarted},
    {"numeric output", "walk.ckt", kDeck, "/T", Then::kNumericOutput},
    {"Monte Carlo histogram", "kept.cir", kKeptWindows, "/T", Then::kHistogram},
    {"performance plot", "kept.cir", kKeptWindows, "/T", Then::kPerformance},
    {"3D plot", "kept.cir", kKeptWindows, "/T", Then::k3D},
    {"Watch window", "walk.cir", kSchematic, "/T", Then::kWatch},
    {"model library", nullptr, nullptr, "", Then::kNewLibrary},
};

void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }

// Chosen by no entry of this walk, each for its reason.
const std::set<platform::UINT> kNotChosen = {
    12513,  // Exit: ends the program (its own tests end it with questions)
};

// Offered and rightly changing nothing in the state a scene starts in.
constexpr platform::UINT kFirstComponent = 32000, kLastComponent = 32999;
constexpr platform::UINT kFirstRecentComponent = 17350, kLastRecentComponent = 17359;
const struct {
  const char* scene;  // null: every scene
  platform::UINT first, last;
  const char* why;
} kNothingToDo[] = {
    {nullptr, 17561, 17561, "Select: the mode already in force"},
    {nullptr, 65280, 65280, "the Windows menu's entry of the window that is active"},
    {nullptr, 17302, 17302, "Default Main Tool Bar: the bars are as they were installed"},
    {"schematic", 17455, 17455, "Rename Defines: no define of the schematic clashes with another"},
    {"schematic", 17456, 17456, "Reset Node Positions: no node label was moved"},
    {"schematic during its transient", 17456, 17456, "Reset Node Positions: no node label was moved"},
    {"no window", 17455, 17455, "Rename Defines: the new schematic has no defines"},
    {"no window", 17456, 17456, "Reset Node Positions: the new schematic has no node labels"},
    {"no window", 17504, 17504, "Zoom-In: the new schematic is empty, its picture the same at every scale"},
    {"no window", 17505, 17505, "Zoom-Out: the new schematic is empty, its picture the same at every scale"},
    {"no window", 17562, 17562, "Component: the new schematic is in the Component mode already"},
    {"no window", kFirstComponent, kLastComponent,
     "a component picked for placing in the new schematic, already in the Component mode, away from the mouse"},
    {"no window", kFirstRecentComponent, kLastRecentComponent,
     "a component picked for placing in the new schematic, already in the Component mode, away from the mouse"},
    {"schematic", 57616, 57616, "the recent file's entry of the schematic that is open and active"},
    {"schematic during its transient", 57616, 57616, "the recent file's entry of the schematic that is open and active"},
    {"SPICE text", 57616, 57616, "the recent file's entry of the text that is open and active"},
    {"numeric output", 57616, 57616, "the recent file's entry of the output that is open and active"},
    {"SPICE text", kFirstComponent, kLastComponent, "a component picked for the next schematic's placing"},
    {"SPICE text", kFirstRecentComponent, kLastRecentComponent, "a component picked for the next schematic's placing"},
    {"numeric output", kFirstComponent, kLastComponent, "a component picked for the next schematic's placing"},
    {"numeric output", kFirstRecentComponent, kLastRecentComponent, "a component picked for the next schematic's placing"},
    {"model library", kFirstComponent, kLastComponent, "a component picked for the next schematic's placing"},
    {"model library", kFirstRecentComponent, kLastRecentComponent, "a component picked for the next schematic's placing"},
    {"schematic's transient plot", 16070, 16070, "Limits: its dialog is open and has the focus"},
    {"SPICE text's transient plot", 16070, 16070, "Limits: its dialog is open and has the focus"},
    {"SPICE text's AC plot", 16070, 16070, "Limits: its dialog is open and has the focus"},
    {"3D plot", 16070, 16070, "Limits: its dialog is open and has the focus"},
    {"schematic's transient plot", 17141, 17141, "Analysis Window: the plot is the active window"},
    {"SPICE text's transient plot", 17141, 17141, "Analysis Window: the plot is the active window"},
    {"SPICE text's AC plot", 17141, 17141, "Analysis Window: the plot is the active window"},
    {"schematic's transient plot", 17632, 17632, "Restore Limit Scales: the plot shows the limits' scales"},
    {"schematic during its transient", 17632, 17632, "Restore Limit Scales: the plot shows the limits' scales"},
    {"3D plot", 17632, 17632, "Restore Limit Scales: the plot shows its first scales"},
    {"SPICE text's transient plot", 17167, 17167, "Auto Scale: the plot's scales are the automatic ones"},
    {"SPICE text's AC plot", 17167, 17167, "Auto Scale: the plot's scales are the automatic ones"},
    {"performance plot", 17167, 17167, "Auto Scale: the plot's scales are the automatic ones"},
    {"Watch window", 17176, 17176, "Watch: its window is open, active and in its place beside the plot"},
};

using Offers = std::map<platform::UINT, std::string>;  // id and the path of titles to it

class MenuWalkBase : public SchematicPlot {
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
    switch (scene.then) {
      case Then::kAsStarted: break;
      case Then::kNumericOutput: Press(platform::VK_F5); break;
      case Then::kCircuit: Activate(GetUiState().analysis.docFrame); break;
      case Then::kHistogram: Activate(PlotWindows(PlotWindowKind::kHistogram).frames); break;
      case Then::kPerformance: Activate(PlotWindows(PlotWindowKind::kPerformance).frames); break;
      case Then::k3D: Activate(PlotWindows(PlotWindowKind::k3D).frames); break;
      case Then::kWatch: Press('W', platform::MOD_CONTROL); break;
      case Then::kNewLibrary: {
        // The library kind chosen in File > New.
        const platform::ModalRunner before = platform::SetModalRunner(DialogUser([](platform::CDialog& d) {
          if (d.TemplateId() != 11400) return;
          ClickOn(d.GetDlgItem(11403));
          ClickOn(d.GetDlgItem(platform::IDOK));
        }));
        Press('N', platform::MOD_CONTROL);
        platform::SetModalRunner(before);
        break;
      }
    }
    Idle();
  }
  void Idle() {
    PumpPendingMessages();
    app_->RunIdleOnce(0);
    PumpPendingMessages();
  }
  void Activate(platform::CWnd* window) {
    auto* frame = dynamic_cast<platform::CMDIChildWnd*>(window);
    ASSERT_NE(frame, nullptr);
    GetMainFrame()->MDIActivate(frame);
  }
  void Activate(const std::vector<CMDIFrame*>& frames) {
    ASSERT_EQ(frames.size(), 1u);
    Activate(frames[0]);
  }

  // The enabled entries of every menu of the bar, as opening each shows
  // them: id and the path of titles to it.
  Offers Offered() {
    Offers offered;
    CMainFrame* main = GetMainFrame();
    platform::CMenu* bar = main ? main->GetMenu() : nullptr;
    if (!bar) return offered;
    for (int i = 0; i < bar->GetMenuItemCount(); ++i) Walk(*main, bar->GetSubMenu(i), i, bar->GetMenuString(UINT(i), platform::MF_BYPOSITION), offered);
    return offered;
  }
  void Walk(CMainFrame& main, platform::CMenu* popup, int position, const std::string& path,
            Offers& offered) {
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
    std::vector<std::string> files;    // program folder: name, size and time
    const platform::CWnd* focus = nullptr;
    bool operator==(const Seen& o) const {
      return windows == o.windows && menus == o.menus && picture == o.picture && clipboard == o.clipboard &&
             clipboardPicture == o.clipboardPicture && files == o.files && focus == o.focus;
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
    seen.focus = platform::CWnd::GetFocus();
    seen.clipboard = GetBackend()->GetClipboardText();
    GetBackend()->GetClipboardImage(seen.clipboardPicture);
    std::error_code ignored;
    for (const auto& e : fs::recursive_directory_iterator(folder_, ignored))
      if (e.is_regular_file(ignored))
        seen.files.push_back(e.path().string() + " " + std::to_string(e.file_size(ignored)) + " " +
                             std::to_string(e.last_write_time(ignored).time_since_epoch().count()));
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
      if (id >= n.first && id <= n.last && (!n.scene || scene == n.scene)) return true;
    return false;
  }

  // Chooses every command `offer` finds offered, each in its own started
  // program where it can: the commands are chosen one after another while
  // each leaves the windows as they were; one that opened or closed a
  // window is followed by a fresh start, and one that seemed to do nothing
  // is tried once more in a fresh start before it counts.
  // Returns how many were offered.
  size_t WalkCommands(const Scene& scene, const std::function<Offers()>& offer,
                      const std::function<void(platform::UINT)>& choose) {
    bool fresh = false, stale = true;
    Offers offered;
    auto start = [&] {
      if (!stale) return;
      TearDown();
      SetUp();
      // What earlier tests copied is not taken for what a command copies.
      GetBackend()->SetClipboardText("");
      Open(scene);
      platform::SetModalRunner([this](platform::CDialog& d) {
        ++dialogs_;
        d.EndDialog(platform::IDCANCEL);
        return int(platform::IDCANCEL);
      });
      platform::SetBeepHook([](int) { ++beeps_; });
      offered = offer();
      // Looking changes nothing by itself, or every command would seem to
      // do something.
      const Seen once = Look();
      ASSERT_TRUE(Look() == once) << "opening the menus changed what they show";
      fresh = true;
      stale = false;
    };
    start();
    if (HasFatalFailure()) return 0;
    const Offers all = offered;
    for (const auto& [id, title] : all) {
      if (kNotChosen.count(id) || NothingToDo(scene.name, id)) continue;
      for (;;) {
        if (!fresh && !offered.count(id)) stale = true;  // an earlier command greyed it
        start();
        if (HasFatalFailure()) return all.size();
        const Seen before = Look();
        dialogs_ = beeps_ = 0;
        choose(id);
        if (GetMainFrame()) Idle();
        const Seen after = GetMainFrame() ? Look() : Seen{};
        const bool something = dialogs_ > 0 || beeps_ > 0 || !GetMainFrame() || !(after == before);
        stale = !GetMainFrame() || after.windows != before.windows;
        if (!stale) offered = offer();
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
    return all.size();
  }

  int dialogs_ = 0;
  static int beeps_;
};

int MenuWalkBase::beeps_ = 0;

class MenuWalk : public MenuWalkBase, public ::testing::WithParamInterface<Scene> {};

TEST_P(MenuWalk, EveryOfferedCommandDoesSomething) {
  // The menus and their commands are the same under every locale.
  if (const char* all = std::getenv("LC_ALL"); all && std::string(all) != "C") GTEST_SKIP();
  EXPECT_GT(WalkCommands(GetParam(), [this] { return Offered(); },
                         [](platform::UINT id) { GetMainFrame()->SendMessage(platform::WM_COMMAND, MAKEWPARAM(id, 0)); }),
            0u);
}


INSTANTIATE_TEST_SUITE_P(Windows, MenuWalk, ::testing::ValuesIn(kScenes), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
});

// The right-click menus: a right click where a user makes one, in the
// window of a scene above, and every entry of the menu it opens chosen with
// the keys as the user chooses it. Most windows use the right button for
// themselves (panning a schematic or plot, a cursor, the focus of a text)
// and offer no menu there: the walk then finds nothing to choose.
enum class Place {
  kPageTab,  // the first page's tab below a schematic's drawing
  kWindow,   // the middle of the active window
};

struct RightClick {
  const char* name;
  const char* scene;  // one of the scenes above
  Place place;
  bool menu;          // a menu opens there
};

void PrintTo(const RightClick& click, std::ostream* out) { *out << click.name; }

const RightClick kRightClicks[] = {
    {"schematic's page tab", "schematic", Place::kPageTab, true},
    {"schematic", "schematic", Place::kWindow, false},
    {"SPICE text", "SPICE text", Place::kWindow, false},
    {"analysis plot", "schematic's transient plot", Place::kWindow, false},
    {"numeric output", "numeric output", Place::kWindow, false},
    {"Monte Carlo histogram", "Monte Carlo histogram", Place::kWindow, false},
    {"performance plot", "performance plot", Place::kWindow, false},
    {"3D plot", "3D plot", Place::kWindow, false},
    {"Watch window", "Watch window", Place::kWindow, false},
    {"model library", "model library", Place::kWindow, false},
};

// Keys for the pop-up menu once it is up.
class MenuKeys : public platform::CWnd {
 public:
  std::vector<int> keys;
  void OnTimer(platform::UINT id) override {
    if (!GetBackend()->PopupMenuOpen()) return;  // not yet, or none opens
    KillTimer(id);
    for (int key : keys) GetBackend()->InjectKey(nullptr, key, 0, false);
  }
};

class RightClickWalk : public MenuWalkBase, public ::testing::WithParamInterface<RightClick> {
 protected:
  static const Scene& SceneNamed(const char* name) {
    for (const Scene& scene : kScenes)
      if (std::string(scene.name) == name) return scene;
    ADD_FAILURE() << name;
    return kScenes[0];
  }
  // The window and point the right click goes to.
  static platform::CWnd* Target(Place place, platform::CPoint& at) {
    CDraw* view = GetActiveDocumentView();
    if (!view) return nullptr;
    if (place == Place::kPageTab) {
      auto* schematic = dynamic_cast<CCirDraw*>(view);
      if (!schematic) return nullptr;
      // The middle of the first page's tab, as the mouse finds it.
      CPageTabs& strip = schematic->tabs[schematic->activePane];
      int first = -1, last = -1;
      for (int x = 0; x < strip.GetClientRect().Width(); ++x)
        if (strip.TabAtPoint({x, strip.Height() / 2}) == 1) {
          if (first < 0) first = x;
          last = x;
        }
      at = {(first + last) / 2, strip.Height() / 2};
      return first < 0 ? nullptr : &strip;
    }
    const platform::CRect r = view->GetClientRect();
    at = {r.Width() / 2, r.Height() / 2};
    return view;
  }
  // A right click at the place, `keys` pressed in the menu it opens (Esc:
  // none chosen); the menu's enabled entries by their order among them.
  std::vector<std::pair<platform::UINT, std::string>> RightClickAt(Place place, std::vector<int> keys) {
    std::vector<std::pair<platform::UINT, std::string>> entries;
    platform::CPoint at;
    platform::CWnd* target = Target(place, at);
    EXPECT_NE(target, nullptr);
    if (!target) return entries;
    platform::SetPopupMenuObserver(
        [](const platform::CMenu& menu, void* context) {
          auto& out = *static_cast<std::vector<std::pair<platform::UINT, std::string>>*>(context);
          for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            const unsigned state = menu.GetMenuState(UINT(i), platform::MF_BYPOSITION);
            if (state & (platform::MF_SEPARATOR | platform::MF_GRAYED | platform::MF_DISABLED)) continue;
            out.emplace_back(platform::UINT(menu.GetMenuItemID(i)), menu.GetMenuString(UINT(i), platform::MF_BYPOSITION));
          }
        },
        &entries);
    MenuKeys menuKeys;
    EXPECT_TRUE(menuKeys.CreateWindowObj("CMenuKeys", "", platform::WS_CHILD, platform::CRect{0, 0, 1, 1},
                                         GetMainFrame(), 7));
    menuKeys.keys = std::move(keys);
    menuKeys.SetTimer(1, 30);
    GetBackend()->InjectMouse(*target, platform::MouseAction::Press, platform::MouseButton::Right, at, 0, 0);
    GetBackend()->InjectMouse(*target, platform::MouseAction::Release, platform::MouseButton::Right, at, 0, 0);
    PumpPendingMessages();
    menuKeys.DestroyWindow();
    platform::SetPopupMenuObserver(nullptr, nullptr);
    return entries;
  }
};

TEST_P(RightClickWalk, EveryOfferedCommandDoesSomething) {
  if (const char* all = std::getenv("LC_ALL"); all && std::string(all) != "C") GTEST_SKIP();
  const Place place = GetParam().place;
  std::vector<platform::UINT> order;  // the enabled entries, as the menu lists them
  const size_t offered = WalkCommands(
      SceneNamed(GetParam().scene),
      [&] {
        Offers offered;
        order.clear();
        for (const auto& [id, title] : RightClickAt(place, {platform::VK_ESCAPE})) {
          order.push_back(id);
          offered.emplace(id, title);
        }
        return offered;
      },
      [&](platform::UINT id) {
        // Down to it (the first Down lands on the first entry), then Enter.
        std::vector<int> keys;
        for (size_t i = 0; i < order.size(); ++i) {
          keys.push_back(platform::VK_DOWN);
          if (order[i] == id) break;
        }
        keys.push_back(platform::VK_RETURN);
        RightClickAt(place, keys);
      });
  EXPECT_EQ(offered > 0, GetParam().menu);
}

INSTANTIATE_TEST_SUITE_P(Windows, RightClickWalk, ::testing::ValuesIn(kRightClicks), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
});

}  // namespace
}  // namespace kv::test
