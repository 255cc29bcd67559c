// Files a batch run leaves: their text, their lines, and the value tables
// of the numeric output; a program folder of a test's own, and a fixture
// that runs one circuit there as a batch line.
#pragma once

#include <gtest/gtest.h>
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
