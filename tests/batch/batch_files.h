// Files a batch run leaves: their text, their lines, and the value tables
// of the numeric output; a program folder of a test's own, and a fixture
// that runs one circuit there as a batch line.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../common/text_lines.h"
#include "../common/value_table.h"

namespace fs = std::filesystem;

namespace {

using kvtest::Lines;
using kvtest::ReadText;
using kvtest::ReadValueTable;

// A program folder of the test's own: the built program's files linked
// (copied where links cannot be made) beside a copy of its libraries. The
// program writes its settings, data and library folders beside itself, so
// runs that start the built program itself would share them with every
// test program and user running beside them.
void CopyProgram(const fs::path& folder) {
  const fs::path built = fs::path(KV_PROGRAM).parent_path();
  fs::create_directories(folder);
  for (const char* name : {"kirvane", "kirvane-window", "kirvane_qt.so"}) {
    if (!fs::exists(built / name)) continue;
    std::error_code linked;
    fs::create_hard_link(built / name, folder / name, linked);
    if (linked) fs::copy_file(built / name, folder / name);
  }
  fs::copy(built / "lib", folder / "lib", fs::copy_options::recursive);
}

// Each test in folders of its own: the circuits' folder, where the program
// starts, and the program's folder.
class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kv-batch-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    char program[] = "/tmp/kv-batch-program-XXXXXX";
    ASSERT_NE(mkdtemp(program), nullptr);
    program_ = program;
    CopyProgram(program_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    fs::remove_all(program_);
  }
  // The program in the test's own program folder.
  std::string Program() const { return (program_ / "kirvane").string(); }

  void CopyExamples() {
    for (const auto& entry : fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "examples"))
      fs::copy_file(entry.path(), folder_ / entry.path().filename());
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }

  // Runs the program on the list with no display; returns its exit status.
  int Run(const std::string& list, const std::string& environment = "") {
    return Start("-u DISPLAY -u QT_QPA_PLATFORM " + environment, "@" + list);
  }
  // Starts the program from the test's folder (never the program's own). A
  // program that hangs is ended after two minutes and fails with status 124.
  int Start(const std::string& environment, const std::string& arguments, const std::string& program = {}) {
    std::string command = "cd '" + folder_.string() + "' && timeout 120 env " + environment + " '" +
                          (program.empty() ? Program() : program) + "' " + arguments + " >out.txt 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log(const std::string& name) { return ReadText(folder_ / name); }
  // The log's run line of a circuit ("" when there is none).
  std::string RunLine(const std::string& log, const std::string& circuit) {
    for (const std::string& line : Lines(Log(log)))
      if (line.rfind(circuit + " ", 0) == 0) return line;
    return {};
  }
  // Runs the transient of `name`.cir as a list of its own: the list ends with
  // status 0 and the log's line of the circuit says OK.
  void RunAlone(const std::string& name) {
    Write(name + ".lst", name + ".cir /T\n");
    ASSERT_EQ(Run(name + ".lst"), 0) << Log(name + ".DOC");
    const auto log = Lines(Log(name + ".DOC"));
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[3].rfind(name + ".cir", 0), 0u) << log[3];
    EXPECT_EQ(log[3].substr(log[3].size() - 3), " OK") << log[3];
  }

  fs::path folder_;
  fs::path program_;
};

// A program folder of the test's own, in which a circuit runs as a batch line.
template <class Row>
class BatchLine : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kv-line-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    CopyProgram(folder_ / "program");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the circuit as a batch line; returns the exit status.
  int Run(const std::string& deck, const char* switches) {
    std::ofstream(folder_ / "deck.cir") << deck;
    std::ofstream(folder_ / "runs.lst") << "deck.cir " << switches << "\n";
    const std::string command = "cd '" + folder_.string() + "' && timeout 120 env -u DISPLAY -u QT_QPA_PLATFORM '" +
                                (folder_ / "program" / "kirvane").string() + "' @runs.lst >out.txt 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path folder_;
};

// A row's name as a test's name.
template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

}  // namespace
