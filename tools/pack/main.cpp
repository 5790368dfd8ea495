// velmora-pack: creates, lists and extracts PACK archives.
//   velmora-pack create [--lzss] [--swap] ARCHIVE FILE...
//   velmora-pack list ARCHIVE          one line per entry: name, unpacked size, stored size, offset
//   velmora-pack extract ARCHIVE OUTDIR [NAME...]
// Entries are named by the files' names without folder. Extract finds names as the game does
// (without regard to case, the first equal name wins). Errors go to standard error; the exit code
// is 0 on success, 1 when something failed, 2 for wrong arguments.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "files/cfile.h"
#include "files/pack_archive.h"
#include "files/pack_writer.h"
#include "files/paths.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

// Dispatches on the first argument to Create, List or Extract, each of which sees only the
// arguments after the verb and returns the exit code. Create collects files in a PackWriter and
// writes them at the end, List prints the directory, and Extract loads entries one at a time
// through CFile. Names are UTF-16 inside the archive code and are converted to and from UTF-8 at
// the edges. Wrong arguments lead here from every verb.
int Usage() {
  std::fprintf(stderr,
               "usage: velmora-pack create [--lzss] [--swap] ARCHIVE FILE...\n"
               "       velmora-pack list ARCHIVE\n"
               "       velmora-pack extract ARCHIVE OUTDIR [NAME...]\n");
  return 2;
}

// Folders are refused up front, since some systems let a stream open one. The error_code overload
// turns a failed lookup into false instead of an exception.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

int Create(int argc, char** argv) {
  bool lzss = false, swap = false;
  int i = 0;
  // Options end at the first argument without two leading dashes, so one placed after ARCHIVE is
  // taken as a file name. Reading argv[i][1] is fine for an empty argument, because the test of
  // argv[i][0] fails first.
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    if (std::strcmp(argv[i], "--lzss") == 0) lzss = true;
    else if (std::strcmp(argv[i], "--swap") == 0) swap = true;
    else return Usage();
  }
  if (i >= argc) return Usage();
  const std::string archive = argv[i++];
  PackWriter pack;
  pack.SetSwapped(swap);
  for (; i < argc; ++i) {
    std::vector<uint8_t> data;
    if (!ReadFile(argv[i], data)) {
      std::fprintf(stderr, "velmora-pack: cannot read %s\n", argv[i]);
      return 1;
    }
    // Only the last path component is stored: art/logo.op2 becomes logo.op2. Files from different
    // folders can therefore get equal names, and on extraction the earlier argument wins.
    const std::u16string name = Utf8ToUtf16(fs::path(argv[i]).filename().string());
    const int32_t r = pack.Add(name, std::move(data), lzss ? PackWriter::kLzss : PackWriter::kRaw);
    if (r == 1) {
      std::fprintf(stderr, "velmora-pack: entry name of %s is empty or longer than 31 units\n", argv[i]);
      return 1;
    }
    if (r != 0) {
      std::fprintf(stderr, "velmora-pack: %s is too large for an entry\n", argv[i]);
      return 1;
    }
  }
  // The archive is written only once every file has been read and added, so an unreadable input
  // leaves an existing archive untouched.
  const int32_t r = pack.WriteFile(archive);
  if (r == 1) {
    std::fprintf(stderr, "velmora-pack: the archive would exceed 4 GiB\n");
    return 1;
  }
  if (r != 0) {
    std::fprintf(stderr, "velmora-pack: cannot write %s\n", archive.c_str());
    return 1;
  }
  return 0;
}

int List(int argc, char** argv) {
  if (argc != 1) return Usage();
  std::vector<PackEntryInfo> entries;
  const int32_t r = ReadPackDirectory(argv[0], entries);
  if (r == 1) {
    std::fprintf(stderr, "velmora-pack: %s is not a PACK archive\n", argv[0]);
    return 1;
  }
  // The entries are printed before code 2 is handled, so a directory that is cut short still shows
  // the records that were read.
  for (const PackEntryInfo& e : entries)
    std::printf("%s\t%u\t%u\t%u\n", Utf16ToUtf8(e.Name).c_str(), e.UnpackedSize, e.StoredSize(), e.Offset);
  if (r == 2) {
    std::fprintf(stderr, "velmora-pack: %s ends before its last entry record\n", argv[0]);
    return 1;
  }
  return 0;
}

// A stored name that is safe to use as a file name in the output folder.
bool SafeName(const std::u16string& name) {
  // The two dot names stand for folders, not files.
  if (name.empty() || name == u"." || name == u"..") return false;
  // Either slash would turn the name into a path instead of one file in the output folder, and a
  // zero unit would end it early in C file calls.
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == 0) return false;
  return true;
}

int Extract(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string archive = argv[0];
  const fs::path outdir = argv[1];
  std::vector<std::u16string> names;
  if (argc > 2) {
    // Names given by the user go straight to LoadEntry; the directory is read only when all
    // entries are wanted.
    for (int i = 2; i < argc; ++i) names.push_back(Utf8ToUtf16(argv[i]));
  } else {
    std::vector<PackEntryInfo> entries;
    const int32_t r = ReadPackDirectory(archive, entries);
    if (r == 1) {
      std::fprintf(stderr, "velmora-pack: %s is not a PACK archive\n", archive.c_str());
      return 1;
    }
    if (r == 2) std::fprintf(stderr, "velmora-pack: %s ends before its last entry record\n", archive.c_str());
    // An entry hidden by an earlier one of an equal name is one the game never reads.
    std::set<std::u16string> seen;
    for (const PackEntryInfo& e : entries) {
      std::u16string lower = e.Name;
      ToLower(lower);
      // insert tells whether the lower-case form is new. With A.TXT followed by a.txt the second
      // is skipped, as a lookup by that name would load the first again. names keeps the stored
      // spelling.
      if (seen.insert(lower).second) names.push_back(e.Name);
      else std::fprintf(stderr, "velmora-pack: skipping %s, hidden by an earlier entry\n", Utf16ToUtf8(e.Name).c_str());
    }
    // Listing everything from a directory that is cut short ends here, before the output folder is
    // created.
    if (r == 2) return 1;
  }
  std::error_code ec;
  fs::create_directories(outdir, ec);
  // This test decides, not the result of create_directories, so a folder that already exists is
  // accepted.
  if (!fs::is_directory(outdir, ec)) {
    std::fprintf(stderr, "velmora-pack: cannot create %s\n", outdir.string().c_str());
    return 1;
  }
  const std::u16string archive_abs = GetAbsolutePath(Utf8ToUtf16(fs::absolute(archive, ec).string()));
  int status = 0;
  // A failed entry sets status and the loop goes on, so one bad entry does not keep the others
  // from being written.
  for (const std::u16string& name : names) {
    const std::string name8 = Utf16ToUtf8(name);
    CFile f;
    const int32_t r = f.LoadEntry(archive_abs, name);
    if (r != 0) {
      const char* why = r == 1 ? "not found" : r == 3 ? "out of memory" : "truncated or corrupt";
      std::fprintf(stderr, "velmora-pack: %s: %s\n", name8.c_str(), why);
      status = 1;
      continue;
    }
    // The output name comes from f.Path, not from the requested name, which may differ in case.
    // The check must look at the same string that is joined to outdir below.
    if (!SafeName(f.Path)) {
      std::fprintf(stderr, "velmora-pack: refusing the entry name %s\n", Utf16ToUtf8(f.Path).c_str());
      status = 1;
      continue;
    }
    const fs::path out = outdir / fs::path(Utf16ToUtf8(f.Path));
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(f.Data), f.Size);
    // Closing before the test matters: data still in the buffer is written by close, and a full
    // disk may show only then.
    o.close();
    if (!o) {
      std::fprintf(stderr, "velmora-pack: cannot write %s\n", out.string().c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  if (verb == "create") return Create(argc - 2, argv + 2);
  if (verb == "list") return List(argc - 2, argv + 2);
  if (verb == "extract") return Extract(argc - 2, argv + 2);
  return Usage();
}
