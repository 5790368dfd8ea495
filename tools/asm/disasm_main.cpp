// velmora-disasm: prints a compiled script in the assembler's text form.
//   velmora-disasm IN.BIN [--script N]
// Malformed input is shown as raw cells, with a warning on standard error; never a failure.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asm/assembler.h"

using namespace velmora::assembler;

int main(int argc, char** argv) {
  std::string path;
  int script_no = -2;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--script" && i + 1 < argc) script_no = std::atoi(argv[++i]);
    else if (path.empty()) path = a;
    else {
      std::fprintf(stderr, "usage: velmora-disasm IN.BIN [--script N]\n");
      return 2;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: velmora-disasm IN.BIN [--script N]\n");
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "velmora-disasm: cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (script_no == -2) script_no = ScriptNoFromName(path);
  std::vector<std::string> warnings;
  std::string text = Disassemble(bytes, script_no, &warnings);
  std::fwrite(text.data(), 1, text.size(), stdout);
  for (const auto& w : warnings) std::fprintf(stderr, "velmora-disasm: warning: %s\n", w.c_str());
  return 0;
}
