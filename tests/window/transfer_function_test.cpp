// The transfer function of SPICE text circuits at their operating points:
// gain, input and output impedance by finite differences, against the
// closed forms and ngspice's .tf on the same text (ngspice -b, 44.0).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "app/open_documents.h"
#include "circuit/circuit_document.h"
#include "schematic/schematic_view.h"
#include "app_fixture.h"
#include "core/c_locale.h"
#include "dialog_driver.h"
#include "run_results_fixture.h"
#include "platform/program_folder.h"
#include "plot/analysis_window.h"
#include "plot/transfer_function.h"
#include "ui/file_kinds.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

using namespace kv;
using namespace kv::platform;

namespace {

class TransferFunction : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_NE(Start(), nullptr);
  }
  void TearDown() override {
    LeaveAnalysisMode();
    AppFixture::TearDown();
  }
  CTxtDraw* OpenDeck(const std::string& deck, const std::string& name = "tf.ckt") {
    const std::string path = ProgramFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << deck;
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileByKind(path, kDocSpiceText));
    PumpPendingMessages();
    return frame ? frame->TextView() : nullptr;
  }
  static double Value(const std::string& text) { return AtofC(text.c_str()); }
};

struct TfCase {
  const char* name;
  const char* deck;
  const char* output;
  const char* input;
  double gain, zin, zout;  // ngspice's .tf (and the closed form where there is one)
  double tolerance;        // relative
  double zoutTolerance;
};

// Divider: 3k/(1k+3k), 4k, 1k||3k. Current input: 5k||(2k+3k) = 2.5k, the
// output 3/5 of the input node, 3k||(2k+5k) = 2.1k. Inverting stage with a
// gain of 1e5 and 100 ohm output: -10 A/(A+11) loaded; common emitter
// (IS 1e-14, BF 100, VAF 75) from ngspice alone.
const TfCase kCases[] = {
    {"divider", "divider\nV1 in 0 DC 10\nR1 in out 1k\nR2 out 0 3k\n.end\n", "V(OUT)", "V1", 0.75, 4000, 750, 1e-6,
     1e-6},
    {"current input", "current input\nI1 0 in DC 1m\nR1 in out 2k\nR2 out 0 3k\nR3 in 0 5k\n.end\n", "v(out)", "I1",
     1500, 2500, 2100, 1e-6, 1e-6},
    {"inverting stage",
     "inverting stage\nVIN in 0 DC 0.1\nR1 in n 1k\nR2 n out 10k\nE1 x 0 0 n 1e5\nRO x out 100\nRL out 0 2k\n.end\n",
     "V(OUT)", "VIN", -9.99883, 1000.106, 1.099872e-2, 1e-5, 1e-3},
    {"common emitter",
     "common emitter\nVCC vcc 0 DC 12\nVIN in 0 DC 0\nRS in b 10k\nRB1 vcc b 100k\nRB2 b 0 22k\nRC vcc c 4.7k\n"
     "RE e 0 1k\nQ1 c b e QN\n.model QN NPN(IS=1e-14 BF=100 VAF=75)\n.end\n",
     "V(C)", "VIN", -2.45463, 25872.15, 4692.415, 1e-3, 1e-3},
};

TEST_F(TransferFunction, GainAndImpedancesAgainstClosedFormsAndNgspice) {
  for (const TfCase& c : kCases) {
    SCOPED_TRACE(c.name);
    CTxtDraw* v = OpenDeck(c.deck);
    ASSERT_NE(v, nullptr);
    const TransferFunctionResult r = CalculateTransferFunction(v, c.output, c.input);
    ASSERT_EQ(r.error, 0) << r.transfer;
    EXPECT_TRUE(r.sourceFound);
    EXPECT_TRUE(r.outputMeasurable);
    EXPECT_EQ(r.runs, 4);
    EXPECT_NEAR(Value(r.transfer), c.gain, std::fabs(c.gain) * c.tolerance) << r.transfer;
    EXPECT_NEAR(Value(r.inputImpedance), c.zin, c.zin * c.tolerance) << r.inputImpedance;
    EXPECT_NEAR(Value(r.outputImpedance), c.zout, c.zout * c.zoutTolerance) << r.outputImpedance;
    v->SetModified(false);
    v->frame->SendMessage(WM_CLOSE);
    PumpPendingMessages();
  }
}
}  // namespace

namespace {

const char kDivider[] =
    "divider\nV1 in 0 PULSE(10 0 1m 1u 1u 1m 2m)\nR1 in out 1k\nR2 out ref 3k\nR3 ref 0 1k\n.end\n";

TEST_F(TransferFunction, OutputsAndSourcesOfEveryForm) {
  CTxtDraw* v = OpenDeck(kDivider);
  ASSERT_NE(v, nullptr);
  struct Case {
    const char* output;
    const char* input;
    const char* transfer;
    const char* zin;
    const char* zout;
  };
  // A pulse source stands at its first level; V(OUT,REF) has the test
  // source between the two nodes (3k across 1k+1k: 1.2k); an expression
  // that is no voltage or source current has no output impedance; a
  // voltage source's own current as output is measured with that source
  // raised; a voltage output on the input source's node closes a loop with
  // it ("0"); an unknown node or a part that is no source: "N/A", "Bad
  // source.".
  const Case cases[] = {
      {"V(OUT)", "V1", "0.8", "5000", "800"},
      {"V( out , ref )", "v1", "0.6", "5000", "1200"},
      {"2*V(OUT)", "V1", "1.6", "5000", "N/A"},
      {"I(V1)", "V1", "-0.0002", "5000", "5000"},
      {"V(IN)", "V1", "1", "5000", "0"},
      {"V(X9)", "V1", "", "", ""},
      {"V(OUT)", "R1", "Bad source.", "", ""},
      {"V(OUT)", "", "Bad source.", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " / " + c.input);
    const TransferFunctionResult r = CalculateTransferFunction(v, c.output, c.input);
    if (!*c.transfer) {
      // An unknown node fails the expression, reported once: "Error".
      EXPECT_NE(r.error, 0);
      EXPECT_EQ(r.transfer, "Error");
      continue;
    }
    EXPECT_EQ(r.transfer, c.transfer);
    if (*c.zin) {
      EXPECT_NEAR(Value(r.inputImpedance), Value(c.zin), 1e-3 * Value(c.zin)) << r.inputImpedance;
    } else {
      EXPECT_EQ(r.inputImpedance, "");
    }
    if (std::string(c.zout) == "N/A" || std::string(c.zout) == "0" || !*c.zout) {
      EXPECT_EQ(r.outputImpedance, c.zout);
    } else {
      EXPECT_NEAR(Value(r.outputImpedance), Value(c.zout), 1e-3 * Value(c.zout)) << r.outputImpedance;
    }
  }
  EXPECT_FALSE(GetUiState().dynamicDC);
}

}  // namespace

namespace {

// Alt+5 on the open deck: the dialog offers the deck's sources, the output
// and source typed, Calculate fills the three fields, the output joins the
// history and the dialog closes with Close. An output that fails (an
// unknown node) closes the dialog, which opens again with empty fields.
TEST_F(TransferFunction, TheDialogFromTheKeyboard) {
  CTxtDraw* v = OpenDeck(kDivider);
  ASSERT_NE(v, nullptr);
  struct Round {
    std::string fields[3], afterFailure[3];
    std::vector<std::string> sources, history;
    bool endedByFailure = false;
  };
  std::vector<Round> rounds;
  SetModalRunner(test::DialogUser([&](CDialog& d) {
    if (d.GetDlgItem(17233) == nullptr) return;  // a message box
    rounds.emplace_back();
    Round& r = rounds.back();
    r.sources = d.GetDlgItem(17232)->Items();
    if (rounds.size() > 1) {
      for (int k = 0; k < 3; ++k) r.fields[k] = d.GetDlgItemText(17233 + UINT(k));
      r.history = d.GetDlgItem(17231)->Items();
      test::ClickOn(d.GetDlgItem(23));
      return;
    }
    test::TypeInto(d.GetDlgItem(17231), "V(OUT)");
    test::TypeInto(d.GetDlgItem(17232), "V1");
    test::ClickOn(d.GetDlgItem(17236));
    for (int k = 0; k < 3; ++k) r.fields[k] = d.GetDlgItemText(17233 + UINT(k));
    r.history = d.GetDlgItem(17231)->Items();
    // An output on an unknown node fails: the dialog ends to open again.
    test::TypeInto(d.GetDlgItem(17231), "V(X9)");
    test::ClickOn(d.GetDlgItem(17236));
    r.endedByFailure = d.IsEnded() && d.Result() == 4;
  }));
  Press('5', MOD_ALT);
  ASSERT_EQ(rounds.size(), 2u);
  EXPECT_EQ(rounds[0].sources, std::vector<std::string>{"V1"});
  EXPECT_EQ(rounds[0].fields[0], "0.8");
  EXPECT_NEAR(Value(rounds[0].fields[1]), 5000, 1);
  EXPECT_NEAR(Value(rounds[0].fields[2]), 800, 0.1);
  EXPECT_EQ(rounds[0].history, std::vector<std::string>{"V(OUT)"});
  EXPECT_TRUE(rounds[0].endedByFailure);
  // Opened again: empty fields; the failed output is not in the history.
  for (const std::string& field : rounds[1].fields) EXPECT_EQ(field, "");
  EXPECT_EQ(rounds[1].history, std::vector<std::string>{"V(OUT)"});
  EXPECT_FALSE(IsAnalysisActive());
  // Close wrote the .TF statement of the latest output before .end.
  const std::string text = v->textEditor.GetTextCopy();
  EXPECT_NE(text.find("R3 ref 0 1k\r\n.TF V(OUT) V1\r\n.end"), std::string::npos) << text;
  v->SetModified(false);
}

// The statements of a SPICE text outside subcircuits, with their
// continuation lines, give way to one at the place of the first; without
// any it goes before .END, or at the end of the text.
TEST(AnalysisStatements, RewrittenAtThePlaceOfTheFirst) {
  struct Case {
    const char* name;
    const char* text;
    int code;
    const char* expected;
  };
  const Case cases[] = {
      {"before .end", "t\nR1 a 0 1k\n.end\n", kStatementTf, "t\r\nR1 a 0 1k\r\n.TF V(A) V1\r\n.end\r\n"},
      {"no .end", "t\nR1 a 0 1k\n", kStatementTf, "t\r\nR1 a 0 1k\r\n.TF V(A) V1\r\n"},
      {"replaced with its continuation, a comment kept",
       "t\n.tf v(b)\n* note\n+ V2\nR1 a 0 1k\n.TF V(C) V3\n.end\n", kStatementTf,
       "t\r\n.TF V(A) V1\r\n* note\r\nR1 a 0 1k\r\n.end\r\n"},
      {"inside a subcircuit kept", "t\n.SUBCKT X a\n.TF V(a) V9\n.ENDS\n.end\n", kStatementTf,
       "t\r\n.SUBCKT X a\r\n.TF V(a) V9\r\n.ENDS\r\n.TF V(A) V1\r\n.end\r\n"},
      {"the other statement kept", "t\n.sens V(X)\n.end\n", kStatementTf,
       "t\r\n.sens V(X)\r\n.TF V(A) V1\r\n.end\r\n"},
      {"after .end nothing is read", "t\n.end\n.TF V(Z) V2\n", kStatementTf,
       "t\r\n.TF V(A) V1\r\n.end\r\n.TF V(Z) V2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RewriteAnalysisText(c.text, c.code, ".TF V(A) V1"), c.expected);
  }
  EXPECT_EQ(RewriteAnalysisText("t\n.SENS V(A)\n+ I(V1)\n.end\n", kStatementSens, ".sens V(B)"),
            "t\r\n.sens V(B)\r\n.end\r\n");
}

// Place Text on a schematic: the results go into one grid text beginning
// "Output Expression =", replaced (not added) by the next calculation; a
// battery is no source a transfer function takes.
class TransferFunctionSchematic : public test::RunResults {};

TEST_F(TransferFunctionSchematic, PlaceTextOnASchematic) {
  CCirDraw* v = Open("divider.cir",
      "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Comp]\r\nName=Battery\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n"
         "[Attr]\r\nONV=16,-3,VALUE,10\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n"
         "[Attr]\r\nONV=16,-3,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=16,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R2\r\n\r\n"
         "[Attr]\r\nONV=16,-3,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=22,20\r\n\r\n"
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nNPts=51\r\n\r\n");
  ASSERT_NE(v, nullptr);
  std::string transfer;
  for (const char* output : {"V(R2)", "V(R1)"}) {
    SetModalRunner(test::DialogUser([&](CDialog& d) {
      if (d.GetDlgItem(17233) == nullptr) return;
      if (!d.IsDlgButtonChecked(17237)) test::ClickOn(d.GetDlgItem(17237));
      test::TypeInto(d.GetDlgItem(17231), output);
      test::TypeInto(d.GetDlgItem(17232), "V1");
      test::ClickOn(d.GetDlgItem(17236));
      transfer = d.GetDlgItemText(17233);
      test::ClickOn(d.GetDlgItem(23));
    }));
    Key('5', MOD_ALT);
    EXPECT_EQ(transfer, "Bad source.");
    int placed = 0;
    for (const auto& t : v->doc.gridTexts)
      if (t->text.rfind("Output Expression =", 0) == 0) {
        ++placed;
        EXPECT_EQ(t->text, std::string("Output Expression =") + output + "\r\nInput Source Name =V1");
        EXPECT_EQ(t->x, 2);
        EXPECT_EQ(t->y, 13);
      }
    EXPECT_EQ(placed, 1);
  }
  EXPECT_TRUE(v->doc.analysis.tf.placeText);
  EXPECT_EQ(v->doc.analysis.tf.inputSource, "V1");
  v->SetModified(false);
}

}  // namespace
