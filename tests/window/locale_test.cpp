// With the window system's application object alive the C library follows
// the user's locale. Under a comma-decimal locale the program still reads
// and writes every number with a decimal point: number fields holding an
// expression, the Calculator, and the numbers a circuit file stores.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/library_state.h"
#include "core/numbers.h"
#include "expr/calculator.h"

namespace kv {
namespace {

class CommaLocaleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current ? current : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is not installed (see README.md)";
    folder_ = std::filesystem::temp_directory_path() / ("kv_locale_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::setlocale(LC_ALL, saved_.c_str());
    std::filesystem::remove_all(folder_);
  }
  std::string saved_;
  std::filesystem::path folder_;
};

TEST_F(CommaLocaleProgram, ExpressionsReadTheirConstantsWithAPoint) {
  int code = -1;
  EXPECT_EQ(EvaluateValue("1.5*2", &code), 3);
  EXPECT_EQ(code, 0);
  char result[400] = {};
  const NumFormat format = NumFormat::FromText("3g");
  ASSERT_EQ(EvaluateToText(nullptr, format, result, sizeof result, "0.25+0.5", 1), 0);
  EXPECT_STREQ(result, "0.75");
}

TEST_F(CommaLocaleProgram, CircuitFileNumbersRoundTrip) {
  CircuitDocument doc;
  doc.pages.resize(1);
  doc.pages[0].name = "One";
  doc.pages[0].panes[0].scale = 0.5;
  doc.pages[0].preview[0] = {true, {0.25, 0.5, 1, 1}};
  const std::string path = (folder_ / "scale.cir").string();
  ASSERT_EQ(SaveCircuit(doc, path), 0);
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("Scale 0=0.5\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("T.PrintPreview=On,0.25,0.5,1,1\r\n"), std::string::npos) << text;

  CircuitDocument back;
  ASSERT_EQ(LoadCircuitFile(back, path, kLoadSilent), 0);
  ASSERT_EQ(back.pages.size(), 1u);
  EXPECT_EQ(back.pages[0].panes[0].scale, 0.5);
  EXPECT_EQ(back.pages[0].preview[0].v[0], 0.25);
  EXPECT_EQ(back.pages[0].preview[0].v[1], 0.5);
}

}  // namespace
}  // namespace kv
