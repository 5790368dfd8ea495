// velmora-asm: assembles scripts from their text form.
//   velmora-asm IN.txt OUT.BIN [-I OTHER.txt ...]
//   velmora-asm -d OUTDIR IN.txt [IN2.txt ...] [-I OTHER.txt ...]   writes OUTDIR/TAK/TAK%05d.BIN
// Files given with -I are not written; they only lend their labels.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "asm/assembler.h"

using namespace velmora::assembler;

namespace {

// Command-line front of the assembler: sorts the arguments into inputs and label lenders, reads
// them into memory, runs Assemble once over the whole set and writes the scripts marked Emit.
// Assembly errors end the program before a file is written, but a failure during writing leaves
// earlier outputs in place. Wrong usage returns 2, failed reading, assembly or writing returns 1.
int Usage() {
  std::fprintf(stderr,
               "usage: velmora-asm IN.txt OUT.BIN [-I OTHER.txt ...]\n"
               "       velmora-asm -d OUTDIR IN.txt [IN2.txt ...] [-I OTHER.txt ...]\n");
  return 2;
}

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// Writes beside the target under a temporary name and renames at the end, so a failed write leaves
// an existing target as it was.
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    // The inner scope closes the stream, and so flushes it, before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> inputs, lenders;
  std::string out_dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option without its value, as the last argument, matches neither of the first two branches
    // and ends in the usage text.
    if (a == "-I" && i + 1 < argc) lenders.push_back(argv[++i]);
    else if (a == "-d" && i + 1 < argc) out_dir = argv[++i];
    else if (!a.empty() && a[0] == '-') return Usage();
    else inputs.push_back(a);
  }
  std::string out_file;
  if (out_dir.empty()) {
    // Without -d the second plain argument is the output, so it is taken off the list before the
    // inputs are read.
    if (inputs.size() != 2) return Usage();
    out_file = inputs[1];
    inputs.pop_back();
  } else if (inputs.empty()) {
    return Usage();
  }
  std::vector<SourceFile> files;
  for (size_t k = 0; k < inputs.size() + lenders.size(); ++k) {
    bool lend = k >= inputs.size();
    const std::string& path = lend ? lenders[k - inputs.size()] : inputs[k];
    SourceFile f;
    f.Name = path;
    f.Emit = !lend;
    if (!ReadText(path, &f.Text)) {
      std::fprintf(stderr, "velmora-asm: cannot read %s\n", path.c_str());
      return 1;
    }
    files.push_back(std::move(f));
  }
  AssembleResult r = Assemble(files);
  if (!r.Ok) {
    std::fputs(r.ErrorText().c_str(), stderr);
    return 1;
  }
  for (const auto& s : r.Scripts) {
    if (!s.Emit) continue;
    std::filesystem::path target;
    if (out_dir.empty()) {
      target = out_file;
    } else {
      if (s.ScriptNo < 0) {
        std::fprintf(stderr, "%s: no script number (write \".script N\" or put the number in the file name)\n",
                     s.Name.c_str());
        return 1;
      }
      char name[32];
      // Script 12 becomes TAK00012.BIN.
      std::snprintf(name, sizeof name, "TAK%05d.BIN", s.ScriptNo);
      std::error_code ec;
      // A directory that could not be made shows up when WriteBytes fails to open its file.
      std::filesystem::create_directories(std::filesystem::path(out_dir) / "TAK", ec);
      target = std::filesystem::path(out_dir) / "TAK" / name;
    }
    if (!WriteBytes(target, s.Bytes)) {
      std::fprintf(stderr, "velmora-asm: cannot write %s\n", target.string().c_str());
      return 1;
    }
  }
  return 0;
}
