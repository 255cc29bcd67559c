// Batch runs through the program itself: "kirvane @list" with no display,
// its log "<list>.DOC", the numeric output files beside the circuits and the
// exit status a script reads.
#include <elf.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../devices/schematic_drawing.h"
#include "batch_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Every example runs; the log has the header, one line per run in list
// order with its status, and the totals.
TEST_F(BatchRun, ExamplesRunAndTheLogListsEachRun) {
  CopyExamples();
  ASSERT_EQ(Run("examples.lst"), 0) << Log("examples.DOC");
  const auto log = Lines(Log("examples.DOC"));
  ASSERT_GE(log.size(), 12u);
  EXPECT_EQ(log[0].rfind(fs::absolute(folder_ / "examples.lst").string() + " ", 0), 0u) << log[0];
  EXPECT_EQ(log[1], "Circuit               Analog       Total   Rejected      Total        Run");
  EXPECT_EQ(log[2], "                       Nodes  Iterations  Solutions  Solutions       Time");
  // The whole file name, also where it is longer than the column
  // (oa_clash_nodef.cir had been logged as oa_clash_nod.cir).
  const std::vector<std::string> runs = {"rc_filter.cir      /T", "rc_filter.cir      /A", "half_wave_rectifier.cir /T",
                                         "bjt_amplifier.cir  /A", "cmos_inverter.cir  /D", "diode_iv.cir       /D",
                                         "schematic_rc.cir   /T"};
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(log[3 + i].rfind(runs[i], 0), 0u) << log[3 + i];
    EXPECT_EQ(log[3 + i].substr(log[3 + i].size() - 3), " OK") << log[3 + i];
  }
  EXPECT_EQ(log[10].rfind("Total run time     ", 0), 0u);
  EXPECT_EQ(log[11].rfind("Total elapsed time ", 0), 0u);
  for (const char* output : {"rc_filter.TNO", "rc_filter.ANO", "half_wave_rectifier.TNO", "bjt_amplifier.ANO",
                             "cmos_inverter.DNO", "diode_iv.DNO", "schematic_rc.TNO"})
    EXPECT_TRUE(fs::exists(folder_ / output)) << output;
}

// The RC filter's outputs against its closed forms (R = 1k, C = 1u): the
// step response 1 - exp(-t/RC) and the low-pass |H| = 1/sqrt(1 + (f/fc)^2),
// phase -atan(f/fc). The diode sweep against Kirchhoff and the diode law:
// (V1 - Vd)/10 ohm = I = IS (exp(Vd/VT) - 1).
TEST_F(BatchRun, NumericOutputFollowsClosedForms) {
  CopyExamples();
  ASSERT_EQ(Run("examples.lst"), 0) << Log("examples.DOC");
  const auto step = ReadValueTable(ReadText(folder_ / "rc_filter.TNO"), "V(OUT)").rows;
  ASSERT_EQ(step.size(), 6u);
  for (const auto& row : step) EXPECT_NEAR(row[1], 1 - std::exp(-row[0] / 1e-3), 6e-4) << row[0];

  const auto ac = ReadValueTable(ReadText(folder_ / "rc_filter.ANO"), "DB(V(OUT))").rows;
  ASSERT_EQ(ac.size(), 31u);
  const double fc = 1 / (2 * kPi * 1e3 * 1e-6);
  for (const auto& row : ac) {
    const double r = row[0] / fc;
    EXPECT_NEAR(row[1], -10 * std::log10(1 + r * r), 6e-4) << row[0];
    // The phase of the first point too (it unwraps from no point before it).
    ASSERT_EQ(row.size(), 3u) << row[0];
    EXPECT_NEAR(row[2], -std::atan(r) * 180 / kPi, 6e-4) << row[0];
  }

  const auto iv = ReadValueTable(ReadText(folder_ / "diode_iv.DNO"), "V(D)").rows;
  ASSERT_EQ(iv.size(), 101u);
  const double vt = 1.380649e-23 * 300.15 / 1.602176634e-19;
  for (const auto& row : iv) {
    ASSERT_EQ(row.size(), 3u);
    EXPECT_NEAR(row[2], (row[0] - row[1]) / 10, 6e-4) << row[0];
    if (row[2] > 0.005) { EXPECT_NEAR(row[1], vt * std::log(row[2] / 1e-14), vt * 6e-4 / row[2] + 6e-4) << row[0]; }
  }
}

struct BadList {
  const char* name;
  std::string list;
  int status;
  std::vector<const char*> logged;   // texts the log holds
  std::vector<const char*> absent;   // texts it must not hold
};

// Lists with faults: each gets its message in the log, the batch goes on or
// stops as the fault asks, and the exit status says a line failed.
TEST_F(BatchRun, BadListsAreLoggedAndFail) {
  const std::vector<BadList> cases = {
      {"missing circuit", "missing.cir /T\nok.cir /D\n", 2,
       {"KV7 Error", "\tFile not found 'missing.cir'.", "ok.cir             /D"}, {"missing.cir        /T"}},
      {"unknown switch", "ok.cir /D /X\nok.cir /T\n", 2,
       {"\tError in command line '/X'.", "ok.cir             /T"}, {"ok.cir             /D"}},
      {"text left over", "ok.cir spare /D\n", 2, {"\tError in command line 'spare'."}, {"ok.cir             /D"}},
      {"endless GOTO", "LABEL top\nGOTO top\nok.cir /D\n", 2, {"\tGOTO top taken 1000 times: the batch stops."},
       {"ok.cir             /D"}},
      {"missing label", "GOTO nowhere\nok.cir /D\n", 2, {"\tCan't Find LABEL nowhere"}, {"ok.cir             /D"}},
      {"long line", std::string(300, 'x') + " /D\nok.cir /D\n", 2,
       {"\tError in command line 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'.", "ok.cir             /D"}, {}},
      {"forward GOTO, comments", "; a comment\n* skipped\n: skipped\nGOTO end\nmissing.cir /D\nLABEL end\n"
                                 "ok.cir /d ; lower-case switch\n",
       0, {"ok.cir             /D"}, {"missing", "Error"}},
      {"ignored switches", "ok.cir /D /TOSPICE /SPICE3 /NOTOSPICE\n", 0, {"ok.cir             /D"}, {"Error"}},
      // Circuits whose names begin with a command's letters are circuits.
      {"names like commands", "labels.cir /D\ngotox.cir /D\nlabel\tend\n", 2,
       {"\tFile not found 'labels.cir'.", "\tFile not found 'gotox.cir'."}, {}},
      {"print switches", "ok.cir /D /P\n", 0, {"ok.cir printed to ", "ok.cir             /D"}, {"Error"}},
  };
  Write("ok.cir", "divider\nV1 a 0 1\nR1 a b 1k\nR2 b 0 1k\n.tran 1m 2m\n.dc V1 0 1 0.5\n.print dc v(b)\n.end\n");
  for (const BadList& c : cases) {
    Write("bad.lst", c.list);
    EXPECT_EQ(Run("bad.lst"), c.status) << c.name;
    const std::string log = Log("bad.DOC");
    for (const char* text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << c.name << ": " << text << "\n" << log;
    for (const char* text : c.absent) EXPECT_EQ(log.find(text), std::string::npos) << c.name << ": " << text << "\n" << log;
    EXPECT_NE(log.find("Total elapsed time "), std::string::npos) << c.name;
  }
}

// /S saves a line's runs, /R draws them again from the data file without
// solving: the value tables are the saved ones to the last digit, also after
// the circuit was changed. A data file without a whole record fails its
// line with a message in the log.
TEST_F(BatchRun, SaveAndRetrieveSwitches) {
  auto rc = [](const char* r) {
    return std::string("rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2) AC 1\nR1 in out ") + r +
           "\nC1 out 0 1u\n.tran 0.1m 5m\n.ac dec 10 10 10k\n.print tran v(out)\n.print ac vdb(out)\n.end\n";
  };
  Write("rc.cir", rc("1k"));
  Write("save.lst", "rc.cir /T /A /S\n");
  ASSERT_EQ(Run("save.lst"), 0) << Log("save.DOC");
  ASSERT_TRUE(fs::exists(folder_ / "rc_cir.TSA"));
  ASSERT_TRUE(fs::exists(folder_ / "rc_cir.ASA"));
  const auto savedT = ReadValueTable(ReadText(folder_ / "rc.TNO"), "V(OUT)").rows;
  const auto savedA = ReadValueTable(ReadText(folder_ / "rc.ANO"), "DB(V(OUT))").rows;
  ASSERT_GT(savedT.size(), 40u);
  ASSERT_GT(savedA.size(), 20u);
  // A new R1 would give other values; /R gives the saved ones.
  Write("rc.cir", rc("2k"));
  Write("retrieve.lst", "rc.cir /T /A /R\n");
  ASSERT_EQ(Run("retrieve.lst"), 0) << Log("retrieve.DOC");
  EXPECT_EQ(ReadValueTable(ReadText(folder_ / "rc.TNO"), "V(OUT)").rows, savedT);
  EXPECT_EQ(ReadValueTable(ReadText(folder_ / "rc.ANO"), "DB(V(OUT))").rows, savedA);
  // Without a switch the line runs the changed circuit.
  Write("plain.lst", "rc.cir /T /A\n");
  ASSERT_EQ(Run("plain.lst"), 0);
  EXPECT_NE(ReadValueTable(ReadText(folder_ / "rc.TNO"), "V(OUT)").rows, savedT);
  EXPECT_NE(ReadValueTable(ReadText(folder_ / "rc.ANO"), "DB(V(OUT))").rows, savedA);

  // One without a single whole record fails its line with a message.
  std::string data = ReadText(folder_ / "rc_cir.TSA");
  data.resize(36 + 5);
  std::ofstream(folder_ / "rc_cir.TSA", std::ios::binary) << data;
  Write("damaged.lst", "rc.cir /T /R\n");
  EXPECT_EQ(Run("damaged.lst"), 2);
  const std::string log = Log("damaged.DOC");
  EXPECT_NE(log.find("Bad format in loading file"), std::string::npos) << log;
  EXPECT_NE(log.find(" Failed"), std::string::npos) << log;
}

// A data file that ends before its run does (cut in a record by a run that
// ended while it was written, cut after whole records, or saved over a
// shorter time range) ends the replay there: the table holds the saved
// rows up to the last record read, the log says where the data ended, and
// the line fails (its last record had been printed again for every row up
// to the end of the range, and the line said OK). The records of the RC's
// files, in the file format's order: the abscissa, the point kind, the
// solution (V(IN), V(OUT), I(V1); in AC the complex solution from the
// ground's imaginary part on, 7 doubles), C1's state current and charge,
// the three power totals, C1's capacitance and power, R1's resistance and
// power, V1's value and power.
TEST_F(BatchRun, ShortSavedRunsEndTheirReplay) {
  auto rc = [](const char* analysis) {
    return std::string("rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2) AC 1\nR1 in out 1k\nC1 out 0 1u\n") + analysis +
           "\n.print tran v(out)\n.print ac vdb(out)\n.print dc v(out)\n.end\n";
  };
  struct Case {
    const char* name;
    char analysis;        // the line's switch
    const char* saved;    // the analysis statement of the saving run
    const char* replayed; // ... and of the replaying one
    size_t records;       // whole records kept (0: the whole file)
    size_t bytes;         // bytes of the next record kept after them
    int recordLength;     // doubles
  };
  const Case cases[] = {
      {"transient cut after 30 records", 'T', ".tran 0.1m 5m 0 0.1m", ".tran 0.1m 5m 0 0.1m", 30, 40, 16},
      {"transient cut in its last record", 'T', ".tran 0.1m 5m", ".tran 0.1m 5m", 0, 0, 16},
      {"transient saved over half the range", 'T', ".tran 0.1m 2.5m 0 0.1m", ".tran 0.1m 5m 0 0.1m", 0, 0, 16},
      {"AC cut after 10 of 41 records", 'A', ".ac dec 10 10 100k", ".ac dec 10 10 100k", 10, 40, 20},
      {"DC cut after 5 of 11 records", 'D', ".dc V1 0 1 0.1", ".dc V1 0 1 0.1", 5, 40, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kind = std::string(1, c.analysis) + "SA", output = std::string("rc.") + c.analysis + "NO";
    const char* header = c.analysis == 'T' ? "V(OUT)" : c.analysis == 'A' ? "DB(V(OUT))" : "V(OUT)";
    Write("rc.cir", rc(c.saved));
    Write("save.lst", std::string("rc.cir /") + c.analysis + " /S\n");
    ASSERT_EQ(Run("save.lst"), 0) << Log("save.DOC");
    const auto saved = ReadValueTable(ReadText(folder_ / output), header).rows;
    std::string data = ReadText(folder_ / ("rc_cir." + kind));
    const size_t length = 8 * size_t(c.recordLength);
    ASSERT_EQ((data.size() - 36) % length, 0u) << data.size();
    // Keep the records asked for; without a count, the whole file is kept
    // but for the last 5 bytes, or the file is replayed over a longer range.
    size_t kept = c.records ? c.records : (data.size() - 36) / length;
    if (c.records) data.resize(36 + c.records * length + c.bytes);
    else if (std::string(c.saved) == c.replayed) data.resize(data.size() - 5), --kept;
    std::ofstream(folder_ / ("rc_cir." + kind), std::ios::binary) << data;
    // The abscissa of the last record kept (a little-endian double).
    double last = 0.0;
    std::memcpy(&last, data.data() + 36 + (kept - 1) * length, 8);
    Write("rc.cir", rc(c.replayed));
    Write("replay.lst", std::string("rc.cir /") + c.analysis + " /R\n");
    EXPECT_EQ(Run("replay.lst"), 2);
    const std::string log = Log("replay.DOC");
    EXPECT_NE(log.find(std::string("rc.cir             /") + c.analysis), std::string::npos) << log;
    EXPECT_NE(log.find(" Failed\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(" OK\n"), std::string::npos) << log;
    std::ostringstream ended;  // "%g" in the "C" locale
    ended.imbue(std::locale::classic());
    ended << "\tThe data file '" << (folder_ / ("rc_cir." + kind)).string() << "' ends at " << last
          << ", before the end of the run at ";
    EXPECT_NE(log.find(ended.str()), std::string::npos) << ended.str() << "\n" << log;
    // The saved rows up to the last record read, and no row after it. The
    // tables print three decimals in the unit each chooses for its
    // column's range (the saved table's V(OUT) in V, the shorter one's in
    // mV): a value agrees to half the saved table's last decimal.
    const auto replayed = ReadValueTable(ReadText(folder_ / output), header).rows;
    std::vector<std::vector<double>> expected;
    for (const auto& row : saved)
      if (row[0] <= last * (1 + 1e-3)) expected.push_back(row);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(replayed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(replayed[i].size(), expected[i].size()) << i;
      for (size_t k = 0; k < expected[i].size(); ++k)
        EXPECT_NEAR(replayed[i][k], expected[i][k], 5e-4 * std::max(1.0, std::fabs(expected[i][k]))) << i << " " << k;
    }
  }
}

// A run that fails is logged as failed and the exit status says so; a list
// that cannot be read, and a log that cannot be written, fail the batch.
TEST_F(BatchRun, FailuresReachTheExitStatus) {
  Write("bad.cir", "no ground\nV1 a b 1\nR1 a b 1k\n.dc V1 0 1 0.5\n.end\n");
  Write("fails.lst", "bad.cir /D\n");
  EXPECT_EQ(Run("fails.lst"), 2);
  EXPECT_NE(Log("fails.DOC").find(" Failed\n"), std::string::npos) << Log("fails.DOC");

  EXPECT_EQ(Run("absent.lst"), 2);
  EXPECT_NE(Log("absent.DOC").find("File not found"), std::string::npos) << Log("absent.DOC");

  Write("blocked.lst", "ok.cir /D\n");
  fs::create_directory(folder_ / "blocked.DOC");
  EXPECT_EQ(Run("blocked.lst"), 1);
}

// A schematic whose component no library holds (the shipped RC with its
// capacitor renamed): the load names it, and the line fails without a run,
// as a run without the capacitor would answer for another circuit.
TEST_F(BatchRun, MissingComponentsFailTheLine) {
  CopyExamples();
  std::string circuit = ReadText(folder_ / "schematic_rc.cir");
  const size_t at = circuit.find("Name=Capacitor");
  ASSERT_NE(at, std::string::npos);
  circuit.replace(at, 14, "Name=Flux Capacitor");
  Write("missing.cir", circuit);
  Write("missing.lst", "missing.cir /T\nschematic_rc.cir /T\n");
  EXPECT_EQ(Run("missing.lst"), 2);
  const auto log = Lines(Log("missing.DOC"));
  const std::string text = Log("missing.DOC");
  EXPECT_NE(text.find("\tComponent(s) not found.\n\t'Flux Capacitor'\n"), std::string::npos) << text;
  std::vector<std::string> rows;
  for (const std::string& line : log)
    if (line.rfind("missing.cir", 0) == 0 || line.rfind("schematic_rc.cir", 0) == 0) rows.push_back(line);
  ASSERT_EQ(rows.size(), 2u) << text;
  EXPECT_EQ(rows[0].substr(rows[0].size() - 7), " Failed") << rows[0];
  EXPECT_EQ(rows[1].substr(rows[1].size() - 3), " OK") << rows[1];
  EXPECT_FALSE(fs::exists(folder_ / "missing.TNO"));
}

// A damaged circuit file whose drawing object lies at x = 2^28 (eight times
// that overflows where it is drawn): the load warns of the coordinates, as
// for a part or a wire, and the circuit runs.
TEST_F(BatchRun, DrawingObjectOutsideTheSheetIsReported) {
  CopyExamples();
  std::string circuit = ReadText(folder_ / "schematic_rc.cir");
  const size_t at = circuit.find("[Schematic]");
  ASSERT_NE(at, std::string::npos);
  circuit.insert(at, "[Object]\r\nObject=Rectangle\r\nGrids=268435456,10,268435460,20\r\n");
  Write("far.cir", circuit);
  Write("far.lst", "far.cir /T\n");
  EXPECT_EQ(Run("far.lst"), 0) << Log("far.DOC");
  const std::string log = Log("far.DOC");
  EXPECT_NE(log.find("\tCircuit '" + (folder_ / "far.cir").string() + "' contains illegal coordinates.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" OK\n"), std::string::npos) << log;
}

// Damaged circuit files whose moved node label, or whose carried shape's
// reference to another shape, lies 2^31 - 1 away (adding it to a position
// overflowed): the load warns of the coordinates, as for a part or a wire,
// and the circuit runs.
TEST_F(BatchRun, FarLabelsAndShapePointsAreReported) {
  CopyExamples();
  const std::string circuit = ReadText(folder_ / "schematic_rc.cir");
  const size_t schematic = circuit.find("[Schematic]");
  const size_t firstPart = circuit.find("[Comp]");
  ASSERT_NE(schematic, std::string::npos);
  ASSERT_NE(firstPart, std::string::npos);
  std::string label = circuit;
  label.insert(schematic, "[Node Offsets]\nOffset=1,0,4,10,2147483647,2147483647\n\n");
  Write("far_label.cir", label);
  std::string shape = circuit;
  shape.insert(firstPart, "[shapedef]\nName=FarShape\nRoot=\"Resistor\",2147483647,0,0\n\n");
  Write("far_shape.cir", shape);
  for (const char* name : {"far_label", "far_shape"}) {
    SCOPED_TRACE(name);
    Write("far.lst", std::string(name) + ".cir /T\n");
    EXPECT_EQ(Run("far.lst"), 0) << Log("far.DOC");
    const std::string log = Log("far.DOC");
    EXPECT_NE(log.find("\tCircuit '" + (folder_ / (std::string(name) + ".cir")).string() + "' contains illegal coordinates.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" OK\n"), std::string::npos) << log;
  }
}

// A circuit file is known by its first line that is neither empty nor a
// ";" comment, "[Main]" in any case; such files run as the schematic they
// hold, with the same values as the file as the program writes it (they
// had run as SPICE text).
TEST_F(BatchRun, CommentsAndCaseBeforeTheHeaderRunAsSchematics) {
  CopyExamples();
  const std::string circuit = ReadText(folder_ / "schematic_rc.cir");
  ASSERT_EQ(circuit.rfind("[Main]\n", 0), 0u);
  const std::string body = circuit.substr(6);
  Write("plain.lst", "schematic_rc.cir /T\n");
  ASSERT_EQ(Run("plain.lst"), 0) << Log("plain.DOC");
  const auto expected = ReadValueTable(ReadText(folder_ / "schematic_rc.TNO"), "V(OUT)").rows;
  ASSERT_GT(expected.size(), 10u);
  const std::pair<const char*, std::string> cases[] = {
      {"lower", "[main]" + body},
      {"upper", "[MAIN]" + body},
      {"comment", "; saved by hand\n[Main]" + body},
      {"empty_line", "\r\n\r\n[Main]" + body},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    Write(std::string(name) + ".cir", text);
    Write("variant.lst", std::string(name) + ".cir /T\n");
    EXPECT_EQ(Run("variant.lst"), 0) << Log("variant.DOC");
    EXPECT_EQ(ReadValueTable(ReadText(folder_ / (std::string(name) + ".TNO")), "V(OUT)").rows, expected);
  }
}

// Numbers of points no run could hold a table of (a print step of 1 ps over
// 5 ms asks for 5E9 rows; a circuit file's NPts of 2^31 - 1) are refused
// before anything is allocated: the line fails with the message, nothing of
// the run is left but its output with the message, and the next line runs.
// An optimizer row numbered 2^31 - 1 in a damaged file is not read (it
// would take as many rows), with a warning; the circuit runs.
TEST_F(BatchRun, CountsThatCannotBeHeldAreRefused) {
  CopyExamples();
  Write("huge.cir", "npts\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 1p 5m 0 1m\n"
                    ".print tran v(out)\n.end\n");
  std::string circuit = ReadText(folder_ / "schematic_rc.cir");
  const size_t at = circuit.find("NPts=51");
  ASSERT_NE(at, std::string::npos);
  Write("npts.cir", circuit.substr(0, at) + "NPts=2147483647" + circuit.substr(at + 7));
  Write("optimize.cir", circuit + "\r\n[Optimize]\r\nAnalysis=TRANSIENT\r\nThat[2147483647]=Minimizes\r\n"
                                   "Function[2147483647]=Peak(v(OUT))\r\n");
  Write("counts.lst", "huge.cir /T\nnpts.cir /T\noptimize.cir /T\nschematic_rc.cir /T\n");
  EXPECT_EQ(Run("counts.lst"), 2);
  const std::string log = Log("counts.DOC");
  for (const char* text : {"\tThe Number of Points, 5E+09, asks for a table larger than this computer's memory.\n",
                           "\tThe Number of Points, 2147483647, asks for a table larger than this computer's memory.\n",
                           "numbers an optimizer row 2147483647: rows from 10000 on are not read.\n",
                           "huge.cir           /T      2           0          0          0",
                           "npts.cir           /T      2           0          0          0"})
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  std::vector<std::string> status;
  for (const std::string& line : Lines(log))
    if (line.size() > 3 && (line.rfind(" OK") == line.size() - 3 || line.rfind(" Failed") == line.size() - 7))
      status.push_back(line.substr(0, line.find(' ')) + line.substr(line.rfind(' ')));
  EXPECT_EQ(status, (std::vector<std::string>{"huge.cir Failed", "npts.cir Failed", "optimize.cir OK",
                                              "schematic_rc.cir OK"}))
      << log;
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find("$$TEMP$$"), std::string::npos) << entry.path();
  EXPECT_NE(ReadText(folder_ / "huge.TNO").find("asks for a table larger"), std::string::npos);
}

struct BadDeck {
  const char* name;
  std::string deck;
  const char* switches;
  int status;
  std::vector<const char*> logged;  // texts the log holds
};

// Decks a user may write by mistake: each run ends, the log holds the
// message that names the fault (with its line or part where there is one),
// the run line says Failed, and the exit status says a line failed. Decks
// the program can run end with OK.
TEST_F(BatchRun, FaultyDecksEndWithTheirMessage) {
  const std::string divider = "V1 a 0 1\nR1 a b 1k\nR2 b 0 1k\n";
  const std::vector<BadDeck> cases = {
      {"empty file", "", "/D", 2, {" Failed"}},
      {"title only", "just a title\n", "/T", 2, {"\tThe circuit has no parts to simulate.", " Failed"}},
      {"no ground", "t\nV1 a b 1\nR1 a b 1k\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tThe SPICE circuit is missing a ground node.", " Failed"}},
      {"floating capacitor", "t\n" + divider + "C1 b c 1u\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tNode C has no DC path to ground.", "\tPart:\tC1", " Failed"}},
      {"current source into a capacitor", "t\nI1 0 a 1m\nC1 a 0 1u\n.tran 1u 10u\n.end\n", "/T", 2,
       {"\tNode A has no DC path to ground.", " Failed"}},
      {"voltage source loop", "t\n" + divider + "V2 a 0 2\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tInductor/voltage source loop found.", "\tPart:\tV2", " Failed"}},
      {"inductor loop", "t\nI1 0 a 1\nL1 a 0 1m\nL2 a 0 1m\n.tran 1u 10u\n.end\n", "/T", 2,
       {"\tInductor/voltage source loop found.", "\tPart:\tL2", " Failed"}},
      {"missing node", "t\nV1 a 0 1\nR1 a\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tMissing nodes.", "\tLine:\t3", " Failed"}},
      {"model never given", "t\n" + divider + "D1 b 0 DX\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tMissing model statement 'DX'.", "\tPart:\tD1", " Failed"}},
      {"model type unknown", "t\n" + divider + "D1 b 0 DX\n.model DX FOO(IS=1e-14)\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tIllegal model type 'FOO'.", " Failed"}},
      {"part named twice", "t\n" + divider + "R1 a 0 2k\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tDuplicate definition of part.", "\tLine:\t5", " Failed"}},
      // Digital primitives are parts as every other: a name twice is refused.
      {"gate named twice", "t\nU1 STIM(1,1) $G_DPWR $G_DGND A IO_STD 0NS 0 100NS 1\n"
                           "U2 INV $G_DPWR $G_DGND A B D0_GATE IO_STD\nU2 INV $G_DPWR $G_DGND B C D0_GATE IO_STD\n"
                           ".tran 10n 200n\n.print tran D(C)\n.end\n",
       "/T", 2, {"\tDuplicate definition of part.", "\tPart:\tU2", "\tLine:\t4", " Failed"}},
      {"stimulus named twice", "t\nU1 STIM(1,1) $G_DPWR $G_DGND A IO_STD 0NS 0 100NS 1\n"
                               "U1 STIM(1,1) $G_DPWR $G_DGND B IO_STD 0NS 1\nU2 AND(2) $G_DPWR $G_DGND A B C D0_GATE IO_STD\n"
                               ".tran 10n 200n\n.print tran D(C)\n.end\n",
       "/T", 2, {"\tDuplicate definition of part.", "\tPart:\tU1", "\tLine:\t3", " Failed"}},
      {"subcircuit calling itself", "t\nV1 a 0 1\nX1 a 0 S\n.subckt S p q\nR1 p q 1k\nX2 p q S\n.ends\n"
                                    ".dc V1 0 1 0.5\n.end\n",
       "/D", 2, {"\tRecursive macro found 'S'.", " Failed"}},
      {"subcircuit without .ENDS", "t\nV1 a 0 1\nX1 a 0 S\n.subckt S p q\nR1 p q 1k\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tMissing .ENDS for .SUBCKT S.", " Failed"}},
      {"stray .ENDS", "t\n" + divider + ".ends\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\t.Ends statement Found outside of a .Subckt.", " Failed"}},
      {".PARAM dividing by zero", "t\n.param A=1 B=0 C={A/B}\nV1 a 0 1\nR1 a 0 {C}\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tFloating point 'division by zero'.", "\tPart:\tR1", " Failed"}},
      {"unknown element letter", "t\n" + divider + "A1 a 0 foo\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tUnknown command.", "\tLine:\t5", " Failed"}},
      {"unknown dot command", "t\n" + divider + ".foo bar\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tUnknown command.", "\tText:\t.FOO BAR", " Failed"}},
      // A sum of 1E12 + 2 terms (from -1E12 to 1) ran for ever.
      {"SERIES from far below", "t\nV1 a 0 1\nR1 a 0 {SERIES(N,-1E12,1,0)+1k}\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tA SERIES would sum 1000000000002 terms: at most 10,000,000 are summed.", "\tPart:\tR1", " Failed"}},
      // A source's braced value fails with the evaluation's own reason, as a
      // resistor's does (it said "Illegal value" with the text).
      {"source value dividing by zero", "t\nV1 a 0 {1/0}\nR1 a 0 1k\n.tran 1u 10u\n.end\n", "/T", 2,
       {"\tFloating point 'division by zero'.", "\tPart:\tV1", " Failed"}},
      {"sine amplitude dividing by zero", "t\nV1 a 0 SIN(0 { 1/0 } 1k)\nR1 a 0 1k\n.tran 1u 10u\n.end\n", "/T", 2,
       {"\tFloating point 'division by zero'.", "\tPart:\tV1", " Failed"}},
      {"source SERIES from far below", "t\nV1 a 0 {SERIES(N,-1E12,1,0)}\nR1 a 0 1k\n.tran 1u 10u\n.end\n", "/T", 2,
       {"\tA SERIES would sum 1000000000002 terms: at most 10,000,000 are summed.", "\tPart:\tV1", " Failed"}},
      {"sweep of a source not there", "t\n" + divider + ".dc VX 0 1 0.5\n.end\n", "/D", 2,
       {"\tSource not found.", " Failed"}},
      {"transient to 0", "t\n" + divider + ".tran 1u 0\n.end\n", "/T", 2, {"\tIllegal time range.", " Failed"}},
      {"AC sweep by decades from 0 Hz", "t\nV1 a 0 AC 1\nR1 a b 1k\nC1 b 0 1u\n.ac dec 10 0 10k\n.end\n", "/A", 2,
       {"\tThe high limit and low limit must be non-zero when using log stepping.", " Failed"}},
      {"bad .OPTIONS value", "t\n.options RELTOL=abc\n" + divider + ".dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tBad value following RELTOL.", "\tLine:\t2", " Failed"}},
      // The devices cannot take a nominal temperature below absolute zero:
      // the fault reaches the log, not only the run line.
      {"TNOM below absolute zero",
       "t\n.options TNOM=-300\n" + divider + "D1 b 0 DX\n.model DX D\n.dc V1 0 1 0.5\n.end\n", "/D", 2,
       {"\tFloating point fault during the simulation.", " Failed"}},
      // Corners closer than the run's time base can tell apart: the run
      // marks the first period only (walking 1e14 periods never ended).
      {"pulse faster than the time base", "t\nV1 a 0 PULSE(0 1 0 1e-20 1e-20 1e-20 1e-19)\nR1 a 0 1k\n.tran 1u 10u\n.end\n",
       "/T", 0, {" OK"}},
      {"SPICE pulse faster than the time base",
       "t\nV1 a 0 PULSE 0 1 0 1e-20 1e-20 1e-20 1e-19\nR1 a 0 1k\n.tran 1u 10u\n.end\n", "/T", 0, {" OK"}},
      // No solution at any source value (the conductance at A sums to 0):
      // the sweep fails as the transient does, with no points written as
      // solved (source stepping at full sources ended on its first load).
      {"DC sweep of a singular circuit", "t\nV1 in 0 1\nR1 in a 1k\nR2 a 0 1k\nG1 a 0 a 0 -2m\n.dc V1 0 2 1\n.end\n",
       "/D", 2, {"\tMatrix is singular.", " Failed"}},
      {"DC sweep of a source driving itself", "t\nV1 in 0 1\nR1 in 0 1k\nE1 a 0 a 0 1\nR2 a 0 1k\n.dc V1 0 2 1\n.end\n",
       "/D", 2, {"\tMatrix is singular.", " Failed"}},
      {"tabs, CRLF and continuations", "t\r\nV1\ta\t0\r\n+ 1\r\nR1 a\r\n+ 0 1k\r\n.dc V1 0 1\r\n+ 0.5\r\n.end\r\n", "/D", 0,
       {" OK"}},
  };
  for (const BadDeck& c : cases) {
    Write("deck.cir", c.deck);
    Write("deck.lst", std::string("deck.cir ") + c.switches + "\n");
    EXPECT_EQ(Run("deck.lst"), c.status) << c.name << "\n" << Log("deck.DOC");
    const std::string log = Log("deck.DOC");
    for (const char* text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << c.name << ": " << text << "\n" << log;
    EXPECT_NE(log.find("Total elapsed time "), std::string::npos) << c.name;
  }
}

// A tolerance of 0 (or one too small to be met, or below 0) left a GaAsFET
// inverter started from initial conditions crawling at steps far below the
// resolution of its time, storing every point, without end. The option's
// line is named, and the run ends as soon as a step can no longer move the
// time: the batch line fails.
TEST_F(BatchRun, ToleranceThatCannotBeMetEndsTheRun) {
  const std::string deck =
      "gaas inverter\n.options reltol=%s\n"
      ".model GF GASFET(LEVEL=2 VTO=-1 ALPHA=3 BETA=30m B=0.3 LAMBDA=0.08 IS=1e-14 N=1 RD=4 RS=4 CGS=0.5p "
      "CGD=0.1p VBI=0.8 VDELTA=0.2 VMAX=0.5)\n"
      "VD dd 0 DC 0\nVG g 0 DC -0.3\nRD dd d 20\nZ1 d g 0 GF 1.5\n.tran 10n 1u 0 10n UIC\n.print tran v(d)\n.end\n";
  struct Case {
    const char* value;
    const char* named;  // the warning at the option's line, or null
  };
  for (const Case& c : {Case{"0", "RELTOL=0 is no tolerance"}, Case{"-1e-3", "RELTOL=-0.001 is no tolerance"},
                        Case{"1e-60", nullptr}}) {
    char text[600];
    std::snprintf(text, sizeof text, deck.c_str(), c.value);
    Write("tol.cir", text);
    Write("tol.lst", "tol.cir /T\n");
    EXPECT_EQ(Run("tol.lst"), 2) << c.value;
    const std::string log = Log("tol.DOC");
    EXPECT_NE(log.find("\tInternal time step too small in transient analysis."), std::string::npos) << log;
    // The run keeps what it computed: the table holds the points accepted
    // before the step became too small (the first at 0), and what ended
    // the run follows it.
    const std::string output = ReadText(folder_ / "tol.TNO");
    const auto rows = ReadValueTable(output, "V(D)").rows;
    ASSERT_FALSE(rows.empty()) << output;
    EXPECT_EQ(rows.front()[0], 0.0);
    EXPECT_LT(rows.back()[0], 0.99e-6) << "no row past the failure";
    const size_t message = output.rfind("Internal time step too small in transient analysis.");
    ASSERT_NE(message, std::string::npos) << output;
    EXPECT_GT(message, output.find("V(D)")) << output;
    if (c.named) {
      EXPECT_NE(log.find(c.named), std::string::npos) << log;
      EXPECT_NE(log.find("\tLine:\t2"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("is no tolerance"), std::string::npos) << log;
    }
  }
}

// Sweeps that fail part way keep what they computed: the table has a row
// for each point solved before the failure, in order and on the circuit's
// closed form, and the message that ended the sweep follows it, the last
// thing in the file; the line is marked Failed and the batch ends with 2.
TEST_F(BatchRun, SweepsThatFailPartWayKeepTheirPoints) {
  // 1/(2 pi) Hz: the angular frequency of 1 rad/s, exactly.
  const double f1 = 0.15915494309189535;
  struct Case {
    const char* name;
    std::string deck;
    const char* switches;
    const char* output;
    const char* header;
    std::vector<double> xs;  // the rows' X: the points solved
    std::function<double(double)> closedForm;
    const char* node;        // the last line: the node the singular matrix names
  };
  const std::vector<Case> cases = {
      // An ideal tank of 1 H and 0.25 F fed by a current source has no
      // solution at its resonance, 2 rad/s, the sweep's seventh frequency
      // (from 0.5 rad/s in steps of 0.25 rad/s): |V| = 1 / |wC - 1/(wL)|.
      {"ac", "lc tank\nI1 0 x AC 1\nC1 x 0 0.25\nL1 x 0 1\n.ac lin 8 0.07957747154594767 0.3978873577297384\n"
             ".print ac vm(x)\n.end\n",
       "/A", "tank.ANO", "MAG(V(X))", {0.5 * f1, 0.75 * f1, f1, 1.25 * f1, 1.5 * f1, 1.75 * f1},
       [f1](double f) {
         const double w = f / f1;
         return 1.0 / std::fabs(0.25 * w - 1.0 / w);
       },
       "Part:\tX"},
      // A negative conductance -G across the lower resistor of a divider:
      // V(A) = 1 / (2 - 1k G), no solution at G = 2 mS, the third value.
      {"dc", "negative conductance\n.param g=0\nV1 in 0 1\nR1 in a 1k\nR2 a 0 1k\nG1 a 0 a 0 {-g}\n"
             ".dc PARAM g 0 3m 1m\n.print dc v(a)\n.end\n",
       "/D", "tank.DNO", "V(A)", {0.0, 1e-3}, [](double g) { return 1.0 / (2.0 - 1e3 * g); }, "Part:\tA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("tank.cir", c.deck);
    Write("tank.lst", std::string("tank.cir ") + c.switches + "\n");
    EXPECT_EQ(Run("tank.lst"), 2);
    const std::string log = Log("tank.DOC");
    EXPECT_NE(log.find("\tMatrix is singular.\n"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("tank.cir           ") + c.switches), std::string::npos) << log;
    EXPECT_NE(log.find(" Failed\n"), std::string::npos) << log;
    const std::string output = ReadText(folder_ / c.output);
    const auto rows = ReadValueTable(output, c.header).rows;
    ASSERT_EQ(rows.size(), c.xs.size()) << output;
    // (Values are printed to three decimals.)
    for (size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(rows[k].size(), 2u) << output;
      EXPECT_NEAR(rows[k][0], c.xs[k], 6e-4) << k;
      EXPECT_NEAR(rows[k][1], c.closedForm(c.xs[k]), 6e-4 + 1e-3 * std::fabs(c.closedForm(c.xs[k]))) << k;
    }
    // The message with the node it names, after the table, ends the file.
    const size_t message = output.rfind("\nMatrix is singular.");
    ASSERT_NE(message, std::string::npos) << output;
    EXPECT_GT(message, output.find(c.header)) << output;
    const std::string last = "\n" + std::string(c.node);
    const std::string text = output.substr(0, output.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last) << output;
  }
}

// .OPTIONS values no run could work with (no tolerance at all, a negative
// GMIN) are taken at the nearest value the settings allow: the diode sweep
// still follows Kirchhoff and the diode law, as with the program's own
// options.
TEST_F(BatchRun, OptionsOutOfRangeStillSolve) {
  CopyExamples();
  const std::string deck = ReadText(folder_ / "diode_iv.cir");
  const double vt = 1.380649e-23 * 300.15 / 1.602176634e-19;
  for (const char* options : {"RELTOL=0", "GMIN=-1", "ABSTOL=0 VNTOL=0"}) {
    std::string text = deck;
    text.insert(text.rfind(".end"), std::string(".options ") + options + "\n");
    Write("opts.cir", text);
    Write("opts.lst", "opts.cir /D\n");
    ASSERT_EQ(Run("opts.lst"), 0) << options << "\n" << Log("opts.DOC");
    const auto iv = ReadValueTable(ReadText(folder_ / "opts.DNO"), "V(D)").rows;
    ASSERT_EQ(iv.size(), 101u) << options;
    for (const auto& row : iv) {
      ASSERT_EQ(row.size(), 3u);
      EXPECT_NEAR(row[2], (row[0] - row[1]) / 10, 6e-4) << options << " " << row[0];
      if (row[2] > 0.005) { EXPECT_NEAR(row[1], vt * std::log(row[2] / 1e-14), vt * 6e-4 / row[2] + 6e-4) << options; }
    }
  }
}

// A sine of negative frequency is the sine turned round, sin(-wt) =
// -sin(wt), over the whole run: its step is a tenth of the period of the
// frequency's magnitude (a negative step had ended the run after its first
// point, logged OK).
TEST_F(BatchRun, NegativeSineFrequencyRunsTheWholeRange) {
  Write("sine.cir", "sine\nV1 a 0 SIN(0 1 -100k)\nR1 a 0 1k\n.tran 1u 10u\n.print tran v(a)\n.end\n");
  Write("sine.lst", "sine.cir /T\n");
  ASSERT_EQ(Run("sine.lst"), 0) << Log("sine.DOC");
  const auto wave = ReadValueTable(ReadText(folder_ / "sine.TNO"), "V(A)").rows;
  ASSERT_EQ(wave.size(), 11u);
  for (const auto& row : wave) EXPECT_NEAR(row[1], -std::sin(2 * kPi * 1e5 * row[0]), 2e-3) << row[0];
}

// An AC run by the Auto method, as a circuit saved with it chosen: a
// divider, flat at 20 log10(1/2) dB, takes the step doubled at every point
// (10 + 2^k - 1 Hz up to 10 kHz: 15 frequencies and 15 solutions), and its
// table has the Number of Points rows (21), evenly from FMIN to FMAX, not a
// row for each frequency stored.
TEST_F(BatchRun, AutoFrequencyStepTableHasItsNumberOfPoints) {
  kv::test::Drawing d;
  d.TwoPin("V", "V1", "DC 0 AC 1", "IN", "0");
  d.TwoPin("Resistor", "R1", "1k", "IN", "OUT");
  d.TwoPin("Resistor", "R2", "1k", "OUT", "0");
  Write("flat.cir", d.File("") +
                        "[Limits]\nAnalysis=AC\nFRange=10k,10\nNPts=21\nTemp=27\nMaxChng=5\nOPT=120\n\n"
                        "[WaveForm]\nAnalysis=AC\nOptions=OUTPUT,LINEARY\nPlt=1\nXExp=F\nYExp=db(v(OUT))\n\n");
  Write("flat.lst", "flat.cir /A\n");
  ASSERT_EQ(Run("flat.lst"), 0) << Log("flat.DOC");
  const auto log = Lines(Log("flat.DOC"));
  ASSERT_GE(log.size(), 4u);
  std::istringstream line(log[3]);
  std::string name, analysis, status;
  int nodes = 0, iterations = 0, rejected = 0, solutions = 0;
  double time = 0;
  line >> name >> analysis >> nodes >> iterations >> rejected >> solutions >> time >> status;
  EXPECT_EQ(rejected, 0) << log[3];
  EXPECT_EQ(solutions, 15) << log[3];
  EXPECT_EQ(status, "OK") << log[3];
  const auto rows = ReadValueTable(ReadText(folder_ / "flat.ANO"), "DB(V(OUT))").rows;
  ASSERT_EQ(rows.size(), 21u);
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_NEAR(rows[k][0], 10 + 499.5 * double(k), 1e-3) << k;
    EXPECT_NEAR(rows[k][1], 20 * std::log10(0.5), 6e-4) << k;
  }
}

// The run line's counters for a linear divider, counted by hand from its
// deck: the sweep has 11 points and the AC run 31 frequencies (three
// decades of ten and the end), one solution each and none thrown away;
// every solution took at least one iteration. The RC filter's transient
// counts its thrown-away steps among its solutions.
TEST_F(BatchRun, RunLinesCountIterationsAndSolutions) {
  CopyExamples();
  Write("divider.cir", "divider\nV1 in 0 DC 1 AC 1\nR1 in out 1k\nR2 out 0 1k\n.dc V1 0 10 1\n.ac dec 10 10 10k\n.end\n");
  Write("counts.lst", "divider.cir /A /D\nrc_filter.cir /T\n");
  ASSERT_EQ(Run("counts.lst"), 0) << Log("counts.DOC");
  const auto log = Lines(Log("counts.DOC"));
  ASSERT_GE(log.size(), 6u);
  struct Counts {
    std::string name, letter;
    unsigned long nodes, iterations, rejected, solutions;
  };
  auto counts = [](const std::string& line) {
    std::istringstream in(line);
    Counts c;
    in >> c.name >> c.letter >> c.nodes >> c.iterations >> c.rejected >> c.solutions;
    return c;
  };
  const Counts ac = counts(log[3]), dc = counts(log[4]), tran = counts(log[5]);
  EXPECT_EQ(ac.letter, "/A");
  EXPECT_EQ(ac.nodes, 2u);
  EXPECT_EQ(ac.solutions, 31u);
  EXPECT_EQ(ac.rejected, 0u);
  EXPECT_GE(ac.iterations, 31u + 1u);  // the operating point, then one solve a frequency
  EXPECT_EQ(dc.letter, "/D");
  EXPECT_EQ(dc.solutions, 11u);
  EXPECT_EQ(dc.rejected, 0u);
  EXPECT_GE(dc.iterations, 11u);
  EXPECT_EQ(tran.letter, "/T");
  EXPECT_GT(tran.solutions, tran.rejected);
  EXPECT_GE(tran.iterations, tran.solutions);
}

// A circuit's .OPTIONS hold for its own runs only: the diode sweep after a
// circuit that sets TNOM = 75 writes what it writes alone (it runs at TNOM,
// 27 degrees), while the circuit that set it runs at 75.
TEST_F(BatchRun, OptionsOfOneCircuitDoNotReachTheNext) {
  CopyExamples();
  std::string hot = ReadText(folder_ / "diode_iv.cir");
  hot.insert(hot.rfind(".end"), ".options tnom=75\n");
  Write("hot.cir", hot);
  Write("alone.lst", "diode_iv.cir /D\n");
  ASSERT_EQ(Run("alone.lst"), 0) << Log("alone.DOC");
  const std::string alone = ReadText(folder_ / "diode_iv.DNO");
  ASSERT_NE(alone.find("Temperature       Linear 27"), std::string::npos) << alone;
  Write("after.lst", "hot.cir /D\ndiode_iv.cir /D\n");
  ASSERT_EQ(Run("after.lst"), 0) << Log("after.DOC");
  EXPECT_NE(ReadText(folder_ / "hot.DNO").find("Temperature       Linear 75"), std::string::npos);
  EXPECT_EQ(ReadText(folder_ / "diode_iv.DNO"), alone);
}

// A run without a screen sees placeholder metrics (1024 x 768): the
// settings it writes at exit keep the screen size they were written on, so
// the next start on the user's screen finds no changed screen. The program
// runs from a copy in the test's folder, where it writes its settings.
TEST_F(BatchRun, SettingsKeepTheScreenTheyWereWrittenOn) {
  CopyExamples();
  const fs::path program = fs::path(KV_PROGRAM);
  fs::copy_file(program, folder_ / "kirvane");
  fs::copy(program.parent_path() / "lib", folder_ / "lib", fs::copy_options::recursive);
  Write("one.lst", "rc_filter.cir /T\n");
  const struct {
    const char* saved;   // krvn.dat before the run, none when null
    const char* screen;  // the Screen line after it, none when null
  } kCases[] = {
      {"[Main]\r\nFileType=KRVN.DAT\r\nVersion=7.00\r\nScreen=2560,1440\r\n", "Screen=2560,1440"},
      {nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    fs::remove(folder_ / "krvn.dat");
    if (c.saved) Write("krvn.dat", c.saved);
    ASSERT_EQ(Start("-u DISPLAY -u QT_QPA_PLATFORM", "@one.lst", (folder_ / "kirvane").string()), 0) << Log("one.DOC");
    const std::string settings = Log("krvn.dat");
    ASSERT_NE(settings.find("[Global Settings]"), std::string::npos) << "the run wrote no settings:\n" << settings;
    EXPECT_EQ(settings.find("Screen=1024,768"), std::string::npos) << settings;
    if (c.screen) EXPECT_NE(settings.find(c.screen), std::string::npos) << settings;
    else EXPECT_EQ(settings.find("Screen="), std::string::npos) << settings;
  }
}

// A batch run never loads the window system. The program that runs batch
// lists is linked statically: its ELF header names no interpreter, so no
// dynamic loader and no shared library enters the process (its static C++
// runtime never meets the toolkit's), and it does not even hold the
// module's name. Linked against shared libraries (no static linking on the
// build machine), the loader's record of a run names no toolkit library.
TEST_F(BatchRun, LoadsNoWindowSystem) {
  const std::string program = ReadText(KV_PROGRAM);
  EXPECT_EQ(program.find("kirvane_qt"), std::string::npos);
#if KV_PROGRAM_STATIC
  Elf64_Ehdr header;
  ASSERT_GE(program.size(), sizeof header);
  std::memcpy(&header, program.data(), sizeof header);
  ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
  ASSERT_GE(program.size(), header.e_phoff + size_t(header.e_phnum) * sizeof(Elf64_Phdr));
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, program.data() + header.e_phoff + size_t(i) * sizeof segment, sizeof segment);
    EXPECT_NE(segment.p_type, PT_INTERP) << "the batch program is started through the dynamic loader";
  }
#else
  CopyExamples();
  ASSERT_EQ(Run("examples.lst", "LD_DEBUG=files LD_DEBUG_OUTPUT=" + (folder_ / "loader").string()), 0)
      << Log("examples.DOC");
  std::string loaded;
  for (const auto& entry : fs::directory_iterator(folder_))
    if (entry.path().filename().string().rfind("loader", 0) == 0) loaded += ReadText(entry.path());
  ASSERT_NE(loaded.find("libstdc++"), std::string::npos) << "the loader's record is missing";
  EXPECT_EQ(loaded.find("libQt6"), std::string::npos);
#endif
}

// The program that shows windows loads its window system from its own
// folder, whatever folder it is started in: the program started without a
// batch list hands its command line to the window program, which starts,
// reaches its first idle moment and quits.
TEST_F(BatchRun, WindowsComeFromTheModuleBesideTheProgram) {
  ASSERT_EQ(Start("QT_QPA_PLATFORM=offscreen", "--kv-startup-time"), 0) << Log("out.txt");
  EXPECT_NE(Log("out.txt").find("startup_ms "), std::string::npos) << Log("out.txt");
}

// The installed program. "cmake --install" runs the build's install rules
// on a build tree as runs leave it (batch outputs beside the examples, an
// index file beside the libraries), which they do not install: only the
// program, its window program and module, its libraries and the example
// circuits, where a Linux program's files go. The prefix is then made
// read-only and used as a user uses it, by root and by a normal user (one
// made for the test when run as root): the README's batch on a copy of the
// installed examples, a circuit that takes a model of the master library
// (whose index is made then), both with status 0; the user's files go to
// the user's data folder, where each user's own definitions (KRVN.INC)
// serve their circuits. Each also runs an installed example in place,
// whose output cannot be written there: the message names that file; and
// the window program's command line without a display, or with one that
// cannot be opened, says so with status 1.
// And a settings file the user may not read is reported and left alone.
// Nothing in the installation changes, byte for byte.
TEST_F(BatchRun, InstalledProgramWritesNothingBesideItself) {
  const fs::path tree = folder_ / "tree";
  fs::create_directories(tree);
  fs::copy(fs::path(KV_SOURCE_DIR) / "examples", tree / "examples", fs::copy_options::recursive);
  fs::copy(fs::path(KV_BUILD_DIR) / "lib", tree / "lib", fs::copy_options::recursive);
  for (const char* output : {"rc_filter.TNO", "examples.DOC", "rc_filter.cir_bak"})
    std::ofstream(tree / "examples" / output) << "left by a run\n";
  std::ofstream(tree / "lib" / "NOM_LIB.INX") << "left by a run\n";
  std::string script = ReadText(fs::path(KV_BUILD_DIR) / "cmake_install.cmake");
  auto redirect = [&](const std::string& from, const std::string& to) {
    size_t n = 0;
    for (size_t at = script.find(from); at != std::string::npos; at = script.find(from, at + to.size()), ++n)
      script.replace(at, from.size(), to);
    return n;
  };
  ASSERT_GT(redirect("\"" KV_SOURCE_DIR "/examples/", "\"" + (tree / "examples").string() + "/"), 0u);
  ASSERT_GT(redirect("\"" KV_BUILD_DIR "/lib/", "\"" + (tree / "lib").string() + "/"), 0u);
  std::ofstream(folder_ / "install.cmake") << script;
  const fs::path prefix = folder_ / "prefix";
  ASSERT_EQ(std::system(("'" KV_CMAKE "' -DCMAKE_INSTALL_PREFIX='" + prefix.string() + "' -P '" +
                         (folder_ / "install.cmake").string() + "' >'" + (folder_ / "install.txt").string() + "' 2>&1")
                            .c_str()),
            0)
      << Log("install.txt");
  for (const char* file : {"bin/kirvane", "lib/kirvane/kirvane-window", "lib/kirvane/kirvane_qt.so",
                           "share/kirvane/lib/Standard.cmp", "share/kirvane/lib/Standard.shp",
                           "share/kirvane/lib/NOM.LIB", "share/kirvane/lib/FILTER.BIN", "share/kirvane/tip.kv7",
                           "share/kirvane/examples/examples.lst", "share/doc/kirvane/README.md"})
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  // Every circuit and list the sources ship, and nothing that runs left.
  for (const auto& e : fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "examples"))
    if (e.path().extension() == ".cir" || e.path().extension() == ".lst") {
      EXPECT_TRUE(fs::exists(prefix / "share/kirvane/examples" / e.path().filename())) << e.path();
    }
  for (const char* output : {"examples/rc_filter.TNO", "examples/examples.DOC", "examples/rc_filter.cir_bak",
                             "lib/NOM_LIB.INX"})
    EXPECT_FALSE(fs::exists(prefix / "share/kirvane" / output)) << output;

  // Every path of the installation with its permissions and its bytes.
  using Listing = std::map<std::string, std::pair<int, std::string>>;
  auto snapshot = [&] {
    Listing listing;
    for (const auto& e : fs::recursive_directory_iterator(prefix)) {
      const auto status = fs::symlink_status(e.path());
      listing[e.path().string()] = {int(status.permissions()), fs::is_regular_file(status) ? ReadText(e.path()) : ""};
    }
    return listing;
  };
  // The paths added, removed or changed since `before` (empty: none).
  auto changes = [&](const Listing& before) {
    const Listing now = snapshot();
    std::string changed;
    for (const auto& [path, entry] : now)
      if (!before.count(path) || before.at(path) != entry) changed += path + "\n";
    for (const auto& [path, entry] : before)
      if (!now.count(path)) changed += path + " (gone)\n";
    return changed;
  };
  ASSERT_EQ(std::system(("chmod -R a-w '" + prefix.string() + "'").c_str()), 0);
  const Listing before = snapshot();
  // Another user passes through the test's folder to the installation.
  fs::permissions(folder_, fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec, fs::perm_options::add);
  const std::string program = (prefix / "bin/kirvane").string();
  // A link to the installation, as a user may make one (or the system did).
  const fs::path link = folder_ / "link";
  fs::create_directory_symlink(prefix, link);

  // Runs the installed program (of the installation at `installed`) in
  // `work` as `user` (empty: this process's user) with its home in `home`,
  // without a display; the exit status.
  // `display`: a DISPLAY to run with.
  auto run = [&](const std::string& user, const fs::path& work, const fs::path& home, const std::string& arguments,
                 const fs::path& installed = {}, const std::string& display = {}) {
    const std::string as = user.empty() ? "" : "runuser -u " + user + " -- ";
    const std::string started = installed.empty() ? program : (installed / "bin/kirvane").string();
    const std::string command = "cd '" + work.string() + "' && timeout 120 " + as + "env -u DISPLAY -u QT_QPA_PLATFORM " +
                                (display.empty() ? "" : "DISPLAY='" + display + "' ") + "HOME='" + home.string() +
                                "' XDG_DATA_HOME='" + (home / "data").string() + "' '" + started + "' " + arguments +
                                " >'" + (folder_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The table the divider of the user's definitions printed.
  auto dividerTable = [&](const fs::path& work) {
    const std::string printed = ReadText(work / "defs.DNO");
    const size_t table = printed.find("   V(V2)");
    return table == std::string::npos ? printed : printed.substr(table);
  };
  // The runs every user makes: the README's batch on a copy of the
  // installed examples, and a circuit with a model of the master library.
  auto userRuns = [&](const std::string& user, const std::string& name) -> std::pair<fs::path, fs::path> {
    SCOPED_TRACE(name);
    const fs::path work = folder_ / ("work-" + name), home = folder_ / ("home-" + name);
    fs::copy(prefix / "share/kirvane/examples", work, fs::copy_options::recursive);
    fs::create_directories(home);
    std::system(("chmod -R u+w '" + work.string() + "'").c_str());
    std::ofstream(work / "nomlib.cir") << "diode of the master library\nV1 a 0 1\nR1 a d 10\nD1 d 0 D1N4148\n"
                                         ".dc V1 0 1 0.1\n.print dc v(d)\n.end\n";
    std::ofstream(work / "nomlib.lst") << "nomlib.cir /D\n";
    // The user's own definitions (Windows > User Definitions) serve every
    // circuit: 10 V over 1k and {RLOAD} = 2k gives 6.667 V.
    fs::create_directories(home / "data/kirvane");
    std::ofstream(home / "data/kirvane/KRVN.INC") << "* my definitions\n.PARAM VSUP=10 RLOAD=2k\n";
    std::ofstream(work / "defs.cir") << "divider of the user's definitions\nV1 IN 0 {VSUP}\nR1 IN OUT 1k\n"
                                       "R2 OUT 0 {RLOAD}\nV2 X 0 0\nRX X 0 1k\n.DC V2 0 1 1\n.PRINT DC V(OUT)\n.END\n";
    std::ofstream(work / "defs.lst") << "defs.cir /D\n";
    if (!user.empty())
      std::system(("chown -R " + user + " '" + work.string() + "' '" + home.string() + "'").c_str());
    EXPECT_EQ(run(user, work, home, "@examples.lst"), 0) << Log("out.txt") << ReadText(work / "examples.DOC");
    const auto log = Lines(ReadText(work / "examples.DOC"));
    EXPECT_GE(log.size(), 10u) << Log("out.txt");
    for (size_t i = 3; i < 10 && i < log.size(); ++i) EXPECT_EQ(log[i].substr(log[i].size() - 3), " OK") << log[i];
    EXPECT_TRUE(fs::exists(work / "rc_filter.TNO"));
    EXPECT_EQ(run(user, work, home, "@nomlib.lst"), 0) << ReadText(work / "nomlib.DOC");
    EXPECT_NE(ReadText(work / "nomlib.DOC").find("nomlib.cir         /D"), std::string::npos) << ReadText(work / "nomlib.DOC");
    EXPECT_EQ(run(user, work, home, "@defs.lst"), 0) << ReadText(work / "defs.DOC");
    EXPECT_EQ(dividerTable(work), "   V(V2) V(OUT)\r\n               \r\n   0.000  6.667\r\n   1.000  6.667\r\n");
    EXPECT_TRUE(fs::is_directory(home / "data/kirvane/data"));
    EXPECT_TRUE(fs::exists(home / "data/kirvane/krvn.dat"));
    EXPECT_EQ(changes(before), "");
    return std::make_pair(work, home);
  };
  // Whoever runs it (root, whom the file permissions do not stop, too),
  // the installation named directly or through the link: an installed
  // example run where it is installed cannot write its output there, and
  // the message names that file; the window program's form of the command
  // line, without a display, says so and how to run the circuits instead.
  auto refusedRuns = [&](const std::string& user, const fs::path& work, const fs::path& home) {
    for (const fs::path& installed : {prefix, link}) {
      SCOPED_TRACE(installed.string());
      std::ofstream(work / "inplace.lst") << (installed / "share/kirvane/examples/rc_filter.cir").string() << " /T\n";
      EXPECT_EQ(run(user, work, home, "@inplace.lst", installed), 2) << ReadText(work / "inplace.DOC");
      const std::string inplace = ReadText(work / "inplace.DOC");
      EXPECT_NE(inplace.find("\tPermission denied " + (installed / "share/kirvane/examples/rc_filter.TNO").string() + "\n"),
                std::string::npos)
          << inplace;
      EXPECT_EQ(inplace.find("Standard.pkg"), std::string::npos) << inplace;
      const std::string tail = "To run circuits without a display, list them in a batch list and run it: "
                               "kirvane @LIST (see kirvane --help).\n\n";
      EXPECT_EQ(run(user, work, home, "rc_filter.cir /T", installed), 1) << Log("out.txt");
      EXPECT_EQ(Log("out.txt"), "KV7 Error: No display found: the windows cannot be shown (DISPLAY is not set). " + tail);
      // A display no server answers at.
      EXPECT_EQ(run(user, work, home, "rc_filter.cir /T", installed, ":1999"), 1) << Log("out.txt");
      EXPECT_EQ(Log("out.txt"), "KV7 Error: No display found: the windows cannot be shown (the display ':1999' named by "
                                "DISPLAY cannot be opened). " + tail);
      // The installation through the link reads the user's definitions too.
      fs::remove(work / "defs.DNO");
      EXPECT_EQ(run(user, work, home, "@defs.lst", installed), 0) << ReadText(work / "defs.DOC");
      EXPECT_EQ(dividerTable(work), "   V(V2) V(OUT)\r\n               \r\n   0.000  6.667\r\n   1.000  6.667\r\n");
    }
    EXPECT_EQ(changes(before), "");
  };

  if (::geteuid() == 0) {
    const auto [work, home] = userRuns("", "root");
    refusedRuns("", work, home);
  } else {
    std::cout << "[ SKIPPED  ] the run as root: the test does not run as root\n";
  }
  // The normal user: this process's when it is not root, else one made for it.
  std::string user;
  if (::geteuid() == 0) {
    if (!getpwnam("kirvane-test")) std::system("useradd --system --no-create-home kirvane-test >/dev/null 2>&1");
    if (getpwnam("kirvane-test")) user = "kirvane-test";
    if (user.empty() || std::system("runuser -u kirvane-test -- true >/dev/null 2>&1") != 0) {
      std::cout << "[ SKIPPED  ] the run as a normal user: no user could be made to run it\n";
      user.clear();
    }
  }
  if (::geteuid() != 0 || !user.empty()) {
    const auto [work, home] = userRuns(user, "user");
    refusedRuns(user, work, home);
    // A settings file the user may not read: the start says so, the runs
    // take the defaults, and the file stays as it is.
    const fs::path settings = home / "data/kirvane/krvn.dat";
    const std::string kept = ReadText(settings);
    fs::permissions(settings, fs::perms::none);
    EXPECT_EQ(run(user, work, home, "@examples.lst"), 0) << ReadText(work / "examples.DOC");
    EXPECT_NE(ReadText(work / "examples.DOC").find("The settings file " + settings.string() + " could not be read."),
              std::string::npos)
        << ReadText(work / "examples.DOC");
    EXPECT_EQ(fs::status(settings).permissions(), fs::perms::none);
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadText(settings), kept);
    EXPECT_EQ(changes(before), "");
  }
  // The window program starts from the installation too.
  const fs::path home = folder_ / "home-window";
  fs::create_directories(home);
  EXPECT_EQ(Start("QT_QPA_PLATFORM=offscreen HOME='" + home.string() + "' XDG_DATA_HOME='" + (home / "data").string() + "'",
                  "--kv-startup-time", program),
            0)
      << Log("out.txt");
  EXPECT_NE(Log("out.txt").find("startup_ms "), std::string::npos) << Log("out.txt");
  EXPECT_EQ(changes(before), "");
  std::system(("chmod -R u+w '" + prefix.string() + "'").c_str());
}

// Messages name what the user typed: a character beyond ASCII whole (all
// of its UTF-8 bytes, not the first of them alone); a value opened with '{'
// and never closed by the closing brace it lacks (no parenthesis was
// typed). The operating-point table lists the circuit's nodes, not the node
// the program adds for a source's TABLE expression ("E2$ $", a name no node
// of the user's can have), and a run without curves of its own plots the
// circuit's nodes, not that one (whose name no expression can hold: the run
// failed with "Can't find label 'E2$$'").
TEST_F(BatchRun, MessagesNameWhatTheUserTyped) {
  const std::string tail = "R2 out 0 1k\n.tran 1m 5m\n.print tran v(out)\n.end\n";
  Write("ohm.cir", "ohm\nV1 in 0 1\nR1 in out 1k\xCE\xA9\n" + tail);
  Write("brace.cir", "brace\nV1 in 0 1\nR1 in out {1k\n" + tail);
  Write("table.cir", "table\nV1 in 0 1\nR1 in 0 1k\nE2 out 0 TABLE {V(in)*2} = (0,0) (10,10)\n" + tail);
  Write("param.cir", "param\nV1 in 0 1\nR1 in out 1k\n.param GAIN\xCE\xA9=2\n" + tail);
  // Without curves of its own the run plots the circuit's nodes.
  Write("nocurves.cir", "no curves\nV1 in 0 1\nR1 in 0 1k\nE2 out 0 TABLE {V(in)*2} = (0,0) (10,10)\nR2 out 0 1k\n"
                        ".tran 1m 5m\n.end\n");
  Write("typed.lst", "ohm.cir /T\nbrace.cir /T\nparam.cir /T\ntable.cir /T\nnocurves.cir /T\n");
  EXPECT_EQ(Run("typed.lst"), 2) << Log("out.txt");
  const std::string log = Log("typed.DOC");
  EXPECT_NE(log.find("\tUnknown identifier '\xCE\xA9' in '1K\xCE\xA9'.\n\tPart:\tR1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tExpecting '}'.\n\tPart:\tR1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tIllegal character '\xCE\xA9' in .define.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Missing ')"), std::string::npos) << log;
  for (const char* run : {"table.cir          /T", "nocurves.cir       /T"}) {
    const size_t at = log.find(run);
    ASSERT_NE(at, std::string::npos) << run << "\n" << log;
    EXPECT_EQ(log.substr(log.find('\n', at) - 3, 3), " OK") << log;
  }
  const std::string output = ReadText(folder_ / "table.TNO");
  const auto lines = Lines(output);
  const auto heading = std::find(lines.begin(), lines.end(), "Node         Voltage  Node         Voltage  Node         Voltage ");
  ASSERT_NE(heading, lines.end()) << output;
  EXPECT_EQ(heading[1], "IN            1.000   OUT           2.000  ") << output;
  EXPECT_EQ(heading[2], "") << output;
  EXPECT_EQ(output.find("E2$ $"), std::string::npos) << output;
}

// "/P" on a line: the circuit printed after it opens and the plot after
// each run, without a printer into PDF files beside the circuit, each
// logged; a schematic's sheets likewise with "/PC".
TEST_F(BatchRun, PrintSwitchesWritePdfsBesideTheCircuit) {
  CopyExamples();
  Write("rc.ckt", "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 5m 0 10u\n"
                  ".plot tran v(out)\n.end\n");
  Write("print.lst", "rc.ckt /T /P\nschematic_rc.cir /T /PC\n");
  ASSERT_EQ(Run("print.lst"), 0) << Log("print.DOC") << Log("out.txt");
  const std::string log = Log("print.DOC");
  for (const char* pdf : {"rc.pdf", "rc_T.pdf", "schematic_rc.pdf"}) {
    EXPECT_NE(log.find(" printed to " + (fs::absolute(folder_) / pdf).string() + "\n"), std::string::npos)
        << pdf << "\n" << log;
    EXPECT_EQ(ReadText(folder_ / pdf).substr(0, 5), "%PDF-") << pdf;
  }
  EXPECT_FALSE(fs::exists(folder_ / "schematic_rc_T.pdf")) << "/PC prints no plot";
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  ASSERT_EQ(std::system(("pdftotext -layout '" + (folder_ / "rc.pdf").string() + "'").c_str()), 0);
  EXPECT_NE(ReadText(folder_ / "rc.txt").find("R1 1 OUT 1k"), std::string::npos) << ReadText(folder_ / "rc.txt");
}

// A PDF the file system refuses to take whole (a size limit, as a full
// disk does) is reported in the log, left nowhere, and fails the batch.
TEST_F(BatchRun, APrintThatCannotBeWrittenFailsTheBatch) {
  Write("rc.ckt", "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 5m 0 10u\n"
                  ".plot tran v(out)\n.end\n");
  Write("print.lst", "rc.ckt /T /PA\n");
  const std::string command = "cd '" + folder_.string() + "' && ulimit -f 4 && timeout 120 env -u DISPLAY -u QT_QPA_PLATFORM '" +
                              Program() + "' @print.lst >out.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << Log("print.DOC");
  const std::string log = Log("print.DOC");
  EXPECT_NE(log.find("\tError in writing file " + (fs::absolute(folder_) / "rc_T.pdf").string() + ".\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(folder_ / "rc_T.pdf"));
}

// Circuits of the old line format as the old program wrote them, with CR LF
// line ends: each opens as the schematic it is and runs (they were taken
// for SPICE text, "Missing nodes. Line: 3 Text: TARNWELL SOFTWARE"); the
// version-4 circuit, which has no ground, fails its run for that. One whose
// font count is damaged fails its line with the format message and the
// batch goes on; the program does not abort.
TEST_F(BatchRun, OldCircuitFilesRunAndDamagedOnesFailTheirLine) {
  const fs::path data = fs::path(KV_SOURCE_DIR) / "tests" / "circuit" / "data";
  for (const char* name : {"twin_500.cir", "twin_503.cir", "version4.cir"}) fs::copy_file(data / name, folder_ / name);
  std::string damaged = ReadText(data / "twin_503.cir");
  const size_t count = damaged.find(":**** fonts ****\r\n") + 18;
  damaged.replace(count, damaged.find('\r', count) - count, "2147483647");
  std::ofstream(folder_ / "damaged.cir", std::ios::binary) << damaged;
  Write("old.lst", "twin_500.cir /T\nversion4.cir /T\ndamaged.cir /T\ntwin_503.cir /T\n");
  EXPECT_EQ(Run("old.lst"), 2) << Log("old.DOC") << Log("out.txt");
  const std::string log = Log("old.DOC");
  EXPECT_NE(log.find("version4.cir       /T"), std::string::npos) << log;
  EXPECT_NE(log.find("\tThe circuit is missing a ground."), std::string::npos) << log;
  for (const char* run : {"twin_500.cir       /T", "twin_503.cir       /T"}) {
    const size_t at = log.find(run);
    ASSERT_NE(at, std::string::npos) << run << "\n" << log;
    EXPECT_EQ(log.substr(log.find('\n', at) - 3, 3), " OK") << log.substr(at, log.find('\n', at) - at);
  }
  EXPECT_EQ(log.find("Missing nodes"), std::string::npos) << log;
  EXPECT_NE(log.find("Bad format in loading file"), std::string::npos) << log;
  EXPECT_EQ(log.find("damaged.cir        /T"), std::string::npos) << log;
}

// The program's files copied into the test's folder, so the program runs as
// an installed copy of its own: settings and the single-instance key are
// its folder's.
// Runs of one circuit at the same time (batch lists started side by side):
// each writes its own temporary and puts it in place whole, so every run
// ends OK, the output is there and complete after each round, and no
// temporary is left. Two at once had failed one run every time; more had
// left no output at all while runs logged OK.
TEST_F(BatchRun, RunsOfOneCircuitAtTheSameTime) {
  Write("rc.cir", "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n"
                  ".print tran v(out)\n.end\n");
  for (int n : {2, 6}) {
    for (int i = 0; i < n; ++i) Write("run" + std::to_string(i) + ".lst", "rc.cir /T\n");
    const std::string command = "cd '" + folder_.string() + "' && for i in $(seq 0 " + std::to_string(n - 1) +
                                "); do (timeout 120 env -u DISPLAY -u QT_QPA_PLATFORM '" + Program() +
                                "' @run$i.lst >out$i.txt 2>&1; echo $? >status$i) & done; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int i = 0; i < n; ++i) {
      const std::string name = "run" + std::to_string(i);
      EXPECT_EQ(ReadText(folder_ / ("status" + std::to_string(i))), "0\n") << n << " at once\n" << Log(name + ".DOC");
      EXPECT_NE(Log(name + ".DOC").find("rc.cir             /T"), std::string::npos) << Log(name + ".DOC");
    }
    const auto rows = ReadValueTable(ReadText(folder_ / "rc.TNO"), "V(OUT)").rows;
    ASSERT_GT(rows.size(), 40u) << n << " at once";
    EXPECT_NEAR(rows.back()[1], 1 - std::exp(-5.0), 1e-3);
    for (const auto& entry : fs::directory_iterator(folder_))
      EXPECT_EQ(entry.path().filename().string().find("$$TEMP$$"), std::string::npos) << entry.path();
  }
}

// A list that prints runs in a program of its own while the window program
// is open (it had been handed to the open program, which ran nothing, and
// the batch ended with status 0 and no log).
TEST_F(BatchRun, APrintingListRunsWhileTheWindowProgramIsOpen) {
  CopyProgram(folder_);
  Write("rc.ckt", "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 5m 0 10u\n"
                  ".plot tran v(out)\n.end\n");
  Write("print.lst", "rc.ckt /T /P\n");
  // The window program, open and waiting for its user once it has run the
  // analysis its command line asks for.
  Write("open.ckt", "rc step\nV1 1 0 1\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 1m\n.end\n");
  // Both programs keep their temporary files (the open one's socket, which
  // its end by a signal leaves behind) in the test's folder.
  fs::create_directory(folder_ / "tmp");
  const std::string tmp = "TMPDIR='" + (folder_ / "tmp").string() + "'";
  const std::string open = "cd '" + folder_.string() + "' && (env " + tmp +
                           " QT_QPA_PLATFORM=offscreen ./kirvane open.ckt /T >open.txt 2>&1 & echo $! >open.pid)";
  ASSERT_EQ(std::system(open.c_str()), 0);
  struct Ended {  // the open program, ended by its process id however the test ends
    std::string pid;
    ~Ended() { std::system(("kill " + pid + " 2>/dev/null").c_str()); }
  } ended{Lines(ReadText(folder_ / "open.pid")).at(0)};
  for (int i = 0; i < 600 && !fs::exists(folder_ / "open.TNO"); ++i) std::system("sleep 0.1");
  ASSERT_TRUE(fs::exists(folder_ / "open.TNO")) << Log("open.txt");
  const int status = Start("-u DISPLAY -u QT_QPA_PLATFORM " + tmp, "@print.lst", (folder_ / "kirvane").string());
  EXPECT_EQ(status, 0) << Log("out.txt");
  const std::string log = Log("print.DOC");
  EXPECT_NE(log.find("rc.ckt             /T"), std::string::npos) << log;
  EXPECT_EQ(ReadText(folder_ / "rc_T.pdf").substr(0, 5), "%PDF-");
}

// The command line the program does not understand is refused on the spot
// with its message and status 1 (it had started the window program, which
// without a display waited for ever); a batch list's own line says so in
// its log and runs nothing (a second name had been left out without a
// word); --help prints the usage.
TEST_F(BatchRun, CommandLinesNotUnderstoodAreRefused) {
  Write("ok.cir", "divider\nV1 a 0 1\nR1 a b 1k\nR2 b 0 1k\n.dc V1 0 1 0.5\n.print dc v(b)\n.end\n");
  Write("one.lst", "ok.cir /D\n");
  struct Case { const char* arguments; int status; const char* file; const char* printed; };
  const Case cases[] = {
      {"--help", 0, "out.txt", "Usage: kirvane [FILE]..."},
      {"-h", 0, "out.txt", "Usage: kirvane [FILE]..."},
      {"--bogus", 1, "out.txt", "Error in command line '--bogus'."},
      {"ok.cir -x", 1, "out.txt", "Error in command line '-x'."},
      {"/Z", 1, "out.txt", "Error in command line '/Z'."},
      {"ok.cir /T/Q", 1, "out.txt", "Error in command line '/Q'."},
      {"@one.lst ok.cir", 1, "one.DOC", "\tError in command line '"},
      {"@one.lst /S /X", 1, "one.DOC", "\tError in command line '/X'."},
  };
  for (const Case& c : cases) {
    fs::remove(folder_ / "one.DOC");
    EXPECT_EQ(Start("-u DISPLAY -u QT_QPA_PLATFORM", c.arguments), c.status) << c.arguments << "\n" << Log("out.txt");
    EXPECT_NE(Log(c.file).find(c.printed), std::string::npos) << c.arguments << "\n" << Log(c.file);
    EXPECT_EQ(Log("one.DOC").find("ok.cir             /D"), std::string::npos) << c.arguments << ": the list ran";
  }
}

// A settings file the program cannot read is kept aside as ".bak", and the
// warning says where; the run's settings are written as usual (the file
// had been overwritten with the defaults at exit).
TEST_F(BatchRun, AnUnreadableSettingsFileIsKept) {
  CopyProgram(folder_);
  Write("ok.cir", "divider\nV1 a 0 1\nR1 a b 1k\nR2 b 0 1k\n.dc V1 0 1 0.5\n.print dc v(b)\n.end\n");
  Write("one.lst", "ok.cir /D\n");
  const std::string unreadable = "[Main]\r\nFileType=SOMETHING ELSE\r\nVersion=7.00\r\n[Global Settings]\r\nRELTOL=0.5\r\n";
  Write("krvn.dat", unreadable);
  ASSERT_EQ(Start("-u DISPLAY -u QT_QPA_PLATFORM", "@one.lst", (folder_ / "kirvane").string()), 0) << Log("one.DOC");
  EXPECT_EQ(ReadText(folder_ / "krvn.dat.bak"), unreadable);
  const std::string log = Log("one.DOC");
  EXPECT_NE(log.find("could not be read and was kept as " + (fs::absolute(folder_) / "krvn.dat.bak").string()),
            std::string::npos)
      << log;
  EXPECT_NE(ReadText(folder_ / "krvn.dat").find("FileType=KRVN.DAT"), std::string::npos);
}

// A Global Settings value the settings file holds damaged (no number, or
// outside the option's range) is refused with a warning that names the
// file, the key and what stays: the run takes the default's iterations and
// solutions, and the file is written back with the default (a RELTOL of
// "abc" or "-1e308" had become 1e-50 without a word, for this run and every
// later one). A good value is taken, also one too long for the option's
// text, which is kept as its number.
TEST_F(BatchRun, DamagedSettingsValuesAreRefused) {
  CopyProgram(folder_);
  Write("rc.cir", "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n"
                  ".print tran v(out)\n.end\n");
  Write("one.lst", "rc.cir /T\n");
  const std::string program = (folder_ / "kirvane").string(), settings = (fs::absolute(folder_) / "krvn.dat").string();
  // The run line's counts: analog nodes, iterations, rejected and total solutions.
  auto counts = [&] {
    for (const std::string& line : Lines(Log("one.DOC")))
      if (line.rfind("rc.cir             /T", 0) == 0) return line.substr(21, 41);
    return std::string();
  };
  ASSERT_EQ(Start("-u DISPLAY -u QT_QPA_PLATFORM", "@one.lst", program), 0) << Log("one.DOC");
  const std::string defaults = counts();
  ASSERT_FALSE(defaults.empty()) << Log("one.DOC");
  struct Case { const char* value; bool refused; const char* stored; };
  const Case cases[] = {
      {"abc", true, "1m"},     {"-1e308", true, "1m"},    {"2", true, "1m"},
      {"1e999", true, "1m"},   {"10m", false, "10m"},     {"0.00100000000001", false, "0.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Write("krvn.dat", std::string("[Main]\r\nFileType=KRVN.DAT\r\nVersion=7.00\r\n[Global Settings]\r\nRELTOL=") +
                          c.value + "\r\n");
    ASSERT_EQ(Start("-u DISPLAY -u QT_QPA_PLATFORM", "@one.lst", program), 0) << Log("one.DOC");
    const std::string log = Log("one.DOC");
    const std::string warning = "\tThe settings file " + settings + " holds RELTOL=" + c.value +
                                ", which is not a value of RELTOL (1e-50 to 1): RELTOL stays 1m.";
    EXPECT_EQ(log.find(warning) != std::string::npos, c.refused) << warning << "\n" << log;
    EXPECT_EQ(log.find("holds RELTOL") != std::string::npos, c.refused) << log;
    EXPECT_EQ(counts() == defaults, std::string(c.stored) == "1m" || std::string(c.stored) == "0.001")
        << counts() << " / " << defaults;
    const auto written = Lines(ReadText(folder_ / "krvn.dat"));
    EXPECT_NE(std::find(written.begin(), written.end(), std::string("RELTOL=") + c.stored), written.end())
        << ReadText(folder_ / "krvn.dat");
  }
}

// A counter of the master library clocked by an analog pulse source, its
// Q0 loading a resistor: the build puts interfaces between the source and
// the clock pin inside the counter's subcircuit and between Q0 and the
// load. The line runs, and every row of V(Q0) is one of the two levels the
// standard D/A interface gives into 10k (1: 5 V x (470 || 10k) / (200 +
// 470 || 10k); 0: 5 V x (7 || 10k) / (390 + 7 || 10k)), the one that counts
// the clock's rising edges from the start, cleared to 0 while CLRB is low
// (4.5 us to 6.2 us): Q0 is 1 after the edges 1, 3, 5 and again after the
// edges 8 and 10. Q0 changes where the A/D interface sees the clock cross
// 2 V (4 ns after each microsecond) or CLRB fall, plus the time the D/A
// interface's resistances, ramped over the switching time of the new
// state (5.5 ns to 1, 3.5 ns to 0), take to bring Q0 half way: each
// crossing of the middle to 0.1 ns. Rows within 10 ns after a change are
// not read for the levels.
TEST_F(BatchRun, ALibraryCounterRunsOnAnAnalogClock) {
  Write("counter.cir",
        "counter driven by an analog clock\nV1 CLK 0 PULSE(0 5 0 10n 10n 490n 1u)\n"
        "U2 STIM(1,1) $G_DPWR $G_DGND CLRB IO_STD 0NS 1 4.5US 0 6.2US 1\nX1 CLK CLRB Q0 Q1 Q2 Q3 CNT4\n"
        "R1 Q0 0 10k\n.tran 1n 10u 0 1n\n.print tran v(Q0) v(CLK)\n.end\n");
  ASSERT_NO_FATAL_FAILURE(RunAlone("counter"));
  const auto rows = ReadValueTable(ReadText(folder_ / "counter.TNO"), "V(Q0)").rows;
  ASSERT_EQ(rows.size(), 10001u);
  auto parallel = [](double a, double b) { return a * b / (a + b); };
  // Q0 through the interface's resistances to the high and low levels.
  auto q0 = [&](double rlo, double rhi) { return 5 * parallel(rlo, 10e3) / (rhi + parallel(rlo, 10e3)); };
  const double high = q0(470, 200), low = q0(7, 390), middle = (high + low) / 2;
  // The fraction of a ramp from (rlo0, rhi0) to (rlo1, rhi1) at which Q0
  // is half way, by bisection.
  auto halfWay = [&](double rlo0, double rhi0, double rlo1, double rhi1) {
    double a = 0, b = 1;
    const bool rising = q0(rlo1, rhi1) > q0(rlo0, rhi0);
    for (int k = 0; k < 60; ++k) {
      const double m = (a + b) / 2;
      ((q0(rlo0 + m * (rlo1 - rlo0), rhi0 + m * (rhi1 - rhi0)) > middle) == rising ? b : a) = m;
    }
    return a;
  };
  const double toOne = 5.5e-9 * halfWay(7, 390, 470, 200), toZero = 3.5e-9 * halfWay(470, 200, 7, 390);
  const std::vector<double> changes = {0.004e-6, 1.004e-6, 2.004e-6, 3.004e-6, 4.004e-6,
                                       4.5e-6,   7.004e-6, 8.004e-6, 9.004e-6};
  std::vector<double> expected, crossings;
  for (size_t k = 0; k < changes.size(); ++k) expected.push_back(changes[k] + (k % 2 ? toZero : toOne));
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 3u);
    const double t = rows[i][0];
    if (i > 0 && (rows[i - 1][1] - middle) * (rows[i][1] - middle) < 0)
      crossings.push_back(rows[i - 1][0] + (middle - rows[i - 1][1]) * (t - rows[i - 1][0]) / (rows[i][1] - rows[i - 1][1]));
    if (std::any_of(changes.begin(), changes.end(), [&](double c) { return t >= c - 1e-12 && t < c + 10e-9; }))
      continue;
    const int edges = t < 4.5e-6 ? int(std::floor((t - 0.004e-6) / 1e-6)) + 1
                      : t < 7.004e-6 ? 0
                                     : int(std::floor((t - 7.004e-6) / 1e-6)) + 1;
    EXPECT_NEAR(rows[i][1], edges % 2 ? high : low, 1e-3) << t;
  }
  ASSERT_EQ(crossings.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(crossings[k], expected[k], 0.1e-9) << k;
}

// Flip-flops as a designer wires them, run through the batch: a JK
// flip-flop in toggle mode clocked by a stimulus, and a D flip-flop whose
// active-low preset a 5 V source holds off (D low). Each drives 10k through
// the output interface; the numeric output holds that load's voltage at the
// interface's high or low level (the resistances of the 1 and 0 states to
// the 5 V supply and to ground with the load) wherever the output is
// settled, and the log line ends OK.
TEST_F(BatchRun, FlipFlopsRunAsWired) {
  struct Case {
    const char* name;
    const char* deck;
    const char* column;
    double end;
    std::vector<double> changes;  // the output starts low and toggles at these times
  };
  const Case cases[] = {
      // J = K = 1: Q toggles at each falling clock edge (200, 400, 600 ns).
      {"jk", "JK flip-flop toggled by a digital stimulus\n"
             "U0 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 0 100NS 1 200NS 0 300NS 1 400NS 0 500NS 1 600NS 0\n"
             "U2 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK $D_HI $D_HI JQ JQB D0_EFF IO_STD\n"
             "R1 JQ 0 10k\n.tran 1n 700n 0 1n\n.print tran v(JQ)\n.end\n",
       "V(JQ)", 700e-9, {200e-9, 400e-9, 600e-9}},
      // The preset is off from the start: Q is 0 (its power-on level), and
      // D = 0 keeps it there at the clock edge at 1 us.
      {"preset", "flip-flop whose active-low preset is held inactive by an analog source\n"
                 "VP pre 0 5\nU0 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 0 1US 1 2US 0\n"
                 "U1 DFF(1) $G_DPWR $G_DGND PRE $D_HI CLK $D_LO Q QB D0_EFF IO_STD\n"
                 "R1 q 0 10k\n.tran 10n 3u 0 10n\n.print tran v(q)\n.end\n",
       "V(Q)", 3e-6, {}},
  };
  auto parallel = [](double a, double b) { return a * b / (a + b); };
  auto level = [&](double rlo, double rhi) { return 5 * parallel(rlo, 10e3) / (rhi + parallel(rlo, 10e3)); };
  const double high = level(470, 200), low = level(7, 390);
  std::string list;
  for (const Case& c : cases) {
    Write(std::string(c.name) + ".cir", c.deck);
    list += std::string(c.name) + ".cir /T\n";
  }
  Write("flipflops.lst", list);
  ASSERT_EQ(Run("flipflops.lst"), 0) << Log("flipflops.DOC");
  const auto log = Lines(Log("flipflops.DOC"));
  ASSERT_GE(log.size(), 5u);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].name);
    EXPECT_EQ(log[3 + k].rfind(std::string(cases[k].name) + ".cir", 0), 0u) << log[3 + k];
    EXPECT_EQ(log[3 + k].substr(log[3 + k].size() - 3), " OK") << log[3 + k];
    const auto rows = ReadValueTable(ReadText(folder_ / (std::string(cases[k].name) + ".TNO")), cases[k].column).rows;
    ASSERT_GT(rows.size(), 100u);
    EXPECT_NEAR(rows.back()[0], cases[k].end, 1e-12);
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 2u);
      const double t = row[0];
      // Within 10 ns of a change the interface is still switching.
      int toggles = 0;
      bool switching = false;
      for (double c : cases[k].changes) {
        toggles += t >= c;
        switching = switching || (t >= c && t < c + 10e-9);
      }
      if (switching) continue;
      EXPECT_NEAR(row[1], toggles % 2 ? high : low, 1e-3) << t;
    }
  }
}

// Logic from its first levels, with or without an operating point (UIC): a
// flip-flop's clock starts at its first level, which is no edge; what the
// initial states give (a gate's output, an active preset) follows from them;
// a node two stimuli drive starts at what their first values resolve to.
// Every deck runs both ways and runs alike; its outputs are read from the
// numeric output half way through each fifth of the run (changes fall on
// whole fifths).
TEST_F(BatchRun, LogicStartsFromItsFirstLevelsWithOrWithoutAnOperatingPoint) {
  struct Case {
    const char* name;
    const char* parts;
    const char* probes;                 // the .print's digital columns
    std::vector<std::string> expected;  // per step: the probed levels
    const char* tran = ".tran 1n 500n 0 1n";  // 5 steps of 100 rows
  };
  const Case cases[] = {
      // D tied to QB: toggles on the rising edges at 200 and 400 ns.
      {"dfftoggle",
       "U0 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 1 100NS 0 200NS 1 300NS 0 400NS 1\n"
       "U2 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK QB Q QB D0_EFF IO_STD\n",
       "d(Q)", {"0", "0", "1", "1", "0"}},
      // Counts the rising edges at 100, 200, 300 and 400 ns.
      {"cnt4",
       "U0 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 1 REPEAT FOREVER +50NS 0 +50NS 1 ENDREPEAT\n"
       "U1 STIM(1,1) $G_DPWR $G_DGND CLRB IO_STD 0NS 1\nX1 CLK CLRB Q0 Q1 Q2 Q3 CNT4\n",
       "d(Q3) d(Q2) d(Q1) d(Q0)", {"0000", "0001", "0010", "0011", "0100"}},
      // Clocked through an inverter whose output starts low: toggles where
      // the inverted clock falls, at 200 and 400 ns.
      {"jkinverted",
       "U0 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 1 100NS 0 200NS 1 300NS 0 400NS 1\n"
       "U1 INV $G_DPWR $G_DGND CLK CLKB D0_GATE IO_STD\n"
       "U2 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLKB $D_HI $D_HI Q QB D0_EFF IO_STD\n",
       "d(Q)", {"0", "0", "1", "1", "0"}},
      // Every input held by a constant, the preset active: set from the
      // start, though no input ever changes.
      {"dffpreset", "U2 DFF(1) $G_DPWR $G_DGND $D_LO $D_HI $D_LO $D_LO Q QB D0_EFF IO_STD\n", "d(Q)",
       {"1", "1", "1", "1", "1"}},
      // The same over 1 s, and an inverter of 3 ns on a constant: changes
      // closer to the start than the run's time base resolves still count.
      {"constantslong",
       "U2 DFF(1) $G_DPWR $G_DGND $D_LO $D_HI $D_LO $D_LO Q QB D0_EFF IO_STD\n"
       "U3 INV $G_DPWR $G_DGND $D_LO Y DG IO_STD\n.model DG UGATE(TPLHTY=3n TPHLTY=3n)\n",
       "d(Q) d(Y)", {"11", "11", "11", "11", "11"}, ".tran 2m 1 0 2m"},
      // A driven 0 beside a stimulus that starts undriven (Z) is a 0; the two
      // at odds give X; the second let go, the first drives alone.
      {"wired",
       "U1 STIM(1,1) $G_DPWR $G_DGND A IO_STD 0NS 0 200NS 1\n"
       "U2 STIM(1,1) $G_DPWR $G_DGND A IO_STD 0NS Z 100NS 1 300NS Z\nU3 BUF $G_DPWR $G_DGND A Y D0_GATE IO_STD\n",
       "d(A) d(Y)", {"00", "XX", "11", "11", "11"}},
  };
  std::string list;
  for (const Case& c : cases)
    for (const char* start : {"", " UIC"}) {
      const std::string name = std::string(c.name) + (*start ? "_uic" : "_op");
      Write(name + ".cir", std::string(c.name) + "\n" + c.parts + c.tran + start + "\n.print tran " + c.probes +
                               "\n.end\n");
      list += name + ".cir /T\n";
    }
  Write("first.lst", list);
  ASSERT_EQ(Run("first.lst"), 0) << Log("first.DOC");
  const auto log = Lines(Log("first.DOC"));
  ASSERT_GE(log.size(), 3 + 2 * std::size(cases));
  size_t line = 3;
  for (const Case& c : cases)
    for (const char* start : {"_op", "_uic"}) {
      const std::string name = std::string(c.name) + start;
      SCOPED_TRACE(name);
      EXPECT_EQ(log[line].rfind(name + ".cir", 0), 0u) << log[line];
      EXPECT_EQ(log[line].substr(log[line].size() - 3), " OK") << log[line];
      ++line;
      // The table's rows: the time, then one level per probe; its rows are
      // numbered 0 to 500.
      const auto lines = Lines(ReadText(folder_ / (name + ".TNO")));
      auto header = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.find("D(") != std::string::npos; });
      ASSERT_NE(header, lines.end());
      ASSERT_NE(header + 1, lines.end());
      std::vector<std::string> rows;
      for (auto row = header + 2; row != lines.end(); ++row) {
        std::istringstream in(*row);
        std::string time, word, seen;
        if (!(in >> time) || !std::isdigit(static_cast<unsigned char>(time[0]))) break;
        while (in >> word) seen += word;
        rows.push_back(seen);
      }
      ASSERT_EQ(rows.size(), 501u);
      for (size_t step = 0; step < c.expected.size(); ++step)
        EXPECT_EQ(rows[step * 100 + 50], c.expected[step]) << "in step " << step;
    }
}

// A node that two outputs drive starts at what their first values resolve
// to in every analysis: the operating point of an AC run and of a transient
// (its listing of digital states) and each point of a DC sweep (its table)
// read the same levels, whichever of the two drivers the deck names first.
TEST_F(BatchRun, WiredNodesResolveTheirDriversInEveryAnalysis) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    const char* levels;  // A and Y
  };
  const char* kZ = "U1 STIM(1,1) $G_DPWR $G_DGND A IO_STD 0NS Z\n";
  const char* k0 = "U2 STIM(1,1) $G_DPWR $G_DGND A IO_STD 0NS 0\n";
  const char* k1 = "U2 STIM(1,1) $G_DPWR $G_DGND A IO_STD 0NS 1\n";
  const char* kHigh = "U4 BUF $G_DPWR $G_DGND $D_HI A D0_GATE IO_STD\n";
  const Case cases[] = {
      // An undriven stimulus beside a driven 0, in either order.
      {"zthen0", kZ, k0, "00"},
      {"0thenz", k0, kZ, "00"},
      // Two stimuli at odds.
      {"odds", "U1 STIM(1,1) $G_DPWR $G_DGND A IO_STD 0NS 0\n", k1, "XX"},
      // An undriven stimulus beside a gate's 1, in either order.
      {"zthengate", kZ, kHigh, "11"},
      {"gatethenz", kHigh, kZ, "11"},
  };
  std::string list;
  for (const Case& c : cases) {
    Write(std::string(c.name) + ".cir", std::string(c.name) + "\n" + c.first + c.second +
                                            "U3 BUF $G_DPWR $G_DGND A Y D0_GATE IO_STD\n"
                                            "V1 IN 0 DC 1 AC 1\nR1 IN 0 1k\n"
                                            ".dc V1 0 1 1\n.ac lin 1 1k 1k\n.tran 1n 100n\n"
                                            ".print dc d(A) d(Y)\n.end\n");
    for (const char* analysis : {"/A", "/D", "/T"}) list += std::string(c.name) + ".cir " + analysis + "\n";
  }
  Write("wired.lst", list);
  ASSERT_EQ(Run("wired.lst"), 0) << Log("wired.DOC");
  const auto log = Lines(Log("wired.DOC"));
  ASSERT_GE(log.size(), 3 + 3 * std::size(cases));
  // The levels of A and Y in an operating point's listing of digital states.
  auto listed = [&](const std::string& file) {
    const auto lines = Lines(ReadText(folder_ / file));
    auto at = std::find(lines.begin(), lines.end(), "                       DC Operating Point Digital States");
    if (lines.end() - at < 4) return std::string("no listing");
    std::map<std::string, std::string> states;
    std::istringstream in(at[3]);
    for (std::string node, state; in >> node >> state;) states[node] = state;
    return states["A"] + states["Y"];
  };
  size_t line = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 3; ++k, ++line) {
      EXPECT_EQ(log[line].rfind(std::string(c.name) + ".cir", 0), 0u) << log[line];
      EXPECT_EQ(log[line].substr(log[line].size() - 3), " OK") << log[line];
    }
    EXPECT_EQ(listed(std::string(c.name) + ".ANO"), c.levels);
    EXPECT_EQ(listed(std::string(c.name) + ".TNO"), c.levels);
    const auto lines = Lines(ReadText(folder_ / (std::string(c.name) + ".DNO")));
    auto header = std::find(lines.begin(), lines.end(), "   V(V1) D(A) D(Y)");
    ASSERT_GE(lines.end() - header, 4);
    for (const char* point : {"   0.000", "   1.000"}) {
      const auto row = std::find_if(header, lines.end(), [&](const std::string& l) { return l.rfind(point, 0) == 0; });
      ASSERT_NE(row, lines.end()) << point;
      std::istringstream in(*row);
      std::string v, a, y;
      in >> v >> a >> y;
      EXPECT_EQ(a + y, c.levels) << *row;
    }
  }
}

// Every run of a temperature list starts the logic afresh and prints its
// own states: a counter on an analog clock (rising at 0, 1 and 2 us) counts
// 1, 2, 3 in each run, the digital columns beside an analog one and beside
// each other (a column whose curve changes less than the others read the
// states of the runs before).
TEST_F(BatchRun, EveryRunOfATemperatureListPrintsItsOwnDigitalStates) {
  Write("temps.cir",
        "counter over temperatures\nV1 CLK 0 PULSE(0 5 0 10n 10n 490n 1u)\n"
        "U2 STIM(1,1) $G_DPWR $G_DGND CLRB IO_STD 0NS 1\nX1 CLK CLRB Q0 Q1 Q2 Q3 CNT4\n"
        ".temp 0 27 100\n.tran 10n 3u\n.print tran v(CLK) d(Q2) d(Q1) d(Q0)\n.end\n");
  ASSERT_NO_FATAL_FAILURE(RunAlone("temps"));
  // The runs' tables in turn: rows of the time in us, the clock, Q2 Q1 Q0.
  const auto lines = Lines(ReadText(folder_ / "temps.TNO"));
  std::vector<std::string> temperatures;
  std::vector<std::map<std::string, std::string>> runs;
  for (auto at = lines.begin(); at != lines.end(); ++at) {
    const std::string& line = *at;
    if (line.find("Temperature=") != std::string::npos) {
      temperatures.push_back(line.substr(line.find('=') + 1));
      runs.emplace_back();
    }
    if (runs.empty() || line.find("V(CLK) D(Q2) D(Q1) D(Q0)") == std::string::npos) continue;
    for (auto row = at + 2; row != lines.end(); ++row) {
      std::istringstream in(*row);
      std::string time, clock, q2, q1, q0;
      if (!(in >> time >> clock >> q2 >> q1 >> q0)) break;
      runs.back()[time] = q2 + q1 + q0;
    }
  }
  ASSERT_EQ(temperatures, (std::vector<std::string>{"0", "27", "100"}));
  for (size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE(temperatures[r]);
    ASSERT_EQ(runs[r].size(), 301u);
    const std::pair<const char*, const char*> kCounts[] = {
        {"0.000", "000"}, {"0.500", "001"}, {"1.500", "010"}, {"2.500", "011"}, {"3.000", "011"}};
    for (const auto& [time, count] : kCounts) EXPECT_EQ(runs[r][time], count) << time;
  }
}

// A DC sweep of a mixed circuit prints each point's states and voltages,
// whether digital columns stand before, after or without analog ones, up
// or down the sweep. IN reads 0 below 0.8 V, X up to 2 V and 1 above; Y is
// its inverse and Y2 = NOT Y drives 10k through the interface's resistors:
// 5 V x (RLO || 10k) / (RHI + RLO || 10k) with (RLO, RHI) = (7, 390) low,
// (43, 120) X and (470, 200) high. (A digital curve wrote its points of
// change over the sweep's values, and the analog column beside it read the
// wrong rows, or the digital one kept its first state.)
TEST_F(BatchRun, DcSweepsOfLogicPrintEveryPointsStates) {
  struct Case {
    const char* name;
    const char* sweep;
    const char* print;
  };
  const Case cases[] = {
      {"digitalfirst", "0 5 0.5", "d(Y) v(Y2)"},
      {"analogfirst", "0 5 0.5", "v(Y2) d(Y)"},
      {"digitalonly", "0 5 0.5", "d(Y)"},
      {"down", "5 0 0.5", "d(Y) v(Y2)"},
  };
  auto divider = [](double rlo, double rhi) {
    const double low = rlo * 10e3 / (rlo + 10e3);
    return 5 * low / (rhi + low);
  };
  std::string list;
  for (const Case& c : cases) {
    Write(std::string(c.name) + ".cir", std::string(c.name) +
                                            "\nV1 IN 0 0\nU1 INV $G_DPWR $G_DGND IN Y D0_GATE IO_STD\n"
                                            "U2 INV $G_DPWR $G_DGND Y Y2 D0_GATE IO_STD\nR1 Y2 0 10k\n.dc V1 " +
                                            c.sweep + "\n.print dc " + c.print + "\n.end\n");
    list += std::string(c.name) + ".cir /D\n";
  }
  Write("sweeps.lst", list);
  ASSERT_EQ(Run("sweeps.lst"), 0) << Log("sweeps.DOC");
  const auto log = Lines(Log("sweeps.DOC"));
  ASSERT_GE(log.size(), 3 + std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(log[3 + k].rfind(std::string(c.name) + ".cir", 0), 0u) << log[3 + k];
    EXPECT_EQ(log[3 + k].substr(log[3 + k].size() - 3), " OK") << log[3 + k];
    const auto lines = Lines(ReadText(folder_ / (std::string(c.name) + ".DNO")));
    auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("   V(V1)", 0) == 0; });
    ASSERT_GE(lines.end() - header, 13);
    // The columns in the header's order, by name.
    std::vector<std::string> names;
    std::istringstream heads(*header);
    for (std::string name; heads >> name;) names.push_back(name);
    // V(Y2)'s scale, written under the end of its name ("(m)").
    double scale = 1.0;
    if (const size_t at = header->find("V(Y2)"); at != std::string::npos && header[1].size() >= at + 5 &&
                                                 header[1].compare(at + 2, 3, "(m)") == 0)
      scale = 1e-3;
    std::vector<double> swept;
    for (int row = 0; row < 11; ++row) {
      std::istringstream in(header[2 + row]);
      std::map<std::string, std::string> cell;
      for (const std::string& name : names) in >> cell[name];
      const double v = kvtest::Number(cell["V(V1)"]);
      swept.push_back(v);
      const char* state = v < 0.8 ? "1" : v < 2 ? "X" : "0";
      EXPECT_EQ(cell["D(Y)"], state) << header[2 + row];
      if (cell.count("V(Y2)")) {
        const double level = v < 0.8 ? divider(7, 390) : v < 2 ? divider(43, 120) : divider(470, 200);
        EXPECT_NEAR(kvtest::Number(cell["V(Y2)"]) * scale, level, 1e-3) << header[2 + row];
      }
    }
    const bool down = c.sweep[0] == '5';
    for (int row = 0; row < 11; ++row) EXPECT_NEAR(swept[size_t(row)], down ? 5 - 0.5 * row : 0.5 * row, 1e-9);
  }
}

// A schematic whose wires cross where neither ends: a 10 V battery feeds
// two dividers, R1 and R2 (1k, 1k) to node 2 at 5 V, R3 and R4 (1k, 3k) to
// node 3 at 7.5 V; node 2's wire down to R2 crosses node 3's wire to R4 at
// (34,22). The crossing is no connection, as in the window that drew it:
// the rows that name the two node numbers run to the dividers' voltages.
TEST_F(BatchRun, WiresThatOnlyCrossStayApart) {
  auto part = [](const char* name, int x, int y, int rot, const char* label, const char* value) {
    std::string s = "[Comp]\r\nName=" + std::string(name) + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) +
                    "\r\nRot=" + std::to_string(rot) + "\r\n";
    if (label) s += std::string("[Attr]\r\nONV=16,11,PART,") + label + "\r\n[Attr]\r\nONV=16,26,VALUE," + value + "\r\n";
    return s;
  };
  std::string circuit = "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n";
  circuit += part("Battery", 10, 30, 1, "V1", "10") + part("Resistor", 20, 16, 0, "R1", "1k") +
             part("Resistor", 34, 34, 0, "R2", "1k") + part("Resistor", 20, 22, 0, "R3", "1k") +
             part("Resistor", 44, 28, 0, "R4", "3k") + part("Ground", 10, 40, 0, nullptr, nullptr) +
             part("Ground", 40, 38, 0, nullptr, nullptr) + part("Ground", 50, 32, 0, nullptr, nullptr);
  for (const char* grids : {"10,16,10,22", "10,16,20,16", "10,22,20,22", "10,22,10,30", "10,36,10,40", "26,16,34,16",
                            "34,16,34,34", "26,22,44,22", "44,22,44,28", "40,34,40,38", "50,28,50,32"})
    circuit += std::string("[Wire]\r\nGrids=") + grids + "\r\n";
  circuit += "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nNPts=3\r\nTemp=27\r\n";
  for (const char* y : {"V(2)", "V(3)"})
    circuit += std::string("[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=OUTPUT,LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\n"
                           "YExp=") + y + "\r\nXRng=1u,0\r\nYRng=10,0\r\n";
  Write("crossing.cir", circuit);
  Write("crossing.lst", "crossing.cir /T\n");
  ASSERT_EQ(Run("crossing.lst"), 0) << Log("crossing.DOC");
  // The table's columns: T, V(2), V(3).
  const std::string output = ReadText(folder_ / "crossing.TNO");
  const auto rows = ReadValueTable(output, "V(3)").rows;
  ASSERT_FALSE(rows.empty()) << output;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u) << output;
    EXPECT_NEAR(row[1], 5.0, 1e-9) << row[0];
    EXPECT_NEAR(row[2], 7.5, 1e-9) << row[0];
  }
}

// Schematic macros whose flags name global nodes, each called more than
// once, drawn and run through the batch. pu: 10k from a $G_VCC flag to the
// pin OUT, three calls each loaded by 10k, $G_VCC on 5 V at the top: 2.5 V
// at every output. invlo: an inverter fed from a $D_LO flag, three calls:
// every output high, 5 V through the interface's 1 state (200 ohm up, 470
// down) into its 10k load. toggle: a D flip-flop with D on QB and PREB and
// CLRB on $D_HI flags, two calls on one stimulus clock (rising at 50, 150,
// 250 ns): both count its rising edges in Q from 0, and a row that falls on
// a change shows the new state.
TEST_F(BatchRun, GlobalFlagsInsideMacrosJoinEveryCall) {
  using kv::test::Drawing;
  const char* digital[][2] = {{"I/O MODEL", "IO_STD"}, {"POWER NODE", "$G_DPWR"}, {"GROUND NODE", "$G_DGND"}};
  auto attributes = [&](const char* timing) {
    std::vector<std::pair<const char*, const char*>> a = {{"TIMING MODEL", timing}};
    for (const auto& d : digital) a.push_back({d[0], d[1]});
    return a;
  };
  auto limits = [](const char* range, const std::vector<std::string>& curves) {
    std::string out = std::string("[Limits]\nAnalysis=TRANSIENT\nTRange=") + range + "\nMaxStep=1n\nNPts=11\nTemp=27\n\n";
    for (const std::string& y : curves)
      out += "[WaveForm]\nAnalysis=TRANSIENT\nOptions=OUTPUT,LINEARX,LINEARY\nPlt=1\nXExp=T\nYExp=" + y +
             "\nXRng=Auto\nYRng=Auto\n\n";
    return out;
  };
  {
    Drawing mac;
    mac.TwoPin("Resistor", "RU", "10k", "$G_VCC", "OUT");
    Write("pu.mac", mac.File(""));
    Drawing d;
    d.DefineMacro("PUM", {{"OUT", 'a', 6, 0}});
    d.TwoPin("V", "VCC", "5", "$G_VCC", "0");
    for (const char* n : {"1", "2", "3"}) {
      d.Part("PUM", (std::string("XP") + n).c_str(), {{"FILE", "pu"}}, {{6, 0, (std::string("O") + n).c_str()}});
      d.TwoPin("Resistor", (std::string("RL") + n).c_str(), "10k", (std::string("O") + n).c_str(), "0");
    }
    Write("pu3.cir", d.File("") + limits("2u", {"V(O1)", "V(O2)", "V(O3)"}));
  }
  {
    Drawing mac;
    mac.Part("Inverter", "UI", attributes("D0_GATE"), {{0, 0, "$D_LO"}, {6, 0, "OUT"}});
    Write("invlo.mac", mac.File(""));
    Drawing d;
    d.DefineMacro("INVLO", {{"OUT", 'd', 6, 0}});
    for (const char* n : {"1", "2", "3"}) {
      d.Part("INVLO", (std::string("XI") + n).c_str(), {{"FILE", "invlo"}}, {{6, 0, (std::string("O") + n).c_str()}});
      d.TwoPin("Resistor", (std::string("RL") + n).c_str(), "10k", (std::string("O") + n).c_str(), "0");
    }
    Write("invlo3.cir", d.File("") + limits("100n", {"V(O1)", "V(O2)", "V(O3)"}));
  }
  {
    Drawing mac;
    mac.Part("DFF", "UT", attributes("D0_EFF"),
             {{3, -2, "$D_HI"}, {3, 6, "$D_HI"}, {0, 2, "CLK"}, {0, 0, "QB"}, {6, 0, "Q"}, {6, 4, "QB"}});
    Write("toggle.mac", mac.File(""));
    Drawing d;
    d.DefineMacro("TOGGLE", {{"CLK", 'd', 0, 0}, {"Q", 'd', 6, 0}});
    d.Part("STIM1", "S1",
           {{"FORMAT", "1"}, {"COMMAND", "0NS 0 REPEAT FOREVER +50NS 1 +50NS 0 ENDREPEAT"}, {"I/O MODEL", "IO_STD"}},
           {{6, 0, "C"}});
    for (const char* n : {"1", "2"})
      d.Part("TOGGLE", (std::string("XT") + n).c_str(), {{"FILE", "toggle"}},
             {{0, 0, "C"}, {6, 0, (std::string("Q") + n).c_str()}});
    Write("toggle2.cir", d.File("") + limits("500n", {"D(C)", "D(Q1)", "D(Q2)"}));
  }
  Write("macros.lst", "pu3.cir /T\ninvlo3.cir /T\ntoggle2.cir /T\n");
  ASSERT_EQ(Run("macros.lst"), 0) << Log("macros.DOC");
  for (const char* name : {"pu3.cir", "invlo3.cir", "toggle2.cir"}) {
    const std::string line = RunLine("macros.DOC", name);
    ASSERT_GT(line.size(), 3u) << name << "\n" << Log("macros.DOC");
    EXPECT_EQ(line.substr(line.size() - 3), " OK") << line;
  }
  const double parallel = 470.0 * 10e3 / (470.0 + 10e3), high = 5 * parallel / (200 + parallel);
  for (const auto& [file, volts] : {std::pair{"pu3.TNO", 2.5}, std::pair{"invlo3.TNO", high}}) {
    const auto rows = ReadValueTable(ReadText(folder_ / file), "V(O3)").rows;
    ASSERT_EQ(rows.size(), 11u) << file;
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 4u) << file;
      for (size_t k = 1; k < 4; ++k) EXPECT_NEAR(row[k], volts, 1e-3) << file << " O" << k << " at " << row[0];
    }
  }
  const auto rows = ReadValueTable(ReadText(folder_ / "toggle2.TNO"), "D(Q2)").rows;
  ASSERT_EQ(rows.size(), 11u) << ReadText(folder_ / "toggle2.TNO");
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    const int step = int(std::lround(row[0] / 50e-9));  // the clock changes at every row
    const int rising = (step + 1) / 2;
    EXPECT_EQ(row[1], step % 2) << row[0];
    EXPECT_EQ(row[2], rising % 2) << row[0];
    EXPECT_EQ(row[3], rising % 2) << row[0];
  }
}

// Digital read-outs of SPICE decks through the batch. D(JQ) of a flip-flop
// output that also drives a 10k load (the build splits JQ into an analog
// node and a digital one) is the flip-flop's state; the load's voltage is
// the interface level of that state where it has settled (the rows between
// the clock's rising edges). A counter's outputs and their bus, the rows
// falling on every edge of its clock (rising at 100, 300, 500 ns): each
// row counts the rising edges up to and including its own time. Each clock
// stops before the run's last row. A clock of 100 ns that runs on for ever,
// run to several ends: its last change falls on the last row, which shows
// the new state as every other row does (the change at the end was lost
// where the sum of the half periods passed the end by a rounding).
TEST_F(BatchRun, DigitalReadOutsAtSplitNodesAndAtChanges) {
  auto withPeriod = [&](int half, int periods) {
    return "U1 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 0 REPEAT " + std::to_string(periods) + " TIMES +" +
           std::to_string(half) + "NS 1 +" + std::to_string(half) + "NS 0 ENDREPEAT\n";
  };
  Write("jq.cir", "flip-flop output with an analog load\n" + withPeriod(50, 4) +
                      "U2 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK JQB JQ JQB D0_EFF IO_STD\nR1 JQ 0 10k\n"
                      ".tran 50n 500n\n.print tran D(JQ) V(JQ)\n.end\n");
  Write("count.cir", "counter bus at its clock edges\n" + withPeriod(100, 7) +
                         "U2 STIM(1,1) $G_DPWR $G_DGND CLRB IO_STD 0NS 1\nX1 CLK CLRB Q0 Q1 Q2 Q3 CNT4\n"
                         ".tran 100n 1.6u\n.print tran D(CLK) D(Q0) D(Q1) D(Q2) D(Q3) HEX(Q3,Q2,Q1,Q0)\n.end\n");
  struct Stop {
    const char* name;
    const char* tran;
    int rows;
  };
  const Stop stops[] = {{"clk300n", "300n", 7},  {"clk600n", "600n", 13}, {"clk800n", "800n", 17},
                        {"clk1u", "1u", 21},      {"clk1200n", "1.2u", 25}, {"clk2u", "2u", 41},
                        {"clk5u", "5u", 101},     {"clk20u", "20u", 401}};
  std::string list = "jq.cir /T\ncount.cir /T\n";
  for (const Stop& s : stops) {
    Write(std::string(s.name) + ".cir",
          std::string("clock to its end\n") +
              "U1 STIM(1,1) $G_DPWR $G_DGND C IO_STD 0NS 0 REPEAT FOREVER +50NS 1 +50NS 0 ENDREPEAT\n.tran 50n " +
              s.tran + " 0 1n\n.print tran D(C)\n.end\n");
    list += std::string(s.name) + ".cir /T\n";
  }
  Write("readouts.lst", list);
  EXPECT_EQ(Run("readouts.lst"), 0) << Log("readouts.DOC");
  std::vector<std::string> names = {"jq.cir", "count.cir"};
  for (const Stop& s : stops) names.push_back(std::string(s.name) + ".cir");
  for (const std::string& name : names) {
    const std::string line = RunLine("readouts.DOC", name);
    ASSERT_GT(line.size(), 3u) << name << "\n" << Log("readouts.DOC");
    EXPECT_EQ(line.substr(line.size() - 3), " OK") << line;
  }

  auto level = [](double rlo, double rhi) {
    const double parallel = rlo * 10e3 / (rlo + 10e3);
    return 5 * parallel / (rhi + parallel);
  };
  const auto jq = ReadValueTable(ReadText(folder_ / "jq.TNO"), "D(JQ)").rows;
  EXPECT_EQ(jq.size(), 11u) << ReadText(folder_ / "jq.TNO");
  for (const auto& row : jq) {
    ASSERT_EQ(row.size(), 3u);
    const int step = std::min(int(std::lround(row[0] / 50e-9)), 8);
    const int q = (step + 1) / 2 % 2;
    EXPECT_EQ(row[1], q) << row[0];
    if (step % 2 == 0) {
      EXPECT_NEAR(row[2], q ? level(470, 200) : level(7, 390), 1e-3) << row[0];
    }
  }
  // The row times in one form: 0.1 us is 0.100 (it was 1.000E-001 beside 0.200).
  const std::string counted = ReadText(folder_ / "count.TNO");
  EXPECT_NE(counted.find("\n   0.100      1     1     0     0     0                1\r\n"), std::string::npos) << counted;
  const auto count = ReadValueTable(counted, "HEX(Q3,Q2,Q1,Q0)").rows;
  ASSERT_EQ(count.size(), 17u) << counted;
  for (const auto& row : count) {
    ASSERT_EQ(row.size(), 7u);
    const int step = std::min(int(std::lround(row[0] / 100e-9)), 14);
    const int n = (step + 1) / 2 % 16;
    EXPECT_EQ(row[1], step % 2) << row[0];
    for (int bit = 0; bit < 4; ++bit) EXPECT_EQ(row[2 + size_t(bit)], (n >> bit) & 1) << "Q" << bit << " at " << row[0];
    EXPECT_EQ(row[6], n) << row[0];
  }
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.name);
    const std::string text = ReadText(folder_ / (std::string(s.name) + ".TNO"));
    const auto clock = ReadValueTable(text, "D(C)").rows;
    ASSERT_EQ(clock.size(), size_t(s.rows)) << text;
    for (const auto& row : clock) {
      ASSERT_EQ(row.size(), 2u);
      EXPECT_EQ(row[1], std::lround(row[0] / 50e-9) % 2) << row[0];
    }
  }
}

}  // namespace
