// Batch runs under faults, as a script meets them: a full disk and a file
// size limit, a read-only folder, names that clash with the program's own
// outputs, a FIFO or device named as a circuit, a list saved with a byte-order
// mark, unknown switches, damaged libraries and a deck whose symbols expand
// without end. Every run ends with the exit status and the log line that say
// what happened, and every file that was there before is either untouched or
// replaced by a complete one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The address checker reserves terabytes of address space at the start, far
// beyond any memory limit (ulimit -v): under it the runs go without one, and
// a row that needs the limit to run out of memory cannot be made.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressChecker = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressChecker = true;
#else
constexpr bool kAddressChecker = false;
#endif
#else
constexpr bool kAddressChecker = false;
#endif

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every regular file below the folder (relative path -> content).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
  return files;
}

// A transient whose numeric output is some 50 kB: more than the limits below
// leave for it.
const char* kBigDeck =
    "big output\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 1u 2m\n"
    ".print tran v(out) v(in)\n.end\n";
const char* kSmallDeck = "divider\nV1 a 0 1\nR1 a b 1k\nR2 b 0 1k\n.dc V1 0 1 0.5\n.print dc v(b)\n.end\n";

// How the program is started.
enum class Start {
  kPlain,      // as it is
  kFileLimit,  // with a file size limit of 16 kB (ulimit -f)
  kDiskFull,   // the folder "full" a small file system of its own (tmpfs)
  kReadOnly,   // the folder "ro" mounted read-only
  kSettingsFull,  // the program's folder read-only: its settings go to "xdg", a full disk
};

struct Hostile {
  const char* name;
  Start start;
  std::function<void(const fs::path&)> prepare;  // the run folder: files it holds before
  std::string arguments;                          // after the program's name
  int status;
  std::vector<std::string> logged;  // texts the log "runs.DOC" holds
  std::vector<std::string> absent = {};  // texts it must not hold
  // A file the run writes and a text it holds ("" for none).
  std::string output = "", outputHolds = "";
  bool outOfMemory = false;  // the run must meet the memory limit
  std::string printed = "";  // a text the program writes on its output or error stream
};

class HostileRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kv-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    // A copy of the program with its libraries, so that damaging them
    // harms nothing else.
    const fs::path program(KV_PROGRAM);
    fs::create_directories(root_ / "prog");
    fs::copy_file(program, root_ / "prog" / "kirvane");
    fs::permissions(root_ / "prog" / "kirvane", fs::perms::owner_all, fs::perm_options::add);
    fs::copy(program.parent_path() / "lib", root_ / "prog" / "lib", fs::copy_options::recursive);
    libraries_ = Snapshot(root_ / "prog" / "lib");
    // The complete output of the big deck, from an undisturbed run.
    WriteFile(root_ / "ref" / "big.cir", kBigDeck);
    WriteFile(root_ / "ref" / "runs.lst", "big.cir /T\n");
    ASSERT_EQ(Shell("cd '" + (root_ / "ref").string() + "' && " + Program() + " @runs.lst"), 0);
    reference_ = ReadFile(root_ / "ref" / "big.TNO");
    ASSERT_GT(reference_.size(), 40000u);
  }
  void TearDown() override {
    Shell("chmod -R u+w '" + root_.string() + "'");
    fs::remove_all(root_);
  }

  std::string Program() const { return "timeout 60 env -u DISPLAY -u QT_QPA_PLATFORM '" + (root_ / "prog" / "kirvane").string() + "'"; }

  static int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Whether this machine lets a test mount a file system of its own (a user
  // namespace); without it the disk-full and read-only rows cannot be made.
  static bool CanMount() {
    static const int ok = Shell("unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs /tmp' >/dev/null 2>&1") == 0;
    return ok;
  }

  // Runs the row in a fresh folder; returns the exit status.
  int Run(const Hostile& h, const fs::path& folder) {
    const std::string f = "'" + folder.string() + "'";
    const std::string limit = kAddressChecker ? "" : "ulimit -v 4000000 && ";
    const std::string run = "cd " + f + " && " + limit + Program() + " " + h.arguments + " >out.txt 2>&1";
    switch (h.start) {
      case Start::kPlain:
        return Shell("sh -c \"" + run + "\"");
      case Start::kFileLimit:
        return Shell("sh -c \"ulimit -f 16 && " + run + "\"");
      case Start::kDiskFull: {
        // Room for what the folder holds and 8 kB more: the run's output
        // does not fit. Its content is copied in after the mount and out
        // again for the checks.
        size_t used = 0;
        for (const auto& [name, text] : Snapshot(folder / "full")) used += (text.size() + 4095) / 4096 * 4096;
        const std::string size = std::to_string(used / 1024 + 8) + "k";
        fs::rename(folder / "full", folder / "staged");
        fs::create_directory(folder / "full");
        return Shell("unshare -rm sh -c \"mount -t tmpfs -o size=" + size + " tmpfs " + f + "/full && cp -a " + f +
                     "/staged/. " + f + "/full/ && (" + run + "); s=\\$?; mkdir " + f + "/after && cp -a " + f +
                     "/full/. " + f + "/after/; exit \\$s\"");
      }
      case Start::kReadOnly:
        return Shell("unshare -rm sh -c \"mount --bind " + f + "/ro " + f + "/ro && mount -o remount,bind,ro " + f +
                     "/ro && " + run + "\"");
      case Start::kSettingsFull: {
        // As an installed copy: the settings go to the user's data folder,
        // here a disk with room for its folders and nothing more.
        const std::string prog = "'" + (root_ / "prog").string() + "'";
        return Shell("unshare -rm sh -c \"mount --bind " + prog + " " + prog + " && mount -o remount,bind,ro " + prog +
                     " && mount -t tmpfs -o size=8k tmpfs " + f + "/xdg && export XDG_DATA_HOME=" + f + "/xdg && " +
                     run + "\"");
      }
    }
    return -1;
  }

  fs::path root_;
  std::map<std::string, std::string> libraries_;
  std::string reference_;
};

// Damages one byte of a shipped library of the program's copy.
void FlipByte(const fs::path& file, size_t at) {
  std::string bytes = ReadFile(file);
  bytes[at] = char(bytes[at] ^ 0xA5);
  WriteFile(file, bytes);
}

TEST_F(HostileRuns, EveryFaultIsReportedAndNoFileIsLost) {
  const fs::path prog = root_ / "prog";
  const std::string big = kBigDeck, small = kSmallDeck, reference = reference_;
  std::vector<Hostile> rows = {
      {"file size limit", Start::kFileLimit,
       [&](const fs::path& d) {
         WriteFile(d / "big.cir", big);
         WriteFile(d / "big.TNO", reference);  // the last complete results
         WriteFile(d / "runs.lst", "big.cir /T\n");
       },
       "@runs.lst", 2, {"\tFile too large", "\tFile:\t", "big.TNO", "big.cir            /T", " Failed"}},
      {"disk full", Start::kDiskFull,
       [&](const fs::path& d) {
         WriteFile(d / "full" / "big.cir", big);
         WriteFile(d / "full" / "big.TNO", reference);
         WriteFile(d / "runs.lst", "full/big.cir /T\n");
       },
       "@runs.lst", 2, {"\tNo space left on device", "big.TNO", "big.cir            /T", " Failed"}},
      {"read-only circuit folder", Start::kReadOnly,
       [&](const fs::path& d) {
         WriteFile(d / "ro" / "big.cir", big);
         WriteFile(d / "ro" / "big.TNO", reference);
         WriteFile(d / "runs.lst", "ro/big.cir /T\n");
       },
       "@runs.lst", 2, {"\tRead-only file system", "big.TNO", " Failed"}},
      {"read-only list folder: no log can be written", Start::kReadOnly,
       [&](const fs::path& d) {
         WriteFile(d / "ro" / "big.cir", big);
         WriteFile(d / "ro" / "runs.lst", "big.cir /T\n");
       },
       "@ro/runs.lst", 1, {}, {}, "", "", false,
       "kirvane: cannot write the batch log '<run>/ro/runs.DOC': Read-only file system\n"},
      {"a log that fills the disk", Start::kDiskFull,
       [&](const fs::path& d) {
         // Some 200 run lines: more than the 8 kB the disk has left.
         WriteFile(d / "small.cir", small);
         std::string list;
         for (int i = 0; i < 200; ++i) list += "small.cir /D\n";
         WriteFile(d / "full" / "runs.lst", list);
       },
       "@full/runs.lst", 1, {}, {}, "", "", false,
       "kirvane: the batch log '<run>/full/runs.DOC' could not be written whole: No space left on device\n"},
      {"a log beyond the file size limit", Start::kFileLimit,
       [&](const fs::path& d) {
         WriteFile(d / "small.cir", small);
         std::string list;
         for (int i = 0; i < 300; ++i) list += "small.cir /D\n";
         WriteFile(d / "runs.lst", list);
       },
       "@runs.lst", 1, {}, {}, "", "", false,
       "kirvane: the batch log '<run>/runs.DOC' could not be written whole: File too large\n"},
      {"settings on a full disk", Start::kSettingsFull,
       [&](const fs::path& d) {
         fs::create_directory(d / "xdg");
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.lst", "small.cir /D\n");
       },
       "@runs.lst", 0,
       {"small.cir          /D", " OK", "\tNo space left on device\n\tFile:\t<run>/xdg/kirvane/krvn.dat\n"}},
      {"list named like its log", Start::kPlain,
       [&](const fs::path& d) {
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.DOC", "small.cir /D\n");
       },
       "@runs.DOC", 1, {}},
      {"circuit named like its output", Start::kPlain,
       [&](const fs::path& d) {
         WriteFile(d / "small.DNO", small);
         WriteFile(d / "runs.lst", "small.DNO /D\nsmall.DNO /T\n");
       },
       "@runs.lst", 2, {"\tThe output '", "small.DNO' would overwrite the circuit it is made from.", " Failed"}},
      {"list naming itself, and its log", Start::kPlain,
       [&](const fs::path& d) { WriteFile(d / "runs.lst", "runs.lst /T\nruns.DOC /T\n"); },
       "@runs.lst", 2,
       {"\t'runs.lst' is this batch's list or log, not a circuit.",
        "\t'runs.DOC' is this batch's list or log, not a circuit."},
       {"Must select"}},
      {"FIFO named as the circuit", Start::kPlain,
       [&](const fs::path& d) {
         ASSERT_EQ(mkfifo((d / "pipe.cir").c_str(), 0644), 0);
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.lst", "pipe.cir /T\nsmall.cir /D\n");
       },
       "@runs.lst", 2, {"pipe.cir' is not a plain file: only files are read.", "small.cir          /D"}},
      {"FIFO named by .INC", Start::kPlain,
       [&](const fs::path& d) {
         ASSERT_EQ(mkfifo((d / "pipe.inc").c_str(), 0644), 0);
         WriteFile(d / "inc.cir", "t\n.inc pipe.inc\n" + small.substr(small.find('\n') + 1));
         WriteFile(d / "runs.lst", "inc.cir /D\n");
       },
       "@runs.lst", 2, {"\t'pipe.inc' is not a plain file: only files are read.", "\tLine:\t2", " Failed"}},
      {"device named as the circuit", Start::kPlain,
       [&](const fs::path& d) { WriteFile(d / "runs.lst", "/dev/zero /T\n"); },
       "@runs.lst", 2, {"\t'/dev/zero' is not a plain file: only files are read."}},
      {"list with a byte-order mark", Start::kPlain,
       [&](const fs::path& d) {
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.lst", "\xEF\xBB\xBFsmall.cir /D\n");
       },
       "@runs.lst", 0, {"small.cir          /D", " OK"}, {"File not found"}, "small.DNO", "V(B)"},
      {"unknown switch /PCX", Start::kPlain,
       [&](const fs::path& d) {
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.lst", "small.cir /D\n");
       },
       "@runs.lst /PCX", 1, {"\tError in command line '/PCX'."}, {" OK"}},
      {"unknown switch /X", Start::kPlain,
       [&](const fs::path& d) {
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.lst", "small.cir /D\n");
       },
       "@runs.lst /X", 1, {"\tError in command line '/X'."}, {" OK"}},
      {"damaged component library", Start::kPlain,
       [&](const fs::path& d) {
         FlipByte(prog / "lib" / "Standard.cmp", 0);
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.lst", "small.cir /D\n");
       },
       "@runs.lst", 0, {"\tThis File is not a recognizable format.", "Standard.cmp", "small.cir          /D", " OK"}},
      {"damaged shape library", Start::kPlain,
       [&](const fs::path& d) {
         FlipByte(prog / "lib" / "Standard.shp", 0);
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.lst", "small.cir /D\n");
       },
       "@runs.lst", 0, {"Standard.shp", "small.cir          /D", " OK"}},
      {"package with two billion pads", Start::kPlain,
       [&](const fs::path& d) {
         std::string packages = ReadFile(prog / "lib" / "Standard.pkg");
         packages.replace(packages.find("PinCnt=") + 7, 1, "2000000000");
         WriteFile(prog / "lib" / "Standard.pkg", packages);
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.lst", "small.cir /D\n");
       },
       "@runs.lst", 0, {"\tInsufficient memory.", "Standard.pkg", "small.cir          /D", " OK"}, {}, "", "", true},
      {"a table of printed points beyond the memory left", Start::kPlain,
       [&](const fs::path& d) {
         // 5E7 printed points: some 6 GB of table, under the 4 GB limit.
         WriteFile(d / "memory.cir", "memory\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                                     ".tran 80p 5m 0 1m\n.print tran v(out)\n.end\n");
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.lst", "memory.cir /T\nsmall.cir /D\n");
       },
       "@runs.lst", 2, {"\tInsufficient memory.", "memory.cir         /T", " Failed", "small.cir          /D", " OK"},
       {}, "", "", true},
      {"functions that double their text", Start::kPlain,
       [&](const fs::path& d) {
         fs::copy_file(fs::path(KV_SOURCE_DIR) / "tests/batch/data/doubling_functions.cir", d / "fuzz.cir");
         WriteFile(d / "runs.lst", "fuzz.cir /T\n");
       },
       "@runs.lst", 2, {"\tThe expansion of 'FA' grows beyond 1000000 characters.", "fuzz.cir           /T", " Failed"}},
      {"model beyond the shipped limits", Start::kPlain,
       [&](const fs::path& d) {
         WriteFile(d / "diode.cir", "d\nV1 a 0 1\nR1 a d 10\nD1 d 0 DX\n.model DX D(IS=10)\n.dc V1 0 1 0.5\n"
                                    ".print dc v(d)\n.end\n");
         WriteFile(d / "runs.lst", "diode.cir /D\n");
       },
       "@runs.lst", 0, {"diode.cir          /D", " OK"}, {}, "diode.DNO",
       "Warning parameter IS=10 is too big(max=1) in model DX."},
      {"ten million steps declined: no results", Start::kPlain,
       [&](const fs::path& d) {
         WriteFile(d / "long.cir", "long\nV1 in 0 SIN(0 1 1k)\nR1 in out 1k\nC1 out 0 1u\n.tran 1u 100 0 1u\n"
                                   ".print tran v(out)\n.end\n");
         WriteFile(d / "small.cir", small);
         WriteFile(d / "runs.lst", "long.cir /T\nsmall.cir /D\n");
       },
       "@runs.lst", 2,
       {"more than 10,000,000 time steps", "\tAnswered: No", "long.cir           /T", " Failed",
        "small.cir          /D", " OK"}},
      {"included file beside the deck, run from elsewhere", Start::kPlain,
       [&](const fs::path& d) {
         WriteFile(d / "deck" / "top.cir", "t\n.inc Parts.inc\nV1 a 0 1\nX1 a 0 LOAD\n.dc V1 0 1 0.5\n.print dc i(v1)\n.end\n");
         WriteFile(d / "deck" / "Parts.inc", ".subckt load p q\nR1 p q 1k\n.ends\n");
         WriteFile(d / "deck" / "gone.cir", "t\n.inc Missing.inc\nV1 a 0 1\nR1 a 0 1k\n.dc V1 0 1 0.5\n.end\n");
         WriteFile(d / "runs.lst", "deck/top.cir /D\ndeck/gone.cir /D\n");
       },
       "@runs.lst", 2, {"top.cir            /D", " OK", "\tFile not found 'Missing.inc'."}},
  };
  // Sources whose own period asks for more steps than the time range over
  // the maximum step: a sine's step is a tenth of its period, a pulse lands
  // on its four corners every period, and a digital stimulus on each of its
  // changes (2e7 to 5e28 steps in all). Each asks the question of a run of
  // more than 10,000,000 steps, which the batch answers No, at once: they
  // had run until they were killed.
  const std::string longName = std::string(226, 'n') + ".cir";
  std::string deepFolder;  // four folders: the circuit's path is over 259 bytes
  for (int i = 0; i < 4; ++i) deepFolder += std::string(55, char('a' + i)) + "/";
  struct Fast { const char* name; const char* parts; };
  const Fast fast[] = {
      {"sine of 1e30 Hz", "V1 in 0 SIN(0 1 1e30)\nR1 in 0 1k\n.print tran v(in)"},
      {"sine of 1 GHz", "V1 in 0 SIN(0 1 1e9)\nR1 in 0 1k\n.print tran v(in)"},
      {"sine of -2147483648 Hz", "V1 in 0 SIN(0 10 -2147483648)\nR1 in 0 1k\n.print tran v(in)"},
      {"sine of 4294967296 Hz", "V1 in 0 SIN(0 1 4294967296)\nR1 in 0 1k\n.print tran v(in)"},
      {"pulse of period 1 ns", "V1 in 0 PULSE(0 1 0 0.1n 0.1n 0.3n 1n)\nR1 in 0 1k\n.print tran v(in)"},
      {"stimulus of period 1 ns",
       "U1 STIM(1,1) $G_DPWR $G_DGND IN IO_STD 0NS 0 REPEAT FOREVER +0.5NS 1 +0.5NS 0 ENDREPEAT\n"
       ".print tran d(in)"},
      {"stimulus counting every 0.4 ns",
       "U1 STIM(8,44) $G_DPWR $G_DGND D7 D6 D5 D4 D3 D2 D1 IN IO_STD 0NS 00 LABEL=L +0.4NS INCR BY 01 "
       "+0NS GOTO L UNTIL GE FF +0.4NS 00 +0NS GOTO L -1 TIMES\n.print tran d(in)"},
  };
  for (const Fast& f : fast)
    rows.push_back({f.name, Start::kPlain,
                    [&, parts = std::string(f.parts)](const fs::path& d) {
                      WriteFile(d / "fast.cir", "fast\n" + parts + "\n.tran 1m 5m\n.end\n");
                      WriteFile(d / "small.cir", small);
                      WriteFile(d / "runs.lst", "fast.cir /T\nsmall.cir /D\n");
                    },
                    "@runs.lst", 2,
                    {"more than 10,000,000 time steps", "\tAnswered: No", "fast.cir           /T", " Failed",
                     "small.cir          /D", " OK"}});
  // Names as long as the system takes: the circuit found and run, its
  // output written beside it through its temporary.
  rows.push_back({"circuit path over 259 bytes", Start::kPlain,
                  [&](const fs::path& d) {
                    WriteFile(d / deepFolder / "small.cir", small);
                    WriteFile(d / "runs.lst", deepFolder + "small.cir /D\n");
                  },
                  "@runs.lst", 0, {"small.cir          /D", " OK"}, {"File not found"}, deepFolder + "small.DNO",
                  "V(B)"});
  rows.push_back({"circuit name of 230 characters", Start::kPlain,
                  [&](const fs::path& d) {
                    WriteFile(d / longName, small);
                    WriteFile(d / "runs.lst", longName + " /D\n");
                  },
                  "@runs.lst", 0, {longName + " /D", " OK"}, {"File name too long"},
                  longName.substr(0, 226) + ".DNO", "V(B)"});
  for (const Hostile& h : rows) {
    SCOPED_TRACE(h.name);
    if ((h.start == Start::kDiskFull || h.start == Start::kReadOnly || h.start == Start::kSettingsFull) &&
        !CanMount()) {
      std::printf("[ SKIPPED  ] %s: no file system can be mounted here\n", h.name);
      continue;
    }
    if (h.outOfMemory && kAddressChecker) {
      std::printf("[ SKIPPED  ] %s: the address checker's reserved address space leaves no room for a memory limit\n",
                  h.name);
      continue;
    }
    const fs::path folder = root_ / "run";
    fs::remove_all(folder);
    fs::create_directories(folder);
    h.prepare(folder);
    const auto before = Snapshot(folder);
    const int status = Run(h, folder);
    const std::string log = ReadFile(folder / "runs.DOC");
    EXPECT_EQ(status, h.status) << log << ReadFile(folder / "out.txt");
    // "<run>" in an expected text stands for the run's folder.
    auto inRun = [&](std::string text) {
      for (size_t at; (at = text.find("<run>")) != std::string::npos;) text.replace(at, 5, folder.string());
      return text;
    };
    if (!h.printed.empty()) {
      EXPECT_NE(ReadFile(folder / "out.txt").find(inRun(h.printed)), std::string::npos)
          << inRun(h.printed) << "\n" << ReadFile(folder / "out.txt");
    }
    for (const std::string& text : h.logged)
      EXPECT_NE(log.find(inRun(text)), std::string::npos) << inRun(text) << "\n" << log;
    for (const std::string& text : h.absent) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    if (!h.logged.empty()) { EXPECT_NE(log.find("Total elapsed time "), std::string::npos) << log; }
    if (!h.output.empty()) {
      EXPECT_NE(ReadFile(folder / h.output).find(h.outputHolds), std::string::npos) << ReadFile(folder / h.output);
    }
    // The files that were there: each as it was, or (an output) replaced by
    // the complete output; no temporary is left behind.
    auto after = Snapshot(folder);
    if (h.start == Start::kDiskFull) {
      // The small file system's content as it was when the run ended.
      std::erase_if(after, [](const auto& file) { return file.first.rfind("staged/", 0) == 0 || file.first.rfind("after/", 0) == 0; });
      for (const auto& [name, text] : Snapshot(folder / "after")) after["full/" + name] = text;
    }
    for (const auto& [name, text] : before) {
      auto found = after.find(name);
      ASSERT_NE(found, after.end()) << name << " is gone";
      const bool same = found->second == text;
      const bool complete = name.ends_with(".TNO") && found->second == reference;
      EXPECT_TRUE(same || complete) << name << " was changed (" << found->second.size() << " bytes, was "
                                    << text.size() << ")";
    }
    for (const auto& [name, text] : after) EXPECT_EQ(name.find("$$TEMP$$"), std::string::npos) << name;
    // The program's own libraries come back whole for the next row.
    for (const auto& [name, text] : libraries_) WriteFile(prog / "lib" / name, text);
  }
}

}  // namespace
