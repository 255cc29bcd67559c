// The designer's file: a record written and read back is the same record,
// and the reader's rules for values it meets in edited files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "../platform/temp_folder.h"
#include "filter/filter_design.h"
#include "filter/filter_file.h"
#include "filter_fixture.h"

namespace kv::test {
namespace {

// Saves active and passive filter designs to a file, loads them back and compares them, then
// checks how the reader treats odd, missing and out-of-range input. A round trip resets a design,
// scrambles it, saves it, and loads it into a second design that has also just been reset. Because
// that second design starts from the defaults, a changed field that is lost on writing or reading
// shows up as a difference in ExpectSame or in the test's own checks. The reader tests work the
// other way: they write a small file by hand and look at single fields after loading.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Changes every field the file keeps away from its default.
template <typename Design>
void Scramble(Design& d) {
  FilterSpec& s = d.Spec;
  s.Type = kNotch;
  s.Response = kElliptic;
  // The delay mode is left alone, so the active file is expected to hold its default, "Delay
  // mode=2".
  s.Mode[kLowPass] = 2, s.Mode[kHighPass] = 2, s.Mode[kBandPass] = 2, s.Mode[kNotch] = 2;
  s.SameCircuit = 0;
  // The braces fill members by position. The saved text confirms the first four: Gain=1.5, Cutoff
  // Frequency=1234.5, Ripple=0.25, Order=7.
  s.LowHigh2 = {1.5, 1234.5, 0.25, 7, 2.5};
  s.LowPass1 = {2, 0.5, 1500, 45, 3100};
  s.HighPass1 = {-3, 0.75, 4000, 33, 900};
  // The trailing empty braces value-initialise a seventh member, which ExpectSame does not
  // compare.
  s.BandPass1 = {1800, 1, 0.1, 150, 25, 400, {}};
  s.Notch1 = {2200, -1, 0.2, 300, 35, 120, {}};
  s.BandNotch2 = {-2, 777, 0.3, 9, 1.25, 12.5};
  s.ImpedanceScaleFactor = 3.25;
  // ExpectSame leaves this out; the passive test checks the 600 itself.
  s.SourceLoadResistor = 600;
  std::strcpy(s.OpampModel, "LF411");
  s.OddLowPassStage = 2, s.OddHighPassStage = 1, s.GainAdjustStage = 0;
  s.PassiveCircuit = kPassiveDual;
  // Slots get different values, so a shifted or swapped index fails the comparison. Slot 3, for
  // example, holds 103, 3.5, 2997 and 1.375.
  for (int i = 0; i < kFilterStageSlots; ++i) {
    d.StageF0[i] = 100 + i, d.StageQ[i] = 0.5 + i, d.StageFN[i] = 3000 - i;
    d.StageGain[i] = 1.0 + i / 8.0;
  }
  // Slot 2 of this list keeps its default, which is why the saved line begins 1,4,0.
  s.Circuits[kLowPass][kButterworth][0] = kMFB;
  s.Circuits[kLowPass][kButterworth][1] = kKHN;
  s.Circuits[kNotch][kElliptic][2] = kFleischerTow;
  // The default here is kMFB, as the missing-file test shows, so another circuit is needed to
  // prove that the entry travels.
  s.Circuits[kDelay][kBessel][0] = kDABP;
  std::strcpy(d.PolyFormat, "7E");
  std::strcpy(d.ValueFormat, "3G");
  d.PlotGain = 0, d.PlotPhase = 1, d.PlotGroupDelay = 1, d.SeparatePlots = 1;
  d.SaveTo = 2, d.SaveAs = 1;
  d.AutoMacroName = 0;
  std::strcpy(d.MacroName, "my filter.mac");
  d.SaveTitleText = 0, d.SavePolynomialText = 0;
  d.NumberOfDataPoints = 1234;
  d.ViewCir = 0, d.AutoScale = 0, d.SetArrays = 0;
  d.ResistorValues.fileName = "/lib/e24.res", d.ResistorValues.Exact = 0;
  d.CapacitorValues.fileName = "/lib/e12.cap", d.CapacitorValues.Exact = 0;
  d.InductorValues.fileName = "/lib/e6.ind", d.InductorValues.Exact = 0;
}

// Compares what both kinds of record keep. Fields that belong to one kind, such as the op-amp
// model, stage gains, circuits, load resistor and inductor values, are checked in the tests.
// Doubles must be exactly equal, so the file text needs enough digits to give back the same value.
// EXPECT rather than ASSERT lets one run report several differences.
template <typename Design>
void ExpectSame(const Design& a, const Design& b) {
  const FilterSpec &x = a.Spec, &y = b.Spec;
  EXPECT_EQ(x.Type, y.Type);
  EXPECT_EQ(x.Response, y.Response);
  for (int t = 0; t < kFilterTypes; ++t) EXPECT_EQ(x.Mode[t], y.Mode[t]) << t;
  EXPECT_EQ(x.LowHigh2.Gain, y.LowHigh2.Gain);
  EXPECT_EQ(x.LowHigh2.CutoffFrequency, y.LowHigh2.CutoffFrequency);
  EXPECT_EQ(x.LowHigh2.Ripple, y.LowHigh2.Ripple);
  EXPECT_EQ(x.LowHigh2.Order, y.LowHigh2.Order);
  EXPECT_EQ(x.LowHigh2.SteepnessFactor, y.LowHigh2.SteepnessFactor);
  EXPECT_EQ(x.BandNotch2.Gain, y.BandNotch2.Gain);
  EXPECT_EQ(x.BandNotch2.CenterFrequency, y.BandNotch2.CenterFrequency);
  EXPECT_EQ(x.BandNotch2.Ripple, y.BandNotch2.Ripple);
  EXPECT_EQ(x.BandNotch2.Order, y.BandNotch2.Order);
  EXPECT_EQ(x.BandNotch2.SteepnessFactor, y.BandNotch2.SteepnessFactor);
  EXPECT_EQ(x.BandNotch2.Q, y.BandNotch2.Q);
  // Pointers to members let one loop check both edges; a field added to EdgeSpec is compared only
  // once it is listed here.
  for (double EdgeSpec::*edge : {&EdgeSpec::PassbandGain, &EdgeSpec::PassbandRipple, &EdgeSpec::Passband,
                                 &EdgeSpec::StopbandAtten, &EdgeSpec::Stopband}) {
    EXPECT_EQ(x.LowPass1.*edge, y.LowPass1.*edge);
    EXPECT_EQ(x.HighPass1.*edge, y.HighPass1.*edge);
  }
  for (double BandSpec::*band : {&BandSpec::CenterFreq, &BandSpec::PassbandGain, &BandSpec::PassbandRipple,
                                 &BandSpec::Passband, &BandSpec::StopbandAtten, &BandSpec::Stopband}) {
    EXPECT_EQ(x.BandPass1.*band, y.BandPass1.*band);
    EXPECT_EQ(x.Notch1.*band, y.Notch1.*band);
  }
  EXPECT_EQ(x.ImpedanceScaleFactor, y.ImpedanceScaleFactor);
  // Compares the whole array bit for bit, unused slots included. A failure tells that some slot
  // differs, not which.
  EXPECT_EQ(std::memcmp(a.StageF0, b.StageF0, sizeof a.StageF0), 0);
  EXPECT_EQ(std::memcmp(a.StageQ, b.StageQ, sizeof a.StageQ), 0);
  EXPECT_EQ(std::memcmp(a.StageFN, b.StageFN, sizeof a.StageFN), 0);
  EXPECT_STREQ(a.PolyFormat, b.PolyFormat);
  EXPECT_STREQ(a.ValueFormat, b.ValueFormat);
  EXPECT_EQ(a.PlotGain, b.PlotGain);
  EXPECT_EQ(a.PlotPhase, b.PlotPhase);
  EXPECT_EQ(a.PlotGroupDelay, b.PlotGroupDelay);
  EXPECT_EQ(a.SeparatePlots, b.SeparatePlots);
  EXPECT_EQ(a.SaveTo, b.SaveTo);
  EXPECT_EQ(a.SaveAs, b.SaveAs);
  EXPECT_EQ(a.AutoMacroName, b.AutoMacroName);
  EXPECT_STREQ(a.MacroName, b.MacroName);
  EXPECT_EQ(a.SaveTitleText, b.SaveTitleText);
  EXPECT_EQ(a.SavePolynomialText, b.SavePolynomialText);
  EXPECT_EQ(a.NumberOfDataPoints, b.NumberOfDataPoints);
  EXPECT_EQ(a.ViewCir, b.ViewCir);
  EXPECT_EQ(a.AutoScale, b.AutoScale);
  EXPECT_EQ(a.SetArrays, b.SetArrays);
  EXPECT_EQ(a.ResistorValues.fileName, b.ResistorValues.fileName);
  EXPECT_EQ(a.ResistorValues.Exact, b.ResistorValues.Exact);
  EXPECT_EQ(a.CapacitorValues.fileName, b.CapacitorValues.fileName);
  EXPECT_EQ(a.CapacitorValues.Exact, b.CapacitorValues.Exact);
}

class FilterFileTest : public FilterFixture {
 protected:
  TempFolder folder;
};

TEST_F(FilterFileTest, ActiveRecordRoundTrips) {
  CActiveFilterDesign written;
  written.ResetDefaults();
  Scramble(written);
  const std::string path = folder.File("Active.flt");
  ASSERT_EQ(SaveFilterDesignFile(written, path.c_str()), 0);
  CActiveFilterDesign read;
  // The reader leaves fields that the file does not mention as they were, so the target needs
  // defined values first.
  read.ResetDefaults();
  LoadFilterDesignFile(read, path.c_str());
  ExpectSame(written, read);
  // Covers the whole table. Entries without a key in the file still match, because both designs
  // started from the same defaults.
  EXPECT_EQ(std::memcmp(written.Spec.Circuits, read.Spec.Circuits, sizeof read.Spec.Circuits), 0);
  EXPECT_STREQ(read.Spec.OpampModel, "LF411");
  EXPECT_EQ(read.Spec.SameCircuit, 0);
  EXPECT_EQ(read.Spec.OddLowPassStage, 2);
  EXPECT_EQ(read.Spec.OddHighPassStage, 1);
  EXPECT_EQ(read.Spec.GainAdjustStage, 0);
  EXPECT_EQ(std::memcmp(written.StageGain, read.StageGain, sizeof read.StageGain), 0);
  // Written a second time, the file is the same text.
  const std::string first = ReadAll(path);
  // This overwrites the file, so its first text has to be read before this point.
  ASSERT_EQ(SaveFilterDesignFile(read, path.c_str()), 0);
  EXPECT_EQ(ReadAll(path), first);
  // Its layout: the header, booleans as Yes/No, the one True/False key, the
  // order as a number, line ends CR LF.
  for (const char* line : {"[Main]\r\nFileType=Active.flt\r\nVersion=1.00\r\n", "Plot Gain=No\r\n",
                           "Auto Macro Name=False\r\n", "Save To=Current\r\n", "Save As=Circuit\r\n",
                           "Type=Notch\r\n", "Response=Elliptic\r\n", "Sallen-Key=0\r\n", "Tow-Thomas 2=7\r\n",
                           "[Low-Pass High-Pass Mode 2]\r\nGain=1.5\r\nCutoff Frequency=1234.5\r\nRipple=0.25\r\nOrder=7\r\n",
                           "Low-Pass Butterworth Circuits=1,4,0,", "Delay mode=2\r\n", "[Delay Mode 2]"})
    EXPECT_NE(first.find(line), std::string::npos) << line;
  // Delays have a Bessel circuit list but no elliptic one, and an active record has no inductors.
  EXPECT_EQ(first.find("Delay Elliptic Circuits"), std::string::npos);
  EXPECT_EQ(first.find("Inductor File"), std::string::npos);
}

TEST_F(FilterFileTest, PassiveRecordRoundTrips) {
  CPassiveFilterDesign written;
  written.ResetDefaults();
  Scramble(written);
  const std::string path = folder.File("Passive.flt");
  ASSERT_EQ(SaveFilterDesignFile(written, path.c_str()), 0);
  CPassiveFilterDesign read;
  read.ResetDefaults();
  LoadFilterDesignFile(read, path.c_str());
  ExpectSame(written, read);
  EXPECT_EQ(read.Spec.PassiveCircuit, kPassiveDual);
  EXPECT_EQ(read.Spec.SourceLoadResistor, 600);
  EXPECT_EQ(read.InductorValues.fileName, "/lib/e6.ind");
  EXPECT_EQ(read.InductorValues.Exact, 0);
  const std::string text = ReadAll(path);
  EXPECT_NE(text.find("FileType=Passive.flt\r\n"), std::string::npos);
  EXPECT_NE(text.find("Circuit=Dual\r\n"), std::string::npos);
  // These keys belong to the active record and must not leak into a passive one.
  for (const char* absent : {"Opamp Model", "Gain 0=", "[Delay Mode 2]", "Delay mode", "Sallen-Key"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

// What an edited file may hold.
TEST_F(FilterFileTest, ReaderRules) {
  const std::string path = folder.File("Active.flt");
  // The lines end in a bare LF although the writer uses CR LF, and FileType names the other kind
  // of design; the file must load all the same.
  folder.Write("Active.flt",
               "[Main]\nFileType=Passive.flt\n"
               "[Data]\n"
               "Plot Gain=True\nAuto Macro Name=Yes\nSave To=current\nSave As=whatever\n"
               "Number of Data Points=50\n"
               "Gain 35=9\nF0 -1=9\nF0 3=250\nq0 4=2.5\n"
               "Type=Sideways\nResponse=inverse chebyshev\n"
               "Sallen-Key=0\nMFB=1\nDABP=6\n"
               "Low-Pass Butterworth Circuits=0,9,1\n"
               "Low-Pass Chebyshev Circuits=6\n"
               "Unknown Key=1\n"
               "Macro Name\n"
               "[Unknown Section]\nOrder=99\n"
               "[Low-Pass High-Pass Mode 2]\nOrder=6\n");
  CActiveFilterDesign d;
  d.ResetDefaults();
  // Preset to a value that differs from the file's, so that "left unchanged" can be told from
  // "overwritten". The macro name below is preset for the same reason: a key without an equals
  // sign must empty it.
  d.Spec.Circuits[kLowPass][kChebyshev][0] = kKHN;
  std::strcpy(d.MacroName, "before");
  LoadFilterDesignFile(d, path.c_str());
  EXPECT_EQ(d.PlotGain, 0);       // "Yes" is required
  EXPECT_EQ(d.AutoMacroName, 0);  // "True" is required
  // Case does not matter: "current" gives 2, the value that is saved as "Current".
  EXPECT_EQ(d.SaveTo, 2);
  EXPECT_EQ(d.SaveAs, 2);
  // The count is held between 200 and 10000: 50 is raised here, 20000 is lowered below, and 1234
  // survives the round trip.
  EXPECT_EQ(d.NumberOfDataPoints, 200);
  EXPECT_EQ(d.StageF0[3], 250);
  EXPECT_EQ(d.StageQ[4], 2.5);
  EXPECT_EQ(d.StageGain[0], 0);  // index 35 and -1 change nothing
  EXPECT_EQ(d.StageF0[0], 0);
  EXPECT_EQ(d.Spec.Type, kLowPass);
  EXPECT_EQ(d.Spec.Response, kInverseChebyshev);
  EXPECT_EQ(d.Spec.Circuits[kLowPass][kButterworth][0], kSallenKey);
  // The unknown number 9 takes up no slot, so the 1 after it lands in slot 1 and slot 2 is not
  // reached.
  EXPECT_EQ(d.Spec.Circuits[kLowPass][kButterworth][1], kMFB);
  EXPECT_EQ(d.Spec.Circuits[kLowPass][kButterworth][2], kSallenKey);  // kept
  EXPECT_EQ(d.Spec.Circuits[kLowPass][kChebyshev][0], kKHN);          // DABP has no low-pass stage
  EXPECT_STREQ(d.MacroName, "");
  // The 99 under the unknown section is dropped, and reading goes on to the next known section.
  EXPECT_EQ(d.Spec.LowHigh2.Order, 6);

  folder.Write("Active.flt", "[Data]\nNumber of Data Points=20000\n");
  LoadFilterDesignFile(d, path.c_str());
  EXPECT_EQ(d.NumberOfDataPoints, 10000);
}

// The passive designer reads a file with delay values to the end and keeps
// its own delay defaults.
TEST_F(FilterFileTest, PassiveReaderSkipsDelayValues) {
  const std::string path = folder.File("Passive.flt");
  folder.Write("Passive.flt",
               "[Delay Mode 2]\nGain=5\nDelay=1\n[Band Pass Notch Mode 2]\nQ=4\n[Data]\nDelay mode=1\nOpamp Model=X\n");
  CPassiveFilterDesign d;
  d.ResetDefaults();
  LoadFilterDesignFile(d, path.c_str());
  EXPECT_EQ(d.Spec.Delay2.Gain, 0);
  EXPECT_EQ(d.Spec.Delay2.Delay, 0.001);
  // This value comes after the skipped delay section, which proves that the reader did not stop
  // there.
  EXPECT_EQ(d.Spec.BandNotch2.Q, 4);
  EXPECT_EQ(d.Spec.Mode[kDelay], 2);
  EXPECT_STREQ(d.Spec.OpampModel, "$IDEAL");
}

TEST_F(FilterFileTest, MissingFileLeavesTheDefaults) {
  CActiveFilterDesign d;
  d.ResetDefaults();
  LoadFilterDesignFile(d, folder.File("none.flt").c_str());
  EXPECT_EQ(d.Spec.LowPass1.Stopband, 2000);
  EXPECT_EQ(d.Spec.Circuits[kDelay][kBessel][0], kMFB);
  // Saving does not create missing folders; it reports failure with a nonzero result.
  EXPECT_NE(SaveFilterDesignFile(d, (folder.Path() + "/no/such/folder/Active.flt").c_str()), 0);
}

}  // namespace
}  // namespace kv::test
