// Protected circuit files: the layout on disk, the round trip through the
// circuit reader, wrong passwords, and writes that fail without harm.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "circuit/circuit_document.h"
#include "circuit/protected_file.h"
#include "core/pending_error.h"
#include "library_fixture.h"

namespace kv::test {
namespace {

// A save's temporary left in the folder, or "".
std::string TemporaryLeft(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find("$$TEMP$$") != std::string::npos) return entry.path().string();
  return "";
}

using ProtectedFile = LibraryFixture;

std::string Fixture(const std::string& name) { return std::string(KV_TEST_DATA) + "/" + name; }

// The password the reader's question hands over, and how often it asked.
struct Answer {
  static inline std::string password;
  static inline int asked = 0;
  static bool Give(const std::string&, std::string& out) {
    ++asked;
    out = password;
    return !password.empty();
  }
};

TEST_F(ProtectedFile, LayoutHidesTextAndPasswordAndEachSaveDiffers) {
  const std::string plain = AsString(ReadBytes(Fixture("every_section.cir")));
  std::string a, b;
  ASSERT_EQ(EncodeProtectedFile(plain, "Secret12", a), 0);
  ASSERT_EQ(EncodeProtectedFile(plain, "Secret12", b), 0);
  // 24-byte binary header, 256-byte key header, then the body of n bytes.
  ASSERT_EQ(a.size(), plain.size() + 280);
  EXPECT_EQ(a.substr(0, 4), std::string("CRP\0", 4));
  EXPECT_EQ(a.substr(4, 4), std::string("\0\0\1\0", 4));
  EXPECT_EQ(a.substr(8, 8), std::string("Kirvane\0", 8));
  // Neither the circuit text nor the password, in any case, shows anywhere.
  for (const std::string& needle : {std::string("[Main]"), std::string("Resistor"), std::string("Secret12"),
                                    std::string("SECRET12")})
    EXPECT_EQ(a.find(needle), std::string::npos) << needle;
  // A fresh salt and nonce each time: the two files share no body.
  EXPECT_NE(a.substr(280, 64), b.substr(280, 64));
  std::string back;
  EXPECT_EQ(DecodeProtectedFile(b, "sECRET12", back), 0);  // letter case does not matter
  EXPECT_EQ(back, plain);
}

TEST_F(ProtectedFile, DecodeRefusesWrongPasswordsAndDamage) {
  std::string coded, out;
  ASSERT_EQ(EncodeProtectedFile("[Main]\r\nFileType=CIR\r\n", "pw", coded), 0);
  struct Case { const char* what; std::string file; const char* password; int code; };
  std::string flipped = coded;
  flipped.back() ^= 1;  // one bit of the body
  std::string salted = coded;
  salted[24 + 8] ^= 1;  // one bit of the salt
  const Case cases[] = {
      {"right", coded, "PW", 0},
      {"wrong", coded, "px", kMsgIncorrectPassword},
      {"longer", coded, "pw ", kMsgIncorrectPassword},
      {"empty", coded, "", kMsgIncorrectPassword},
      {"body bit", flipped, "pw", kMsgIncorrectPassword},
      {"salt bit", salted, "pw", kMsgIncorrectPassword},
      {"cut header", coded.substr(0, 200), "pw", 15009},
      {"plain text", std::string("CRP\r\nsome text"), "pw", 15009},
  };
  for (const Case& c : cases) {
    out = "untouched";
    EXPECT_EQ(DecodeProtectedFile(c.file, c.password, out), c.code) << c.what;
    if (c.code) { EXPECT_EQ(out, "untouched") << c.what; }  // nothing decoded on a refusal
  }
}

TEST_F(ProtectedFile, OpensWithItsPasswordAndRefusesOthersLeavingTheFile) {
  WriteBytes(Path("amp.cir"), AsString(ReadBytes(Fixture("every_section.cir"))));
  CircuitDocument original;
  ASSERT_EQ(LoadCircuitFile(original, Path("amp.cir")), 0);
  ASSERT_EQ(SaveProtectedCopy(original, Path("locked.cir"), "Tulip"), 0);
  // No plain copy, backup or temporary stays beside it; the document keeps its own name.
  EXPECT_EQ(original.path, Path("amp.cir"));
  for (const char* left : {"locked.cir_bak", "locked.cir$$PLAIN$$"})
    EXPECT_FALSE(std::filesystem::exists(Path(left))) << left;
  EXPECT_EQ(TemporaryLeft(folder), "");
  EXPECT_TRUE(IsProtectedFile(Path("locked.cir")));
  EXPECT_TRUE(HoldsSchematic(Path("locked.cir")));  // File > Open takes it for a schematic
  const std::string onDisk = AsString(ReadBytes(Path("locked.cir")));

  CircuitFileGlobals().askPassword = &Answer::Give;
  // Wrong password, then a cancelled question: 13509 each time, the file as it was.
  for (const char* attempt : {"tulips", ""}) {
    Answer::password = attempt;
    CircuitDocument refused;
    EXPECT_EQ(LoadCircuitFile(refused, Path("locked.cir"), kLoadSilent), kMsgIncorrectPassword) << attempt;
    EXPECT_TRUE(refused.items.empty());
    EXPECT_EQ(AsString(ReadBytes(Path("locked.cir"))), onDisk);
  }
  // Without anyone to ask (a batch run) it is refused as well.
  CircuitFileGlobals().askPassword = nullptr;
  CircuitDocument batch;
  EXPECT_EQ(LoadCircuitFile(batch, Path("locked.cir"), kLoadSilent), kMsgIncorrectPassword);

  CircuitFileGlobals().askPassword = &Answer::Give;
  Answer::password = "TULIP";
  CircuitDocument reopened;
  ASSERT_EQ(LoadCircuitFile(reopened, Path("locked.cir")), 0);
  EXPECT_TRUE(reopened.protectedFile);
  // The same circuit: both give the same text; the one opened from the
  // protected file is saved protected with its password.
  ASSERT_EQ(SaveCircuit(original, Path("a.cir")), 0);
  ASSERT_EQ(SaveCircuit(reopened, Path("b.cir")), 0);
  EXPECT_TRUE(IsProtectedFile(Path("b.cir")));
  std::string plain;
  ASSERT_EQ(ReadProtectedFile(Path("b.cir"), "tulip", plain), 0);
  EXPECT_EQ(AsString(ReadBytes(Path("a.cir"))), plain);
  EXPECT_EQ(reopened.textArea, original.textArea);

  // A hidden load of the same file (a macro circuit) takes the password it
  // was opened with and asks nothing.
  Answer::asked = 0;
  Answer::password.clear();
  CircuitDocument hidden;
  EXPECT_EQ(LoadCircuitFile(hidden, Path("locked.cir"), kLoadHidden | kLoadSilent), 0);
  EXPECT_EQ(Answer::asked, 0);
  EXPECT_EQ(hidden.items.size(), original.items.size());
}

TEST_F(ProtectedFile, ProtectingAFileThatCannotBeReadChangesNothing) {
  // Missing, empty, and a folder where the file should be.
  WriteBytes(Path("empty.cir"), "");
  std::filesystem::create_directories(Path("folder.cir"));
  for (const char* name : {"missing.cir", "empty.cir", "folder.cir"}) {
    ClearErrorText();
    EXPECT_NE(WriteProtectedFile(Path(name), "pw"), 0) << name;
    EXPECT_EQ(TemporaryLeft(folder), "") << name;
  }
  EXPECT_EQ(std::filesystem::file_size(Path("empty.cir")), 0u);
  EXPECT_FALSE(std::filesystem::exists(Path("missing.cir")));
  // A file in a folder that cannot be written stays as it was, unprotected.
  std::filesystem::create_directories(Path("ro"));
  WriteBytes(Path("ro/x.cir"), "[Main]\r\nFileType=CIR\r\n");
  ::chmod(Path("ro").c_str(), 0555);
  if (::access(Path("ro").c_str(), W_OK) != 0) {  // not when the tests run as root
    EXPECT_NE(WriteProtectedFile(Path("ro/x.cir"), "pw"), 0);
    EXPECT_EQ(AsString(ReadBytes(Path("ro/x.cir"))), "[Main]\r\nFileType=CIR\r\n");
  }
  ::chmod(Path("ro").c_str(), 0755);
  // A file that can be read is converted in place and reads back.
  WriteBytes(Path("y.cir"), "[Main]\r\nFileType=CIR\r\n");
  ASSERT_EQ(WriteProtectedFile(Path("y.cir"), "pw"), 0);
  std::string back;
  EXPECT_EQ(ReadProtectedFile(Path("y.cir"), "PW", back), 0);
  EXPECT_EQ(back, "[Main]\r\nFileType=CIR\r\n");
}

}  // namespace
}  // namespace kv::test
