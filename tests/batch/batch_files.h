// Files a batch run leaves: their text, their lines, and the value tables
// of the numeric output; a program folder of a test's own.
#pragma once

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

}  // namespace
