#include "app/settings_file.h"
#include "ui/ui_state.h"

#include "app/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "app/global_settings.h"
#include "app/main_app.h"
#include "app/main_frame.h"
#include "app/main_tool_bars.h"
#include "app/tip_dialog.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "core/file_paths.h"
#include "core/history_list.h"
#include "core/key_file.h"
#include "core/preferences.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "schematic/find_dialog.h"
#include "ui/page_text.h"
#include "ui/printing.h"
#include "engine/sim_options.h"
#include "expr/calculator.h"
#include "platform/files.h"
#include "plot/optimize_dialog.h"
#include "plot/probe_mode.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/window_backend.h"
#include "platform/wnd.h"
#include "ui/display_attributes.h"
#include "ui/draw_context.h"
#include "ui/preference_section.h"
#include "ui/text_search.h"
#include "ui/tool_buttons.h"

namespace kv {

namespace {

constexpr const char* kFileType = "KRVN.DAT";
constexpr const char* kProfileSection = "Kirvane";
constexpr int kRecentFileCount = 8;  // the File menu's recent-file list

// Sections whose settings belong to parts of the program that keep none of
// them yet: their key lines are kept as read and written back unchanged, so
// a file round-trips whole.
struct KeptSection {
  std::string name;
  std::vector<std::string> lines;
};

struct SettingsFileState {
  SettingsState settings;
  std::vector<KeptSection> kept;
  bool mainAccepted = false;  // a "Main" section with the right "FileType" was read
};

SettingsFileState& State() {
  static SettingsFileState state;
  return state;
}

int KeptSectionHandler(CKeyFile& file) {
  char name[sizeof file.currentSection];
  file.CurrentSectionName(name, sizeof name);
  std::vector<KeptSection>& kept = State().kept;
  auto found = kept.begin();
  while (found != kept.end() && !EqualsNoCase(found->name.c_str(), name)) ++found;
  if (file.mode == 1) {
    if (found != kept.end())
      for (const std::string& line : found->lines) file.WriteText((line + "\n").c_str());
    return file.error;
  }
  if (found == kept.end()) found = kept.insert(kept.end(), KeptSection{name, {}});
  found->lines.clear();
  char line[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) found->lines.push_back(line);
  return 0;
}

// "Component Files": the user's component libraries, one "Name=path" line
// each (a relative path beside the settings file), searched in this order
// before the library the program ships. The lines are written back as
// read, followed by every other library the user has loaded (one saved
// under a new name, the import library that opened circuits added
// definitions to), so that it loads again at the next start and a circuit
// that uses an imported definition without carrying it opens as in the
// session that imported it; the shipped library and the user's saved copy
// of it (read in its place) are left out.
std::vector<std::string> ComponentFilePaths(const std::string& folder, const std::string& section) {
  std::vector<std::string> paths;
  for (const KeptSection& kept : State().kept) {
    if (!EqualsNoCase(kept.name.c_str(), section.c_str())) continue;
    for (const std::string& line : kept.lines) {
      const size_t equals = line.find('=');
      if (line.empty() || line[0] == ';' || equals == std::string::npos) continue;
      std::string path = TrimmedCopy(line.substr(equals + 1));
      if (path.empty()) continue;
      if (!platform::IsAbsolutePath(path)) path = platform::JoinPath(folder, path);
      paths.push_back(path);
    }
  }
  return paths;
}

int ComponentFilesSection(CKeyFile& file) {
  char name[sizeof file.currentSection];
  file.CurrentSectionName(name, sizeof name);
  const std::string settings = file.fileName ? file.fileName : "";
  const size_t slash = settings.find_last_of('/');
  const std::string folder = slash == std::string::npos ? platform::ProgramFolder() : settings.substr(0, slash);
  if (file.mode == 1) {
    KeptSectionHandler(file);
    std::vector<std::string> listed = ComponentFilePaths(folder, name);
    const std::string shipped = ComponentLibraryReadPath(DefaultComponentLibraryPath());
    int n = 0;
    for (const auto& lib : Libraries().componentLibraries) {
      const std::string& path = lib->Path;
      auto same = [&](const std::string& other) { return platform::EqualsNoCase(other, path); };
      if (path.empty() || IsShippedComponentLibrary(path) || same(shipped) ||
          std::any_of(listed.begin(), listed.end(), same))
        continue;
      file.WriteString(("Library" + std::to_string(++n)).c_str(), path.c_str());
      listed.push_back(path);
    }
    return file.error;
  }
  const int r = KeptSectionHandler(file);
  for (const std::string& path : ComponentFilePaths(folder, name)) LoadComponentLibrary(ComponentLibraryReadPath(path));
  return r;
}

// "Palettes": the 64 palette colours; reading takes entries 16-63 only.
int PaletteSection(CKeyFile& file) {
  if (file.mode == 1) {
    for (const auto& [key, value] : WritePaletteSection()) file.WriteString(key.c_str(), value.c_str());
    return file.error;
  }
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    ReadPaletteLine(key, value);
  }
  FinishPaletteSection();
  return 0;
}

// "Printer": the default title block, the paper orientation, and the
// header and footer of printed text pages.
int PrinterSection(CKeyFile& file) {
  PrinterSettings& p = GetPrinterSettings();
  TitleBlockDefaults& t = p.titleBlock;
  const struct {
    const char* key;
    int* flag;
  } kFlags[] = {{"One Title", &t.oneTitle}, {"Title_Block_Border", &t.border}, {"Title_Block", &t.shown}};
  if (file.mode == 1) {
    char key[16];
    for (int i = 0; i < 5; ++i) {
      std::snprintf(key, sizeof key, "Field_%d", i + 1);
      file.WriteString(key, t.fields[i]);
    }
    for (const auto& f : kFlags) file.WriteString(f.key, *f.flag ? "Yes" : "No");
    file.WriteString("Orientation", std::to_string(p.setup.orientation).c_str());
    file.WriteString("Header", p.header.c_str());
    file.WriteString("Footer", p.footer.c_str());
    return file.error;
  }
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    char prefix[7] = {};
    std::memcpy(prefix, key, std::min<size_t>(6, std::strlen(key)));
    if (std::strlen(key) == 7 && EqualsNoCase(prefix, "FIELD_") && key[6] >= '1' && key[6] <= '5') {
      std::snprintf(t.fields[key[6] - '1'], sizeof t.fields[0], "%.*s", int(sizeof t.fields[0] - 1), value);
      continue;
    }
    for (const auto& f : kFlags)
      if (EqualsNoCase(key, f.key)) *f.flag = std::strcmp(value, "Yes") == 0;
    if (EqualsNoCase(key, "Orientation")) {
      const int o = std::atoi(value);
      if (o == platform::DMORIENT_PORTRAIT || o == platform::DMORIENT_LANDSCAPE) p.setup.orientation = o;
    }
    if (EqualsNoCase(key, "Header")) p.header = value;
    if (EqualsNoCase(key, "Footer")) p.footer = value;
  }
  return 0;
}

int RecentFilesSection(CKeyFile& file) { return RecentFiles().Serialize(file); }
int RecentComponentsSection(CKeyFile& file) { return RecentComponents().Serialize(file); }

// The 27 sections in the order they are written.
int ProcessSettingsSections(CKeyFile& file) {
  KeySectionRow rows[] = {
      {"Main", &MainSettingsSection},
      {"Global Settings", &GlobalSettingsSection},
      {"Preferences", &SerializePreferences},
      {"Optimizer Settings", &SerializeOptimizerSettings},
      {"Palettes", &PaletteSection},
      {"Printer", &PrinterSection},
      {"Tool Windows", &ToolWindowsSection},
      {"Component Palette", &ComponentPaletteSection},
      {"Main Toolbar", &ToolBarSection},
      {"Cir Default ToolBar", &ToolBarSection},
      {"Txt Default ToolBar", &ToolBarSection},
      {"LBR Default ToolBar", &ToolBarSection},
      {"G2D Default ToolBar", &ToolBarSection},
      {"G3D Default ToolBar", &ToolBarSection},
      {"PFM Default ToolBar", &ToolBarSection},
      {"MCL Default ToolBar", &ToolBarSection},
      {"Tool Bitmaps", &ToolBitmapsSection},
      {"Last Loaded Files", &RecentFilesSection},
      {"Last Used Components", &RecentComponentsSection},
      {"Last Used Calculator Expressions", &SerializeCalculatorHistory},
      {"Last Used Schematic Search Text", &SerializeSchematicSearchTexts},
      {"Last Used Text Area Search Text", &SerializeSearchTexts},
      {"Last Used Text Area Replace Text", &SerializeReplaceTexts},
      {"Component Files", &ComponentFilesSection},
      {"Shape Files", &KeptSectionHandler},
      {"Probe", &ReadWriteProbeSection},
      {"Tip", &TipSection},
  };
  return file.ProcessSections(rows, int(sizeof rows / sizeof rows[0]));
}

bool IsLegacyVersionField(const char* field) {
  return std::strcmp(field, "5.3") == 0 || std::strcmp(field, "5.30") == 0;
}

// The older, unsectioned settings: one comma-separated field after another.
// Counts come from the file, so every table takes at most its own size and
// the rest is read and dropped. Values whose owners keep nothing yet (fonts,
// preference flags, page texts) are read and dropped too.
int ReadLegacySettings(CKeyFile& file) {
  char text[kKeyLineSize];
  bool failed = false;
  auto field = [&](char* out, int size) {
    if (!failed && file.ReadField(out, size) != 0) failed = true;
    if (failed) out[0] = '\0';
    return !failed;
  };
  auto number = [&]() {
    int value = 0;
    if (!failed && file.IntField(value) != 0) failed = true;
    return failed ? 0 : value;
  };
  if (field(text, 136)) SetDirectory(kDirData, text);
  // The Global Settings texts in table order, two number formats and a flag word.
  for (int i = 0, n = number(); i < n && !failed; ++i)
    if (field(text, sizeof text)) SetGlobalSettingText(i, text);
  ApplyGlobalSettings(true);
  field(text, sizeof text);
  field(text, sizeof text);
  number();
  for (int i = 0, n = number(); i < n && !failed; ++i) {
    short height = 0;
    unsigned char style = 0, skipped = 0, colour = 0;
    if (file.ShortField(height) || file.ByteField(style) || file.ByteField(skipped) || file.ByteField(colour))
      failed = true;
    field(text, 136);
  }
  number();  // the preferences' option flags
  for (int i = 0, n = number(); i < n && !failed; ++i) field(text, sizeof text);
  for (int i = 0, n = number(); i < n && !failed; ++i) {
    number();
    number();
    long x = 0, y = 0;
    if (file.PointField(x, y)) failed = true;
  }
  number();  // the status-bar flag
  if (failed) return kSettingsRejected;
  HistoryList& recent = RecentFiles();
  recent.Clear();
  recent.SetSize(kRecentFileCount);
  std::vector<std::string> names;
  for (int i = 0, n = number(); i < n && !failed; ++i) {
    if (file.ReadWholeLine(text, sizeof text) != 0) break;
    TrimWhiteSpace(text);
    if (int(names.size()) < kRecentFileCount && text[0]) names.push_back(text);
  }
  // The first name is the newest: added last.
  for (auto it = names.rbegin(); it != names.rend(); ++it) recent.Add(it->c_str());
  return 0;
}

// "UserName" and "CompanyName" of the profile's section "Kirvane".
void ReadProfileNames() {
  SettingsState& s = State().settings;
  const ProfileFile profile(ProfilePath());
  s.userName = profile.GetString(kProfileSection, "UserName", "");
  s.companyName = profile.GetString(kProfileSection, "CompanyName", "");
  // What the page and report texts name ($user, $company, the bill of materials).
  GetProfileNames().user = s.userName;
  GetProfileNames().company = s.companyName;
}

// The file to read: the writable folder's, else one beside the program (an
// installed copy may carry settings its users start from).
std::string SettingsFileToRead() {
  std::string path = SettingsFilePath();
  if (platform::FileExists(path) == 0) return path;
  std::string beside = platform::ResolvePathCase(platform::JoinPath(platform::ProgramFolder(), "krvn.dat"));
  return platform::FileExists(beside) == 0 ? beside : path;
}

}  // namespace

SettingsState& GetSettingsState() { return State().settings; }

std::string SettingsFilePath() {
  return platform::ResolvePathCase(platform::JoinPath(platform::WritableProgramFolder(), "krvn.dat"));
}

void ResetSettingsToDefaults(bool withDirectories) {
  if (withDirectories) InitDefaultDirectories();
  ResetSimOptions();
  ResetPreferences();
  GetPrinterSettings().Reset();
  ResetToolBitmaps();
  ResetToolButtonDefaults();
  SetGlobalSettingsDefaults(kDefaultsAll);
  ApplyGlobalSettings(true);
  GetOptimizerSettings() = OptimizerSettings{};
  ResetProbeSettings();
  State().kept.clear();
  State().settings.fileVersion = kSettingsVersion;
  State().settings.screenChanged = 0;
  State().settings.screen.clear();
}

int MainSettingsSection(CKeyFile& file) {
  SettingsState& s = State().settings;
  if (file.mode == 1) {
    file.WriteFileHeader(kFileType, kSettingsVersion);
    file.WriteString("KRVNDATA", GetDirectory(kDirData));
    file.WriteString("ModelLibPath", GetDirectory(kDirLibrary));
    file.WriteString("PicturePath", GetDirectory(kDirPicture));
    // Without a screen (a batch run) the metrics are placeholders: the size
    // the file was written on stays, so the next start on the user's screen
    // does not take it for a changed one and drop the window placement.
    if (!platform::GetBackend()) return s.screen.empty() ? file.error : file.WriteString("Screen", s.screen.c_str());
    char screen[32];
    std::snprintf(screen, sizeof screen, "%d,%d", platform::GetSystemMetrics(platform::SM_CXSCREEN),
                  platform::GetSystemMetrics(platform::SM_CYSCREEN));
    return file.WriteString("Screen", screen);
  }
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  bool accepted = false;
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (std::strcmp(key, "FILETYPE") == 0) {
      accepted = EqualsNoCase(value, kFileType);
      // Anything after another file's type is not ours to read.
      if (!accepted) return kSettingsRejected;
    } else if (std::strcmp(key, "VERSION") == 0) {
      s.fileVersion = ParseVersion(value);
    } else if (std::strcmp(key, "KRVNDATA") == 0) {
      SetDirectory(kDirData, value);
    } else if (std::strcmp(key, "MODELLIBPATH") == 0) {
      SetDirectory(kDirLibrary, value);
    } else if (std::strcmp(key, "PICTUREPATH") == 0) {
      SetDirectory(kDirPicture, value);
    } else if (std::strcmp(key, "SCREEN") == 0) {
      s.screen = value;
      const char* comma = std::strchr(value, ',');
      const int width = std::atoi(value), height = comma ? std::atoi(comma + 1) : 0;
      s.screenChanged = platform::GetBackend() && (width != platform::GetSystemMetrics(platform::SM_CXSCREEN) ||
                                                   height != platform::GetSystemMetrics(platform::SM_CYSCREEN));
    }
  }
  if (!accepted) return kSettingsRejected;
  State().mainAccepted = true;
  return file.error;
}

int SettingsSectionTable(CKeyFile& file) {
  SettingsState& s = State().settings;
  s.fileVersion = kSettingsVersion;
  int result = 0;
  if (file.mode == 1) {
    result = ProcessSettingsSections(file);
  } else {
    char first[101] = {};
    const int code = file.ReadField(first, sizeof first);
    TrimWhiteSpace(first);
    if (code == 0 && IsLegacyVersionField(first)) {
      s.fileVersion = kLegacySettingsVersion;
      result = ReadLegacySettings(file);
    } else if (code == 0) {
      file.Seek(0);
      State().mainAccepted = false;
      result = ProcessSettingsSections(file);
      // Sections without a valid "Main" are not a settings file of ours.
      if (result == 0 && file.Tell() > 0 && !State().mainAccepted) result = kSettingsRejected;
      if (result == 0 && s.screenChanged) GetPreferences().mainWindowPlacement.length = 0;
    } else if (code != kStreamEnd) {
      result = code;
    }
  }
  const int closed = file.Close();
  return result ? result : closed;
}

void LoadSettingsFile() {
  SettingsState& s = State().settings;
  ResetSettingsToDefaults(true);
  ReadProfileNames();
  s.path = SettingsFilePath();
  const std::string source = SettingsFileToRead();
  CKeyFile file;
  // A first start has no file: the defaults, without a word.
  const int opened = file.OpenRead(source.c_str());
  if (opened == kErrnoNoFile) {
    ResetSettingsToDefaults(true);
    return;
  }
  // A file that is there but cannot be opened (no permission) is one whose
  // settings cannot be read.
  const int read = opened ? opened : SettingsSectionTable(file);
  CreateFirstDirectories();
  if (read != 0) {
    file.Close();
    ResetSettingsToDefaults(true);
    // The user's settings are gone for this session; say so rather than
    // start silently with other tolerances and folders. The file is kept
    // aside, never overwritten with the defaults at exit: with it out of
    // the way, this session's settings are saved as any are.
    const std::string kept = source + ".bak";
    if (source != s.path) {
      // Read from the program's folder, written elsewhere: nothing replaces it.
      ReportMessage("sF", 'W', "The settings file %s could not be read. The program starts with the default settings.",
                    source.c_str());
    } else if (opened == 0 && platform::RenameReplacing(source, kept) == 0) {
      ReportMessage("sF", 'W',
                    "The settings file %s could not be read and was kept as %s. The program starts with the default "
                    "settings.",
                    source.c_str(), kept.c_str());
    } else {
      // Nowhere to keep it, or a file the user closed to the program: this
      // session writes no settings over it.
      s.path.clear();
      ReportMessage("sF", 'W',
                    "The settings file %s could not be read. The program starts with the default settings and "
                    "leaves the file as it is.",
                    source.c_str());
    }
  }
}

int SaveSettingsFile() {
  const SettingsState& s = State().settings;
  if (GetAppState().fatalError || s.path.empty()) return 0;
  CKeyFile file;
  int code = file.OpenWrite(s.path.c_str());
  if (code == 0) code = SettingsSectionTable(file);
  // A full disk or a read-only folder: the message names the file.
  if (code) ReportMessage("ME", "File:", s.path.c_str(), code);
  return code;
}

}  // namespace kv
