// Curves of a finished run stored in user waveform files: the file a save
// writes, a stored sine replayed by a user source and plotted again
// against its closed form,
// an AC curve and a Smith chart's complex values, saving again under a
// label and deleting, the faults that leave a file as it was, and the
// stored-curve entries of the variables menu.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "devices/independent_source.h"
#include "netlist/netlist_circuit.h"
#include "platform/menu.h"
#include "platform/message_sink.h"
#include "plot/analysis_plot_view.h"
#include "plot/headless_run.h"
#include "plot/user_waveform_file.h"
#include "plot/user_waveform_store.h"
#include "plot/variables_menu.h"
#include "run_fixture.h"

namespace kv::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

const std::string kHeader =
    "[Main]\nFileType=USR\nVersion=2.00\nProgram=Kirvane\n\n[Menu]\n;Simple    = T,X,Y\n;SimpleNoX = T,Y\n"
    ";Complex   = F,Xr,Xi,Yr,Yi\n;ComplexNoX= F,Yr,Yi\n;FormatType = Simple | Complex | SimpleNoX | ComplexNoX\n"
    ";Format=FormatType\n";

// A 1 kHz sine of 1 V at A and half of it at B.
const char* const kSineDeck =
    "sine\nV1 A 0 SIN(0 1 1k)\nR1 A B 1k\nR2 B 0 1k\n.tran 5u 2m 0 5u\n.plot tran V(A) V(B)\n.end\n";
// A low-pass of 1 kOhm and 1 uF (corner 159 Hz).
const char* const kLowPassDeck = "low-pass\nV1 IN 0 AC 1\nR1 IN OUT 1k\nC1 OUT 0 1u\n.ac dec 5 10 10k\n.end\n";

// U1 between node OUT and ground with a load resistor across it.
std::string SourceSchematic(const std::string& file, const std::string& label) {
  return "[Main]\nFileType=CIR\nVersion=7.00\nProgram=Kirvane\n\n"
         "[Comp]\nName=User Source\nGrid=10,10\n\n[Attr]\nONV=16,-16,PART,U1\n\n"
         "[Attr]\nONV=16,-16,FILE," + file + "\n\n[Attr]\nONV=16,-16,EXPRESSION," + label + "\n\n"
         "[Comp]\nName=Resistor\nGrid=10,10\n\n[Attr]\nONV=16,-16,PART,R1\n\n[Attr]\nONV=16,-16,VALUE,1k\n\n"
         "[Comp]\nName=Ground\nGrid=16,10\n\n[Flag]\nText=OUT\nGrid=10,10\n";
}

void SourceTransient(CircuitAnalysisState& s) {
  s.transient.fields[kTranTimeRange] = "2m";
  s.transient.fields[kTranMaxTimeStep] = "3u";
  AnalysisCurveRow row;
  row.xExpr = "T";
  row.yExpr = "v(OUT)";
  row.options = kRowLinearX | kRowLinearY;
  row.xRange = row.yRange = "Auto";
  row.plotGroup = '1';
  s.rows[0] = {row};
}

// The low-pass's output as a rectangular curve and on a Smith chart.
void LowPassCurves(CircuitAnalysisState& s) {
  AnalysisCurveRow row;
  row.xExpr = "F";
  row.yExpr = "V(OUT)";
  row.options = kRowLinearY;
  row.xRange = row.yRange = "Auto";
  row.plotGroup = '1';
  AnalysisCurveRow chart = row;
  chart.plotGroup = '2';
  chart.chartType = 2;
  s.rows[1] = {row, chart};
}

// A message's text and its detail lines.
int CollectMessage(const platform::MessageOutput& m, void* context) {
  std::string& out = *static_cast<std::string*>(context);
  out += std::string(m.text) + "\n";
  for (int i = 0; i < m.detailCount; ++i) out += std::string(m.detailLabels[i]) + " " + m.detailValues[i] + "\n";
  return 0;
}

int AnswerNo(const platform::MessageOutput& m, void* asked) {
  EXPECT_NE(std::string(m.text).find("File must be converted to use."), std::string::npos) << m.text;
  ++*static_cast<int*>(asked);
  return platform::kButtonNo;
}

int AnswerYes(const platform::MessageOutput& m, void* asked) {
  AnswerNo(m, asked);
  return platform::kButtonYes;
}

// The numbers of a data line.
std::vector<double> Fields(const std::string& line) {
  std::vector<double> f;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    f.push_back(ParseDouble(line.substr(start, comma - start).c_str()));
    if (comma == std::string::npos) return f;
    start = comma + 1;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class UserWaveformStore : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    savedData_ = GetDirectory(kDirData);
    SetDirectory(kDirData, folder.string().c_str());
    platform::SetMessageCollector(&CollectMessage, &messages);
  }
  void TearDown() override {
    platform::SetMessageCollector(nullptr, nullptr);
    SetDirectory(kDirData, savedData_.c_str());
    LibraryFixture::TearDown();
  }
  // Runs a deck and hands the finished view to `use`.
  int RunAndUse(const std::string& deck, int analysis, std::function<void(CG2DDraw&)> use,
                void (*edit)(CircuitAnalysisState&, void*) = nullptr) {
    WriteBytes(Path("deck.cir"), deck);
    HeadlessRunOptions options;
    options.analysis = AnalysisType(analysis);
    options.edit = edit;
    options.inspect = [](CG2DDraw& view, NetlistCircuit&, void* c) { (*static_cast<decltype(use)*>(c))(view); };
    options.context = &use;
    return RunCircuitFile(Path("deck.cir"), options);
  }
  // The file's text with its line ends (CR LF) as "\n".
  std::string File(const std::string& name = "store.USR") {
    std::string text;
    for (char ch : AsString(ReadBytes(Path(name))))
      if (ch != '\r') text += ch;
    return text;
  }

  std::string messages;
  std::string savedData_;
};

// A saved sine: the file's layout line by line, its samples those of the
// run, and a user source that replays it follows sin(2 pi 1k t).
TEST_F(UserWaveformStore, StoredSineReplaysThroughAUserSource) {
  std::vector<double> t, y;
  std::string xText, yText;
  ASSERT_EQ(RunAndUse(kSineDeck, 0,
                      [&](CG2DDraw& view) {
                        const PlotCurve& c = *view.curves[0];
                        xText = c.xText, yText = c.yText;
                        for (int i = c.runFirst[0]; i <= c.runLast[0]; ++i) {
                          t.push_back(view.GetSample(0, i));
                          y.push_back(view.GetSample(c.column[1], i));
                        }
                        EXPECT_EQ(SaveWaveformToUserFile(view, "store", 0, 0, "sine"), 0);
                      }),
            0)
      << messages;
  ASSERT_GT(t.size(), 100u);
  const std::string text = File();
  const std::string keys = kHeader + "WaveformMenu=sine\n\n[Waveform]\nLabel=sine\nMainX=T\nLabelX=" + xText +
                           "\nLabelY=" + yText + "\nFormat=Simple\nData Point Count=" + std::to_string(t.size()) + "\n";
  ASSERT_EQ(text.substr(0, keys.size()), keys);
  const auto lines = Lines(text.substr(keys.size()));
  ASSERT_EQ(lines.size(), t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    char expected[100];
    FormatC(expected, sizeof expected, "%.10G,%.10G,%.10G", t[i], t[i], y[i]);
    ASSERT_EQ(lines[i], expected) << i;
  }

  // Replayed at other time steps, between the stored points.
  WriteBytes(Path("src.cir"), SourceSchematic("store", "sine"));
  const auto r = kvtest::RunFile(Path("src.cir"), 0, &SourceTransient);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_GT(r.X().size(), 300u);
  for (size_t i = 0; i < r.X().size(); ++i)
    EXPECT_NEAR(r.Y()[i], std::sin(2 * kPi * 1e3 * r.X()[i]), 2e-3) << r.X()[i];
}

// The stored sine plotted again with the text the variables menu puts in:
// a run of another circuit draws 2 * CurveY("store","sine") against T.
void PlotStoredSine(CircuitAnalysisState& s) {
  AnalysisCurveRow row = s.rows[0].at(0);
  row.xExpr = "T";
  row.yExpr = "2*CurveY(\"store\",\"sine\")";
  row.yRange = "Auto";
  row.options |= kRowLinearY;
  s.rows[0] = {row};
}

TEST_F(UserWaveformStore, StoredCurvePlotsAgain) {
  ASSERT_EQ(RunAndUse(kSineDeck, 0,
                      [&](CG2DDraw& view) { EXPECT_EQ(SaveWaveformToUserFile(view, "store", 0, 0, "sine"), 0); }),
            0)
      << messages;
  WriteBytes(Path("other.cir"), "other\nV1 A 0 DC 1\nR1 A 0 1k\n.tran 3u 2m 0 3u\n.plot tran V(A)\n.end\n");
  const auto r = kvtest::RunFile(Path("other.cir"), 0, &PlotStoredSine);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 1u);
  ASSERT_GT(r.X().size(), 300u);
  for (size_t i = 0; i < r.X().size(); ++i)
    EXPECT_NEAR(r.Y()[i], 2 * std::sin(2 * kPi * 1e3 * r.X()[i]), 4e-3) << r.X()[i];
}

// Saving under a label the file holds (in any case) replaces its curve: the
// new section comes last, straight after the file's last line, with one
// menu line; deleting every curve leaves the header and an empty menu.
TEST_F(UserWaveformStore, SavingAgainReplacesAndDeletingEmpties) {
  ASSERT_EQ(RunAndUse(kSineDeck, 0,
                      [&](CG2DDraw& view) {
                        EXPECT_EQ(SaveWaveformToUserFile(view, "store", 0, 0, "first"), 0);
                        EXPECT_EQ(SaveWaveformToUserFile(view, "store", 0, 1, "second"), 0);
                        EXPECT_EQ(SaveWaveformToUserFile(view, "store", 0, 1, "FIRST"), 0);
                      }),
            0)
      << messages;
  EXPECT_EQ(messages, "");
  const std::string text = File();
  EXPECT_EQ(UserFileWaveformLabels(Path("store.USR")), (std::vector<std::string>{"second", "FIRST"}));
  const size_t second = text.find("\n\n[Waveform]\nLabel=second\n");
  const size_t first = text.find("[Waveform]\nLabel=FIRST\n");
  ASSERT_NE(second, std::string::npos) << text;
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_LT(second, first);
  EXPECT_EQ(text.find("Label=first"), std::string::npos);
  EXPECT_EQ(text.find("\n\n[Waveform]\nLabel=FIRST"), std::string::npos);
  // Both stored curves are V(B) now: half the sine.
  for (const char* label : {"second", "FIRST"}) {
    UserSourceRecord source;
    source.fileName = Path("store");
    source.label = label;
    ASSERT_EQ(ReadUserWaveform("T", source, 0, 0), 0) << label;
    ASSERT_GT(source.sampleX.size(), 100u);
    for (size_t i = 0; i < source.sampleX.size(); ++i)
      EXPECT_NEAR(source.sampleY[i].first, 0.5 * std::sin(2 * kPi * 1e3 * source.sampleX[i]), 2e-3) << label;
  }

  EXPECT_EQ(ReplaceWaveformInUserFile("store", "Second", false), 0);
  EXPECT_EQ(UserFileWaveformLabels(Path("store.USR")), (std::vector<std::string>{"FIRST"}));
  EXPECT_EQ(File().find("Label=second"), std::string::npos);
  EXPECT_EQ(ReplaceWaveformInUserFile(Path("store.USR"), "first", false), 0);
  EXPECT_EQ(File(), kHeader);
  EXPECT_EQ(messages, "");
}

// An AC curve is stored in the complex form against F: a rectangular curve
// with its value as the real part, a Smith chart's curve with both parts of
// V(OUT) = 1 / (1 + j w RC). A transient source does not find it.
TEST_F(UserWaveformStore, AcCurvesAreStoredComplex) {
  ASSERT_EQ(RunAndUse(kLowPassDeck, 1,
                      [&](CG2DDraw& view) {
                        ASSERT_EQ(view.curves.size(), 2u);
                        EXPECT_EQ(SaveWaveformToUserFile(view, "ac", 0, 0, "gain"), 0);
                        EXPECT_EQ(SaveWaveformToUserFile(view, "ac", 0, 1, "smith"), 0);
                      },
                      [](CircuitAnalysisState& s, void*) { LowPassCurves(s); }),
            0)
      << messages;
  const std::string text = File("ac.USR");
  EXPECT_NE(text.find("Label=gain\nMainX=F\nLabelX=F\nLabelY=V(OUT)\nFormat=Complex\nData Point Count=16\n"),
            std::string::npos)
      << text;
  for (const char* label : {"gain", "smith"}) {
    UserSourceRecord source;
    source.fileName = Path("ac");
    source.label = label;
    ASSERT_EQ(ReadUserWaveform("F", source, 0, 0), 0) << label;
    ASSERT_EQ(source.sampleX.size(), 16u) << label;
    for (size_t i = 0; i < 16; ++i) {
      const double f = source.sampleX[i];
      EXPECT_NEAR(f, 10 * std::pow(10.0, double(i) / 5), 1e-6 * f);
      const std::complex<double> h = 1.0 / std::complex<double>(1.0, 2 * kPi * f * 1e3 * 1e-6);
      const auto [re, im] = source.sampleY[i];
      if (label[0] == 's') {
        EXPECT_NEAR(re, h.real(), 1e-6) << f;
        EXPECT_NEAR(im, h.imag(), 1e-6) << f;
      } else {
        EXPECT_NEAR(re, std::abs(h), 1e-6) << f;
        EXPECT_EQ(im, 0.0);
      }
    }
  }
  for (const std::string& line : Lines(text))
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) { EXPECT_EQ(Fields(line).size(), 5u); }

  UserSourceRecord transient;
  transient.fileName = Path("ac");
  transient.label = "gain";
  messages.clear();
  EXPECT_EQ(ReadUserWaveform("T", transient, 0, 0), 15055);
  EXPECT_NE(messages.find("Can't find expression in"), std::string::npos) << messages;
  EXPECT_TRUE(transient.sampleX.empty());
}

// What a save refuses leaves the file as it was: a run the curve does not
// have (silently), a file of another kind (reported with its name), an
// older file the user will not have converted (silently, nothing asked
// again). After Yes the older file is converted and the curve added.
TEST_F(UserWaveformStore, RefusedSavesLeaveTheFileAsItWas) {
  const std::string other = "[Main]\nFileType=CIR\nVersion=7.00\nProgram=Kirvane\n";
  const std::string older = "Version=1\n4,1\nold\n0,0\n1m,1\n2m,2\n3m,3\n";
  WriteBytes(Path("other.USR"), other);
  WriteBytes(Path("older.usr"), older);
  int asked = 0;
  ASSERT_EQ(RunAndUse(kSineDeck, 0,
                      [&](CG2DDraw& view) {
                        EXPECT_EQ(SaveWaveformToUserFile(view, "new", 1, 0, "sine"), 15055);
                        EXPECT_EQ(SaveWaveformToUserFile(view, "new", 0, 7, "sine"), 15055);
                        EXPECT_EQ(messages, "");
                        EXPECT_EQ(SaveWaveformToUserFile(view, "other", 0, 0, "sine"), 15055);
                        EXPECT_NE(messages.find("This File is not a recognizable format."), std::string::npos)
                            << messages;
                        EXPECT_NE(messages.find("other.USR"), std::string::npos) << messages;
                        messages.clear();
                        platform::SetMessageCollector(&AnswerNo, &asked);
                        EXPECT_EQ(SaveWaveformToUserFile(view, "older", 0, 0, "sine"), 0);
                        EXPECT_EQ(asked, 1);
                        EXPECT_EQ(File("older.usr"), older);
                        platform::SetMessageCollector(&AnswerYes, &asked);
                        EXPECT_EQ(SaveWaveformToUserFile(view, "older", 0, 0, "sine"), 0);
                        EXPECT_EQ(asked, 2);
                        platform::SetMessageCollector(&CollectMessage, &messages);
                      }),
            0)
      << messages;
  EXPECT_FALSE(std::filesystem::exists(Path("new.USR")));
  EXPECT_EQ(File("other.USR"), other);
  EXPECT_EQ(UserFileWaveformLabels(Path("older.usr")), (std::vector<std::string>{"old", "sine"}));
  UserSourceRecord old;
  old.fileName = Path("older.usr");
  old.label = "old";
  ASSERT_EQ(ReadUserWaveform("T", old, 0, 0), 0);
  ASSERT_EQ(old.sampleX.size(), 4u);
  EXPECT_DOUBLE_EQ(old.sampleX[3], 3e-3);
  EXPECT_DOUBLE_EQ(old.sampleY[3].first, 3.0);
}

// The variables menu ends with "&Curve": CurveX and CurveY, a popup per
// file of the data folders that stores curves (a new column after every
// nine), an entry per curve; a chosen entry goes in as it reads.
TEST_F(UserWaveformStore, VariablesMenuOffersTheStoredCurves) {
  using platform::CMenu;
  auto submenu = [](const CMenu& menu, const std::string& title) -> CMenu* {
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
      if (menu.GetMenuString(unsigned(i), platform::MF_BYPOSITION) == title) return menu.GetSubMenu(i);
    return nullptr;
  };
  {
    CMenu menu;
    VariablesMenu ids;
    BuildVariablesMenu(menu, ids, 0, true, {});
    EXPECT_EQ(submenu(menu, "&Curve"), nullptr);
  }
  WriteBytes(Path("waves.usr"), kHeader + "WaveformMenu=V(A) vs T\nWaveformMenu=ramp\n");
  WriteBytes(Path("empty.USR"), kHeader);
  std::filesystem::create_directories(Path("more"));
  WriteBytes(Path("more/alpha.USR"), kHeader + "WaveformMenu=a\n");
  SetDirectory(kDirData, (folder.string() + ";" + Path("more")).c_str());
  CMenu menu;
  VariablesMenu ids;
  BuildVariablesMenu(menu, ids, 0, true, {});
  ASSERT_EQ(menu.GetMenuString(unsigned(menu.GetMenuItemCount() - 1), platform::MF_BYPOSITION), "&Curve");
  CMenu* curve = submenu(menu, "&Curve");
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->GetMenuItemCount(), 2);
  for (const char* axis : {"CurveX", "CurveY"}) {
    CMenu* files = submenu(*curve, axis);
    ASSERT_NE(files, nullptr) << axis;
    ASSERT_EQ(files->GetMenuItemCount(), 2) << axis;  // the empty file has no popup
    CMenu* waves = submenu(*files, "waves.usr");
    CMenu* alpha = submenu(*files, "alpha.USR");
    ASSERT_TRUE(waves && alpha) << axis;
    ASSERT_EQ(waves->GetMenuItemCount(), 2);
    const std::string a = axis;
    EXPECT_EQ(waves->GetMenuString(0, platform::MF_BYPOSITION), a + "(\"waves\",\"V(A) vs T\")");
    EXPECT_EQ(alpha->GetMenuString(0, platform::MF_BYPOSITION), a + "(\"alpha\",\"a\")");
    std::string insert;
    bool replaceAll = true;
    ASSERT_TRUE(MenuVariableText(ids, unsigned(waves->GetMenuItemID(1)), "V(A)", "T", nullptr, &insert, &replaceAll));
    EXPECT_EQ(insert, a + "(\"waves\",\"ramp\")");
    EXPECT_FALSE(replaceAll);
  }

  // Ten files: the tenth begins a column.
  SetDirectory(kDirData, folder.string().c_str());
  for (int i = 0; i < 9; ++i) WriteBytes(Path("w" + std::to_string(i) + ".USR"), kHeader + "WaveformMenu=x\n");
  CMenu many;
  VariablesMenu manyIds;
  BuildVariablesMenu(many, manyIds, 0, true, {});
  CMenu* files = submenu(*submenu(many, "&Curve"), "CurveY");
  ASSERT_EQ(files->GetMenuItemCount(), 10);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ((files->GetMenuState(unsigned(i), platform::MF_BYPOSITION) & platform::MF_MENUBREAK) != 0, i == 9) << i;
}

}  // namespace
}  // namespace kv::test
