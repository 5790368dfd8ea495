// Fuzzes the PACK reader: the input is written as an archive, listed, and each entry loaded
// whole and streamed through CFile.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "files/cfile.h"
#include "files/pack_archive.h"
#include "files/paths.h"

using namespace velmora;

namespace {

const std::string& Folder() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string& folder = *new std::string([] {
    std::string f = std::filesystem::temp_directory_path().string() + "/velmora-fuzz-pack-" + std::to_string(getpid());
    std::filesystem::create_directories(f);
    SetBaseDirectory(Utf8ToUtf16(f));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return f;
  }());
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = Folder() + "/A.pak";
  {
    std::FILE* f = std::fopen(archive.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::vector<PackEntryInfo> entries;
  ReadPackDirectory(archive, entries);
  size_t tried = 0;
  for (const PackEntryInfo& e : entries) {
    if (++tried > 16) break;
    CFile f;
    const int32_t r = f.Load(u"A/" + e.Name);  // the archive named after the folder
    if (r == 0) {
      if (!f.Data) std::abort();
      volatile uint8_t last = f.Size ? f.Data[f.Size - 1] : 0;
      (void)last;
    } else if (f.Data || f.Handle || f.Size) {
      std::abort();  // a failure leaves the object empty
    }
    if (f.Open(e.Name, kFileRead, u"A.pak") == 0) {
      uint8_t buf[256];
      uint32_t got = 0;
      uint64_t total = 0;
      while (f.Read(sizeof buf, buf, &got) == 0 && got != 0) total += got;
      if (total > f.Size) std::abort();
      f.Seek(f.Size / 2);
      f.Read(sizeof buf, buf, &got);
    }
  }
  return 0;
}
