// kv_demogen WALKTHROUGHS.TXT DEMO.KV7: compiles the walkthroughs from their
// text form (see core/walkthrough_file.h) into the file the player reads.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/walkthrough_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_demogen walkthroughs.txt demo.kv7\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kv_demogen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  kv::WalkthroughScripts scripts;
  std::string error;
  if (!kv::CompileWalkthroughs(text.str(), scripts, error)) {
    std::fprintf(stderr, "kv_demogen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (kv::WriteWalkthroughFile(argv[2], scripts) != 0) {
    std::fprintf(stderr, "kv_demogen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
