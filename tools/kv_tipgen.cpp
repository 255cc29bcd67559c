// kv_tipgen TIPS.TXT TIP.KV7: writes the Tip of the Day file from its text
// source (tips ended by a "%%" line, ';' comment lines).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/tips_file.h"

// Gathers input lines into one tip at a time and writes the output only once the whole source is
// read, so a source without tips never reaches kv::WriteTipsFile.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_tipgen tips.txt tip.kv7\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kv_tipgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::string> tips;
  std::string line, tip;
  // Blank lines inside a tip stay, trailing ones go: "a\n\nb\n\n" is stored as "a\n\nb", and a tip
  // of blank lines only is dropped.
  auto finish = [&] {
    while (!tip.empty() && tip.back() == '\n') tip.pop_back();
    if (!tip.empty()) tips.push_back(tip);
    tip.clear();
  };
  while (std::getline(in, line)) {
    // Binary mode can leave the CR of a CRLF ending, and "%%\r" would not match the separator
    // below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == ';') continue;
    if (line == "%%") {
      finish();
      continue;
    }
    tip += line + "\n";
  }
  // The last tip may lack a closing "%%"; if it had one, tip is empty here and nothing is added.
  finish();
  if (tips.empty()) {
    std::fprintf(stderr, "kv_tipgen: no tips in %s\n", argv[1]);
    return 1;
  }
  if (kv::WriteTipsFile(argv[2], tips) != 0) {
    std::fprintf(stderr, "kv_tipgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
