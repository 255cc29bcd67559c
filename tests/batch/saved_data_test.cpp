// What the batch's runs keep on disk, read back as they were written: the
// saved-run data of "/S" replayed by "/R" run for run, refused when the
// circuit no longer fits them, never lost to a run killed on the way; and
// outputs under names that differ only in case, or are as long as the
// system takes, each in its own file.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "batch_files.h"

namespace {

class SavedData : public BatchRun {};

// The tables of a numeric output, one a run, each under its own header
// line (a stepped run repeats it).
std::vector<std::vector<std::vector<double>>> RunTables(const std::string& text, const std::string& header) {
  std::vector<std::vector<std::vector<double>>> tables;
  for (size_t at = text.find(header); at != std::string::npos; at = text.find(header, at + header.size()))
    tables.push_back(ReadValueTable(text.substr(text.rfind('\n', at) + 1), header).rows);
  return tables;
}

// The rows of a table up to `last` in its first column, in the order of the
// sweep (falling for a sweep downward).
std::vector<std::vector<double>> RowsUpTo(const std::vector<std::vector<double>>& rows, double last, bool falling) {
  std::vector<std::vector<double>> kept;
  for (const auto& row : rows)
    if (falling ? row[0] >= last - 1e-9 : row[0] <= last + 1e-9) kept.push_back(row);
  return kept;
}

// A run saved with several runs (a temperature list, the outer variable of
// a nested DC sweep) and replayed over a shorter range: every run of the
// replay draws its own saved run, up to the range's end, and the line is
// OK (the second and later runs had read the first run's rows past the
// end, all at one time). Replayed over a longer range, the first run ends
// where its saved run ended: the line fails with the data file's end.
TEST_F(SavedData, EachRunReplaysItsOwnSavedRecords) {
  constexpr const char* kDiode =
      "diode\nV1 in 0 PULSE(0 1 0 1u 1u 1m 2m)\nR1 in out 1k\nD1 out 0 DM\n.model DM D(IS=1e-14)\nC1 out 0 1u\n"
      ".temp 0 27 100\n%s\n.print tran v(out)\n.end\n";
  constexpr const char* kNested =
      "nested\nV1 a 0 0\nV2 b 0 0\nR1 a c 1k\nD1 c b DM\n.model DM D(IS=1e-14)\n%s\n.print dc v(c) i(D1)\n.end\n";
  struct Case {
    const char* name;
    const char* deck;
    char analysis;
    const char* header;
    const char* saved;
    const char* replayed;
    double end;        // the replayed range's end (the saved one's when longer)
    bool falling;      // a sweep downward
    int status;
    size_t runs;       // runs the replay draws
  };
  const Case cases[] = {
      {"transient over three temperatures", kDiode, 'T', "V(OUT)", ".tran 0.1m 5m 0 0.1m", ".tran 0.1m 2.5m 0 0.1m",
       2.5e-3, false, 0, 3},
      {"nested DC sweep", kNested, 'D', "I(D1)", ".dc V1 0 5 0.5 V2 0 1 0.5", ".dc V1 0 2.5 0.5 V2 0 1 0.5", 2.5,
       false, 0, 3},
      {"nested DC sweep downward", kNested, 'D', "I(D1)", ".dc V1 5 0 0.5 V2 0 1 0.5", ".dc V1 5 2.5 0.5 V2 0 1 0.5",
       2.5, true, 0, 3},
      {"transient replayed over a longer range", kDiode, 'T', "V(OUT)", ".tran 0.1m 2.5m 0 0.1m",
       ".tran 0.1m 5m 0 0.1m", 2.5e-3, false, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char deck[400];
    std::snprintf(deck, sizeof deck, c.deck, c.saved);
    Write("d.cir", deck);
    Write("save.lst", std::string("d.cir /") + c.analysis + " /S\n");
    ASSERT_EQ(Run("save.lst"), 0) << Log("save.DOC");
    const std::string output = std::string("d.") + c.analysis + "NO";
    const auto saved = RunTables(ReadText(folder_ / output), c.header);
    ASSERT_EQ(saved.size(), 3u);
    std::snprintf(deck, sizeof deck, c.deck, c.replayed);
    Write("d.cir", deck);
    Write("replay.lst", std::string("d.cir /") + c.analysis + " /R\n");
    EXPECT_EQ(Run("replay.lst"), c.status) << Log("replay.DOC");
    const std::string log = Log("replay.DOC");
    EXPECT_NE(log.find(std::string("d.cir              /") + c.analysis), std::string::npos) << log;
    EXPECT_NE(log.find(c.status ? " Failed\n" : " OK\n"), std::string::npos) << log;
    if (c.status) {
      std::ostringstream ended;  // "%g" in the "C" locale
      ended.imbue(std::locale::classic());
      ended << "\tThe data file '" << (folder_ / "d_cir.TSA").string() << "' ends at " << c.end
            << ", before the end of the run at ";
      EXPECT_NE(log.find(ended.str()), std::string::npos) << ended.str() << "\n" << log;
    }
    const auto replayed = RunTables(ReadText(folder_ / output), c.header);
    ASSERT_EQ(replayed.size(), c.runs);
    for (size_t run = 0; run < c.runs; ++run) {
      SCOPED_TRACE(run);
      const auto expected = RowsUpTo(saved[run], c.end, c.falling);
      ASSERT_GT(expected.size(), 5u);
      ASSERT_EQ(replayed[run].size(), expected.size());
      // The tables print three decimals in the unit each column's range
      // chooses: a value agrees to half the saved table's last decimal.
      for (size_t i = 0; i < expected.size(); ++i)
        for (size_t k = 0; k < expected[i].size(); ++k)
          EXPECT_NEAR(replayed[run][i][k], expected[i][k], 5e-4 * std::max(1e-3, std::fabs(expected[i][k])))
              << i << " " << k;
    }
  }
}

// Saved data of a circuit that has changed since in a way that moves the
// records' items (a part more on the same nodes, digital nodes more) are
// refused with the obsolete-data message naming the file, and the line
// fails (the replay had read every record out of place and said OK).
TEST_F(SavedData, SavedDataOfAChangedCircuitAreRefused) {
  struct Case {
    const char* name;
    const char* saved;
    const char* changed;
  };
  const Case cases[] = {
      {"a resistor more",
       "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n.print tran v(out)\n.end\n",
       "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\nR2 out 0 1meg\n.tran 0.1m 5m\n"
       ".print tran v(out)\n.end\n"},
      {"four inverters more",
       "mixed\nV1 in 0 PULSE(0 5 0 1n 1n 0.5u 1u)\nU1 INV $G_DPWR $G_DGND IN A D0_GATE IO_STD\nR1 a 0 10k\n"
       ".tran 10n 3u 0 10n\n.print tran v(a)\n.end\n",
       "mixed\nV1 in 0 PULSE(0 5 0 1n 1n 0.5u 1u)\nU1 INV $G_DPWR $G_DGND IN A D0_GATE IO_STD\nR1 a 0 10k\n"
       "U2 INV $G_DPWR $G_DGND IN B D0_GATE IO_STD\nU3 INV $G_DPWR $G_DGND B C D0_GATE IO_STD\n"
       "U4 INV $G_DPWR $G_DGND C D D0_GATE IO_STD\nU5 INV $G_DPWR $G_DGND D E D0_GATE IO_STD\n"
       ".tran 10n 3u 0 10n\n.print tran v(a)\n.end\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("c.cir", c.saved);
    Write("save.lst", "c.cir /T /S\n");
    ASSERT_EQ(Run("save.lst"), 0) << Log("save.DOC");
    Write("replay.lst", "c.cir /T /R\n");
    ASSERT_EQ(Run("replay.lst"), 0) << Log("replay.DOC");
    Write("c.cir", c.changed);
    EXPECT_EQ(Run("replay.lst"), 2) << Log("replay.DOC");
    const std::string log = Log("replay.DOC");
    EXPECT_NE(log.find("\tObsolete data file, please rerun the simulation.\n\tFile:\t" +
                       (folder_ / "c_cir.TSA").string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("c.cir              /T      "), std::string::npos) << log;
    EXPECT_NE(log.find(" Failed\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(" OK\n"), std::string::npos) << log;
  }
}

// A Save run killed by a signal while it writes its data leaves the data
// an earlier run saved whole, and they replay as they were (the file had
// been emptied when the run began: the earlier data were lost, and a
// replay read a file cut anywhere).
TEST_F(SavedData, AKilledSaveLeavesTheEarlierData) {
  Write("big.cir", "long rc\nV1 in 0 SIN(0 1 1k)\nR1 in out 1k\nC1 out 0 1u\n.tran 1u 100m 0 1u\n"
                   ".print tran v(out)\n.end\n");
  Write("save.lst", "big.cir /T /S\n");
  ASSERT_EQ(Run("save.lst"), 0) << Log("save.DOC");
  const std::string data = ReadText(folder_ / "big_cir.TSA");
  const auto table = ReadValueTable(ReadText(folder_ / "big.TNO"), "V(OUT)").rows;
  ASSERT_GT(data.size(), 4000000u);
  for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      unsetenv("DISPLAY");
      unsetenv("QT_QPA_PLATFORM");
      if (chdir(folder_.c_str()) == 0) execl(Program().c_str(), "kirvane", "@save.lst", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Killed once the run has written a good part of its data: a file of
    // the data's name cut or grown, or another file beside it past 1 MB.
    bool writing = false;
    for (int wait = 0; wait < 12000 && !writing; ++wait) {
      std::error_code e;
      for (const auto& entry : fs::directory_iterator(folder_, e)) {
        const std::string name = entry.path().filename().string();
        const auto size = fs::file_size(entry.path(), e);
        if (e) continue;
        if (name == "big_cir.TSA" ? size != data.size() : name.find("big_cir.TSA") == 0 && size > 1000000)
          writing = true;
      }
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(writing) << "the second run never wrote its data";
    ASSERT_EQ(kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(ReadText(folder_ / "big_cir.TSA") == data, true) << "the earlier data changed";
  }
  Write("replay.lst", "big.cir /T /R\n");
  ASSERT_EQ(Run("replay.lst"), 0) << Log("replay.DOC");
  EXPECT_EQ(ReadValueTable(ReadText(folder_ / "big.TNO"), "V(OUT)").rows, table);
  // The temporaries the killed runs left are cleared by the next save.
  ASSERT_EQ(Run("save.lst"), 0) << Log("save.DOC");
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find("$$TEMP$$"), std::string::npos) << entry.path();
}

// Two circuits whose names differ only in letter case, in one list: each
// writes its numeric output and its saved data under its own name, and
// each replays its own (both had gone to rc.DNO and rc_cir.DSA, the second
// circuit's over the first's).
TEST_F(SavedData, NamesThatDifferInCaseKeepTheirOwnOutputs) {
  Write("rc.cir", "lower\nV1 a 0 1\nR1 a 0 1k\n.dc V1 0 1 0.5\n.print dc i(R1)\n.end\n");
  Write("RC.cir", "upper\nV1 a 0 2\nR1 a 0 2k\n.dc V1 0 3 1\n.print dc i(R1)\n.end\n");
  const std::vector<std::vector<double>> lower = {{0, 0}, {0.5, 0.5e-3}, {1, 1e-3}};
  const std::vector<std::vector<double>> upper = {{0, 0}, {1, 0.5e-3}, {2, 1e-3}, {3, 1.5e-3}};
  for (const char* mode : {"/S", "/R"}) {
    SCOPED_TRACE(mode);
    Write("both.lst", std::string("rc.cir /D ") + mode + "\nRC.cir /D " + mode + "\n");
    ASSERT_EQ(Run("both.lst"), 0) << Log("both.DOC");
    for (const auto& [name, rows] : {std::pair{"rc.DNO", lower}, {"RC.DNO", upper}}) {
      SCOPED_TRACE(name);
      const auto table = ReadValueTable(ReadText(folder_ / name), "I(R1)").rows;
      ASSERT_EQ(table.size(), rows.size());
      for (size_t i = 0; i < rows.size(); ++i)
        for (size_t k = 0; k < 2; ++k) EXPECT_NEAR(table[i][k], rows[i][k], 1e-9) << i;
    }
    EXPECT_TRUE(fs::exists(folder_ / "rc_cir.DSA"));
    EXPECT_TRUE(fs::exists(folder_ / "RC_cir.DSA"));
  }
  // Without its own data, a circuit replays none of another's.
  fs::remove(folder_ / "RC_cir.DSA");
  Write("upper.lst", "RC.cir /D /R\n");
  EXPECT_EQ(Run("upper.lst"), 2) << Log("upper.DOC");
  EXPECT_NE(Log("upper.DOC").find("\tNo such file or directory " + (fs::absolute(folder_) / "RC_cir.DSA").string() + "\n"),
            std::string::npos)
      << Log("upper.DOC");
}

// A circuit's name with letters beyond ASCII (two bytes each) fills the
// log's name column by its characters: the columns after it stand where
// they stand for any other name (they had moved one place left a letter).
TEST_F(SavedData, NamesBeyondAsciiKeepTheLogsColumns) {
  constexpr const char* kDeck = "r\nV1 a 0 1\nR1 a 0 1k\n.dc V1 0 1 1\n.print dc i(R1)\n.end\n";
  Write("\xC3\xA4rger.cir", kDeck);
  Write("plain.cir", kDeck);
  Write("names.lst", "\xC3\xA4rger.cir /D\nplain.cir /D\n");
  ASSERT_EQ(Run("names.lst"), 0) << Log("names.DOC");
  std::vector<std::string> runs;
  for (const std::string& line : Lines(Log("names.DOC")))
    if (line.find(" /D ") != std::string::npos) runs.push_back(line);
  ASSERT_EQ(runs.size(), 2u) << Log("names.DOC");
  EXPECT_EQ(runs[0].rfind("\xC3\xA4rger.cir          /D ", 0), 0u) << runs[0];
  EXPECT_EQ(runs[1].rfind("plain.cir          /D ", 0), 0u) << runs[1];
}

// The names in a folder (a path into it may be longer than the calls take).
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Names as long as the system takes: a circuit 4,085 and 4,095 bytes deep
// (its folders long) saves and replays its data and writes its table (the
// temporary, and the data file's name, had been too long a path), and a
// message about it is logged whole, its path of 4,000 bytes and more on one
// line with its line end (a line was cut at 1,400 bytes and ran into the
// next); a circuit whose data file's name would pass 255 characters fails
// its line with the reason and the file's name, before it runs (it had run,
// then failed without naming the file).
TEST_F(SavedData, LongNamesKeepTheirOutputs) {
  constexpr const char* kRc =
      "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n.print tran v(out)\n.end\n";
  for (size_t length : {size_t(4085), size_t(4095)}) {
    SCOPED_TRACE(length);
    fs::path deep = fs::absolute(folder_);
    while (deep.string().size() + 1 + 200 + 1 + 30 < length) deep /= std::string(200, 'd');
    fs::create_directories(deep);
    const std::string stem(length - deep.string().size() - 1 - 4, 'c');
    const fs::path circuit = deep / (stem + ".cir");
    std::ofstream(circuit) << kRc;
    ASSERT_EQ(circuit.string().size(), length);
    // The list beside the circuit names it alone: a list line holds at
    // most 259 characters.
    auto run = [&](const std::string& line) {
      std::ofstream(deep / "long.lst") << line << "\n";
      const std::string command = "cd '" + deep.string() + "' && timeout 120 env -u DISPLAY -u QT_QPA_PLATFORM '" +
                                  Program() + "' @long.lst >/dev/null 2>&1";
      const int status = std::system(command.c_str());
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    for (const char* mode : {"/S", "/R"}) {
      SCOPED_TRACE(mode);
      EXPECT_EQ(run(stem + ".cir /T " + mode), 0) << ReadText(deep / "long.DOC");
      const std::string log = ReadText(deep / "long.DOC");
      EXPECT_NE(log.find(stem + ".cir /T      2"), std::string::npos) << log;
      EXPECT_NE(log.find(" OK\n"), std::string::npos) << log;
      EXPECT_TRUE(Holds(Names(deep), stem + "_cir.TSA"));
      const auto table = ReadValueTable(ReadText(deep / (stem + ".TNO")), "V(OUT)").rows;
      ASSERT_EQ(table.size(), 51u);
      EXPECT_NEAR(table[10][1], 1 - std::exp(-1.0), 1e-3);
    }
    // The circuit changed to one that cannot run: its message is logged
    // under the circuit's whole path.
    std::ofstream(circuit) << "no ground\nV1 a b 1\nR1 a b 1k\n.dc V1 0 1 0.5\n.end\n";
    EXPECT_EQ(run(stem + ".cir /D"), 2);
    const auto lines = Lines(ReadText(deep / "long.DOC"));
    const auto caption = std::find(lines.begin(), lines.end(), "KV7 Error " + circuit.string());
    ASSERT_NE(caption, lines.end()) << ReadText(deep / "long.DOC");
    ASSERT_NE(caption + 1, lines.end());
    EXPECT_EQ(caption[1].substr(0, 1), "\t") << caption[1];
    // The data file's path is longer than the calls take: it goes through
    // its folder.
    const int held = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    EXPECT_EQ(unlinkat(held, (stem + "_cir.TSA").c_str(), 0), 0);
    close(held);
    fs::remove_all(fs::absolute(folder_) / std::string(200, 'd'));
  }

  // A data file's name of 255 characters is the longest: its circuit's
  // name of 251 saves; one more character, and the line fails.
  for (size_t stem : {size_t(247), size_t(248)}) {
    SCOPED_TRACE(stem);
    const std::string name = std::string(stem, 'n') + ".cir";
    Write(name, kRc);
    Write("named.lst", name + " /T /S\n");
    const int status = Run("named.lst");
    const std::string log = Log("named.DOC");
    const fs::path data = fs::absolute(folder_) / (std::string(stem, 'n') + "_cir.TSA");
    if (stem == 247) {
      EXPECT_EQ(status, 0) << log;
      EXPECT_TRUE(fs::exists(data));
      continue;
    }
    EXPECT_EQ(status, 2) << log;
    EXPECT_NE(log.find("\tFile name too long " + data.string() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find(name + " /T      2           0"), std::string::npos) << log;
    EXPECT_NE(log.find(" Failed\n"), std::string::npos) << log;
  }
}

// A batch list's GOTO and LABEL take their label after a tab as after a
// blank: the jump skips the lines between them (the tab was dropped, the
// GOTO line read as a circuit "gotoend" that asked for nothing, and a
// LABEL line with a tab was never found).
TEST_F(SavedData, ATabSeparatesGotoAndLabelFromTheirLabel) {
  Write("rc.cir", "rc\nV1 in 0 1\nR1 in 0 1k\n.dc V1 0 1 1\n.print dc i(R1)\n.end\n");
  struct Case {
    const char* list;
    int status;
    std::vector<std::string> runs;  // the run lines' circuit and switch, in order
  };
  const Case cases[] = {
      {"goto\tend\nrc.cir /D\nLABEL end\nrc.cir /D /S\n", 0, {"rc.cir             /D"}},
      {"GOTO end\nrc.cir /D\nLABEL\tend\nrc.cir /D\n", 0, {"rc.cir             /D"}},
      {"GOTO\t end \nrc.cir /D\n\tlabel\t\tend\t\nrc.cir /D\nrc.cir /D\n", 0,
       {"rc.cir             /D", "rc.cir             /D"}},
      {"goto\tnowhere\nrc.cir /D\n", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    Write("jump.lst", c.list);
    EXPECT_EQ(Run("jump.lst"), c.status) << Log("jump.DOC");
    std::vector<std::string> runs;
    for (const std::string& line : Lines(Log("jump.DOC")))
      if (line.rfind("rc.cir ", 0) == 0) runs.push_back(line.substr(0, 21));
    EXPECT_EQ(runs, c.runs) << Log("jump.DOC");
    EXPECT_EQ(Log("jump.DOC").find("Can't Find LABEL nowhere") != std::string::npos, c.status != 0) << Log("jump.DOC");
  }
}

// A schematic whose printer scale was edited by hand to one no Print
// Preview sets (1e10, inf, 0, ...) is printed at 100% with a warning that
// names the file and the value (the page borders' sums overflowed, which
// the checked build stops at); a scale the Preview sets is taken silently.
TEST_F(SavedData, APrinterScaleNoPreviewSetsIsNotTaken) {
  const std::string example = ReadText(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir");
  const size_t at = example.find("\nScale=1\n");
  ASSERT_NE(at, std::string::npos);
  for (const char* scale : {"1e10", "inf", "-inf", "nan", "0", "-1e-300", "1000", "2", "-0.5"}) {
    SCOPED_TRACE(scale);
    const bool taken = std::string(scale) == "2" || std::string(scale) == "-0.5";
    std::string edited = example;
    edited.insert(at + 9, std::string("PrinterScale=") + scale + "\n");
    Write("edited.cir", edited);
    Write("print.lst", "edited.cir /T /PC\n");
    EXPECT_EQ(Run("print.lst"), 0) << Log("print.DOC");
    const std::string log = Log("print.DOC");
    const std::string warning = std::string("\tCircuit '") + fs::absolute(folder_ / "edited.cir").string() +
                                "' holds PrinterScale=" + scale + ", which no Print Preview scale is: it prints at 100%.\n";
    EXPECT_EQ(log.find(warning) != std::string::npos, !taken) << warning << "\n" << log;
    EXPECT_EQ(log.find("PrinterScale") != std::string::npos, !taken) << log;
    EXPECT_NE(log.find("edited.cir printed to "), std::string::npos) << log;
    EXPECT_EQ(ReadText(folder_ / "edited.pdf").substr(0, 5), "%PDF-");
  }
}

}  // namespace
