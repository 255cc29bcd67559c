// A fresh program folder with the standard libraries loaded from their text
// source, for tests that read circuits or libraries.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "circuit/circuit_file.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape_library.h"

namespace kv::test {

// Gives each test its own temporary program folder, holding shape and component libraries that are
// parsed from text and saved there. SetUp and TearDown both reset the process-wide state behind
// Libraries(), so definitions don't carry over between tests. A derived SetUp must call this one
// before using Path, which builds on the folder set here. The byte helpers open files in binary
// mode, which keeps CR LF intact.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class LibraryFixture : public ::testing::Test {
 public:
  void SetUp() override {
    // One folder per test: a parameterised test's name ("Agrees/3") made
    // a folder inside another, which was left behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    // In process 812, "Agrees/3" gets kv_circuit_812_Agrees_3, so test processes running side by
    // side don't share a folder.
    folder = std::filesystem::temp_directory_path() / ("kv_circuit_" + std::to_string(::getpid()) + "_" + name);
    // Clearing first also lets a test call SetUp a second time and start from an empty folder.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Libraries().Reset();
    Libraries().programFolder = folder.string();
    CircuitFileGlobals() = CircuitFileState{};
    int shp = AddShapeLibrary(Path("Standard.shp"));
    int cmp = LoadComponentLibrary(Path("Standard.cmp"));
    // A failed ASSERT here leaves SetUp early; gtest then skips the test body but still runs
    // TearDown.
    ASSERT_EQ(ReadDefinitionText(std::string(KV_SOURCE_DIR) + "/tools/data/standard_library.txt", shp, cmp), 0);
    ASSERT_EQ(Libraries().shapeLibraries[size_t(shp)]->SaveFile(), 0);
    ASSERT_EQ(Libraries().componentLibraries[size_t(cmp)]->Save(), 0);
    Libraries().componentLibraries[size_t(cmp)]->BuildIndex();
    // Tests check the message list by count, so it must start empty after loading.
    Libraries().messages.clear();
    Libraries().forwardToReportMessage = false;
  }
  void TearDown() override {
    Libraries().answer = nullptr;
    Libraries().chooseFile = nullptr;
    Libraries().Reset();
    Libraries().programFolder.clear();
    std::filesystem::remove_all(folder);
  }
  std::string Path(const std::string& name) const { return (folder / name).string(); }

  std::filesystem::path folder;
};

}  // namespace kv::test
