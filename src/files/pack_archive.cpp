// PACK header and entry records.
#include "files/pack_archive.h"

#include <sys/stat.h>

#include <algorithm>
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
  struct stat st;
  std::FILE* f = ::stat(disk_path.c_str(), &st) == 0 ? std::fopen(disk_path.c_str(), "rb") : nullptr;
  int32_t count = 0;
  bool swapped = false;
  const bool archive = f && ReadPackHeader(f, count, swapped) == 0;
  if (f) std::fclose(f);
  if (!archive) {
    Log(u"CheckPackArchive >> %s is missing or no archive", disk_path);
    return 1;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // The records end where the count says; checked on the size first, so that a count of
  // millions costs nothing to refuse.
  const uint64_t records_end = kPackHeaderSize + uint64_t{count > 0 ? static_cast<uint32_t>(count) : 0u} * kPackEntrySize;
  if (records_end > size) {
    Log(u"CheckPackArchive >> %s is cut short in its records: its count of %d entries runs past its %u bytes, "
        u"which hold %u",
        disk_path, count, size, (size - kPackHeaderSize) / kPackEntrySize);
    return 2;
  }
  // A count of 0 or less is an archive of no entries: readable, but nothing of the game is in it.
  if (count <= 0) {
    Log(u"CheckPackArchive >> %s holds no entries (its count is %d): nothing can be read from it", disk_path, count);
    return 4;
  }
  std::vector<PackEntryInfo> entries;
  if (ReadPackDirectory(disk_path, entries) != 0) {
    Log(u"CheckPackArchive >> %s is cut short in its records (%u read)", disk_path, entries.size());
    return 2;
  }
  for (const PackEntryInfo& e : entries) {
    // Data inside the records: the count takes entries' data for records of its own.
    if (e.StoredSize() != 0 && e.Offset < records_end) {
      Log(u"CheckPackArchive >> %s lists more entries than it holds: its count of %d entries runs into the data "
          u"of %s at %u",
          disk_path, count, e.Name, e.Offset);
      return 2;
    }
    if (!PackEntryIsSane(e, size)) {
      Log(u"CheckPackArchive >> %s is cut short: the data of %s lie outside its %u bytes", disk_path, e.Name, size);
      return 3;
    }
    // A stream that unpacks to n bytes needs at most n literals and a flag byte for every eight:
    // the rest of a longer one belongs to no part of the entry (its unpacked size is wrong).
    const uint64_t longest = uint64_t{e.UnpackedSize} + (uint64_t{e.UnpackedSize} + 7) / 8;
    if (e.IsPacked() && e.PackedSize > longest) {
      Log(u"CheckPackArchive >> %s cannot be read whole: the stream of %s (%u bytes) is longer than any that "
          u"unpacks to its %u bytes",
          disk_path, e.Name, e.PackedSize, e.UnpackedSize);
      return 5;
    }
  }
  // Entries share no bytes, except that two may name the very same data.
  std::vector<const PackEntryInfo*> by_offset;
  for (const PackEntryInfo& e : entries)
    if (e.StoredSize() != 0) by_offset.push_back(&e);
  std::stable_sort(by_offset.begin(), by_offset.end(),
                   [](const PackEntryInfo* a, const PackEntryInfo* b) { return a->Offset < b->Offset; });
  const PackEntryInfo* reach = nullptr;  // of the entries so far, the one whose data end last
  for (const PackEntryInfo* e : by_offset) {
    const uint64_t end = uint64_t{e->Offset} + e->StoredSize();
    if (reach) {
      const uint64_t reach_end = uint64_t{reach->Offset} + reach->StoredSize();
      const bool same = e->Offset == reach->Offset && e->StoredSize() == reach->StoredSize() &&
                        e->UnpackedSize == reach->UnpackedSize && e->PackedSize == reach->PackedSize;
      if (e->Offset < reach_end && !same) {
        Log(u"CheckPackArchive >> %s cannot be read whole: the data of %s at %u overlap those of %s at %u", disk_path,
            e->Name, e->Offset, reach->Name, reach->Offset);
        return 6;
      }
      if (end <= reach_end) continue;
    }
    reach = e;
  }
  return 0;
}

}  // namespace velmora
