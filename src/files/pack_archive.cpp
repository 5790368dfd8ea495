// PACK header and entry records.
#include "files/pack_archive.h"

#include <sys/stat.h>

#include <cstring>

#include "base/log.h"
#include "base/ustring.h"

namespace velmora {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void SwapNibbles(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((bytes[i] << 4) | (bytes[i] >> 4));
}

PackEntryInfo DecodePackEntry(uint8_t* record, bool swapped) {
  if (swapped) SwapNibbles(record, kPackEntrySize);
  PackEntryInfo info;
  char16_t name[kPackNameUnits];
  for (size_t i = 0; i < kPackNameUnits; ++i)
    name[i] = static_cast<char16_t>(record[2 * i] | (record[2 * i + 1] << 8));
  info.Name.assign(name, BoundedLength(name, kPackNameUnits));
  info.UnpackedSize = ReadU32(record + offsetof(PackEntry, UnpackedSize));
  info.PackedSize = ReadU32(record + offsetof(PackEntry, PackedSize));
  info.Offset = ReadU32(record + offsetof(PackEntry, Offset));
  return info;
}

bool PackEntryIsSane(const PackEntryInfo& entry, uint64_t archive_size) {
  const uint64_t stored = entry.StoredSize();
  if (uint64_t{entry.Offset} + stored > archive_size) return false;
  if (entry.IsPacked() && uint64_t{entry.UnpackedSize} > stored * 9) return false;
  return true;
}

int32_t ReadPackHeader(std::FILE* file, int32_t& count, bool& swapped) {
  uint8_t header[kPackHeaderSize];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return 1;
  if (std::memcmp(header, "PACK", 4) != 0) return 1;
  count = static_cast<int32_t>(ReadU32(header + 4));
  swapped = (header[8] == 1);
  return 0;
}

int32_t ReadPackDirectory(const std::string& disk_path, std::vector<PackEntryInfo>& entries) {
  entries.clear();
  std::FILE* f = std::fopen(disk_path.c_str(), "rb");
  if (!f) return 1;
  int32_t count = 0;
  bool swapped = false;
  if (ReadPackHeader(f, count, swapped) != 0) {
    std::fclose(f);
    return 1;
  }
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t record[kPackEntrySize];
    if (std::fread(record, 1, sizeof record, f) != sizeof record) {
      result = 2;
      break;
    }
    entries.push_back(DecodePackEntry(record, swapped));
  }
  std::fclose(f);
  return result;
}

int32_t CheckPackArchive(const std::string& disk_path) {
  std::vector<PackEntryInfo> entries;
  const int32_t listed = ReadPackDirectory(disk_path, entries);
  if (listed == 1) {
    Log(u"CheckPackArchive >> %s is missing or no archive", disk_path);
    return 1;
  }
  if (listed == 2) {
    Log(u"CheckPackArchive >> %s is cut short in its records (%u read)", disk_path, entries.size());
    return 2;
  }
  struct stat st;
  const uint64_t size = ::stat(disk_path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  for (const PackEntryInfo& e : entries) {
    if (PackEntryIsSane(e, size)) continue;
    Log(u"CheckPackArchive >> %s is cut short: the data of %s lie outside its %u bytes", disk_path, e.Name, size);
    return 3;
  }
  return 0;
}

}  // namespace velmora
