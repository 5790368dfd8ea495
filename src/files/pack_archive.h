// The PACK archive format: a 12-byte header, the entry records, then the entries' data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct PackHeader {
  char Magic[4];   // "PACK"
  uint32_t Count;  // entries that follow, compared as a signed number (0 or less: none)
  uint32_t Flags;  // low byte 1: every entry record is stored nibble-swapped
};
static_assert(sizeof(PackHeader) == 12);
static_assert(offsetof(PackHeader, Magic) == 0);
static_assert(offsetof(PackHeader, Count) == 4);
static_assert(offsetof(PackHeader, Flags) == 8);

struct PackEntry {
  char16_t Name[32];      // UTF-16LE file name without folder, zero-terminated when shorter
  uint32_t UnpackedSize;  // size of the data when unpacked
  uint32_t PackedSize;    // 0: stored as they are; else the length of the LZSS stream
  uint32_t Offset;        // absolute offset of the entry's data in the archive file
};
static_assert(sizeof(PackEntry) == 76);
static_assert(offsetof(PackEntry, Name) == 0);
static_assert(offsetof(PackEntry, UnpackedSize) == 64);
static_assert(offsetof(PackEntry, PackedSize) == 68);
static_assert(offsetof(PackEntry, Offset) == 72);

constexpr size_t kPackHeaderSize = sizeof(PackHeader);
constexpr size_t kPackEntrySize = sizeof(PackEntry);
constexpr size_t kPackNameUnits = 32;

// Exchanges the two nibbles of every byte.
void SwapNibbles(uint8_t* bytes, size_t count);

// One entry record as the reader sees it (after the nibble swap; little-endian fields decoded).
struct PackEntryInfo {
  std::u16string Name;  // at most 32 units: a name that fills the field without a zero is kept whole
  uint32_t UnpackedSize = 0;
  uint32_t PackedSize = 0;
  uint32_t Offset = 0;
  // The bytes the entry occupies: PackedSize, or UnpackedSize when PackedSize is 0.
  uint32_t StoredSize() const { return PackedSize != 0 ? PackedSize : UnpackedSize; }
  // Stored unpacked (read as it is) when the stored length equals the unpacked size.
  bool IsPacked() const { return StoredSize() != UnpackedSize; }
};

// Decodes a 76-byte record (swapped in place first when `swapped`).
PackEntryInfo DecodePackEntry(uint8_t* record, bool swapped);

// True when the entry's data lie inside an archive of `archive_size` bytes, and a packed entry
// claims no more than its stream can produce (each stream byte yields at most 9 bytes).
bool PackEntryIsSane(const PackEntryInfo& entry, uint64_t archive_size);

// Reads the header of an open archive: 0 ok (count and swap flag set), 1 not an archive.
int32_t ReadPackHeader(std::FILE* file, int32_t& count, bool& swapped);

// Lists every entry of the archive at `disk_path`. 0 ok, 1 missing or not an archive, 2 the
// records end before the count (the entries read so far are kept).
int32_t ReadPackDirectory(const std::string& disk_path, std::vector<PackEntryInfo>& entries);

// Checks that the archive at `disk_path` is whole: its header, every entry record, and every
// entry's data inside the file. 0 whole; 1 missing or not an archive; 2 its count runs past its
// records (the file ends first, or an entry's data lie where the count puts records); 3 an
// entry's data lie outside the file; 4 it holds no entries; 5 a packed entry's stream is longer
// than any stream of its unpacked size; 6 two entries' data overlap (two entries of the very same
// data are no overlap). A failure is logged in one line with the file's name (and the entry's).
int32_t CheckPackArchive(const std::string& disk_path);

}  // namespace velmora
