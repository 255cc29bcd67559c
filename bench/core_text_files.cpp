// Speed of the text substrate: SPICE statements read from a file, lines split
// into fields, and a settings-style key file written and read back.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

#include "core/heap_string.h"
#include "core/key_file.h"
#include "core/memory.h"
#include "core/str_array.h"
#include "core/text_stream.h"

using namespace kv;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  // The process id in the name keeps two runs at the same time out of each other's files.
  const std::string folder = "/tmp/kv_bench_text_" + std::to_string(::getpid());
  std::string mk = "mkdir -p " + folder;
  if (std::system(mk.c_str()) != 0) return 1;
  const std::string netlist = folder + "/big.cir";
  const int kParts = 100000;
  {
    std::FILE* f = std::fopen(netlist.c_str(), "wb");
    for (int i = 0; i < kParts; ++i) {
      std::fprintf(f, "R%d N%d N%d 10K ; load %d\r\n", i, i, i + 1, i);
      // Every tenth part is followed by a continuation line and a comment line, so 100,000 parts
      // make 120,000 lines but still 100,000 element statements.
      if (i % 10 == 0) std::fprintf(f, "+ TC=0.001\r\n* comment line\r\n");
    }
    std::fclose(f);
  }

  auto t0 = std::chrono::steady_clock::now();
  CTextStream s;
  if (s.OpenRead(netlist.c_str())) return 1;
  // One pointer serves all the ReadSpiceLine calls and is freed once, after both timings have been
  // taken.
  char* statement = nullptr;
  int statements = 0;
  while (s.ReadSpiceLine(statement, 0) == 0) ++statements;
  s.Close();
  double readTime = Seconds(t0);

  t0 = std::chrono::steady_clock::now();
  // Loading the file into memory counts towards the split time, along with copying out each line
  // and parsing it.
  CTextStream b;
  b.LoadFile(netlist.c_str());
  // Re-read from memory through a window-like buffer for the splitter.
  int fields = 0;
  StrArray& a = SharedStrArray();
  char line[400];
  while (b.ReadBufferLine(line, sizeof line) == 0) {
    a.Parse(line, 0);
    fields += a.FieldCount();
  }
  b.Close();
  double splitTime = Seconds(t0);
  FreeAndNull(statement);

  const std::string settings = folder + "/krvn.dat";
  t0 = std::chrono::steady_clock::now();
  {
    // The writer has its own scope and is closed before the reader opens the same file, so all 100
    // sections of 100 keys are there to be read.
    CKeyFile k;
    k.OpenWrite(settings.c_str());
    k.WriteFileHeader("SET", 0x10002);
    for (int sec = 0; sec < 100; ++sec) {
      k.Print("[Section %d]\n", sec);
      for (int i = 0; i < 100; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Key%d", i);
        k.WriteDouble(key, i * 1.5e-3);
      }
    }
    k.Close();
  }
  int keys = 0;
  {
    CKeyFile k;
    k.OpenRead(settings.c_str());
    char l[kKeyLineSize];
    for (;;) {
      // A zero from NextLine does not end the loop by itself: while currentSection is not empty
      // the loop asks again, which carries it from one section to the next. It stops only when no
      // line comes and the section name is empty.
      if (k.NextLine(l, sizeof l)) {
        ++keys;
        continue;
      }
      if (!k.currentSection[0]) break;
    }
    k.Close();
  }
  // Covers both halves, writing the 10,000 keys and reading them back.
  double keyTime = Seconds(t0);

  // One key whose value is a 5 MB text stored on one line (line breaks as
  // 0xFE), as a large text area or memo travels in a key file.
  const std::string longLine = folder + "/long.txt";
  const int kLongBytes = 5 << 20;
  {
    std::FILE* f = std::fopen(longLine.c_str(), "wb");
    std::fputs("Memo=", f);
    // Every 80th byte is the line-break mark and the rest cycle through the alphabet by position:
    // i = 78 writes 'a', i = 79 writes 0xFE, i = 80 writes 'c'.
    for (int i = 0; i < kLongBytes; ++i) std::fputc(i % 80 == 79 ? 0xFE : 'a' + i % 26, f);
    std::fputs("\r\n", f);
    std::fclose(f);
  }
  t0 = std::chrono::steady_clock::now();
  int longLength = 0;
  {
    CKeyFile k;
    k.OpenRead(longLine.c_str());
    // The length is taken before Close, while currentLine still belongs to an open file. It stays
    // 0 when no line is read, which shows in the printed figure.
    if (k.NextLongLine()) longLength = int(std::strlen(k.currentLine));
    k.Close();
  }
  double longTime = Seconds(t0);

  std::printf("spice statements read: %d in %.3f s (%.0f per s)\n", statements, readTime, statements / readTime);
  // The rate is in lines, not fields: kParts * 1.2 is the 120,000 lines written above, and the
  // factor must follow any change to how often the extra lines are added.
  std::printf("lines split: %d fields in %.3f s (%.0f lines per s)\n", fields, splitTime, (kParts * 1.2) / splitTime);
  std::printf("key file 10000 keys written and read: %d keys read in %.3f s\n", keys, keyTime);
  std::printf("one 5 MB key line read: %d characters in %.3f s\n", longLength, longTime);
  std::string rm = "rm -rf " + folder;
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
