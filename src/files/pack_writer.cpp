// PACK archive writer.
#include "files/pack_writer.h"

#include <cstdio>
#include <memory>

#include "files/lzss.h"
#include "files/pack_archive.h"

namespace velmora {
namespace {

// Builds a PACK archive in memory and can then write it to disk. Add checks a name and stores its
// data raw or as an LZSS stream; Build lays out the header, one fixed-size record per entry, then
// the data in the same order; WriteFile saves what Build returns. Numbers go out byte by byte,
// lowest first, so the layout does not depend on the host.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int32_t PackWriter::Add(std::u16string_view name, std::vector<uint8_t> data, Mode mode) {
  if (name.empty() || name.size() >= kPackNameUnits) return 1;
  if (name.find_first_of(u"/\\") != std::u16string_view::npos) return 1;
  for (char16_t c : name)
    if (c == 0) return 1;
  if (data.size() > UINT32_MAX) return 2;
  Entry e;
  e.name = std::u16string(name);
  e.unpacked = static_cast<uint32_t>(data.size());
  if (mode == kLzss && !data.empty()) {
    auto state = std::make_unique<LzssState>();
    // LzssEncode is given no capacity, so the buffer must hold the worst case, all literals: 16
    // bytes need 16 + (16 + 7) / 8 = 18.
    std::vector<uint8_t> packed(LzssMaxPackedSize(data.size()));
    uint32_t n = 0;
    LzssEncode(data.data(), packed.data(), e.unpacked, &n, *state);
    // Only equality falls back to raw. One byte packs to two (flags and literal), and that longer
    // stream is kept, since 2 differs from 1.
    if (n != e.unpacked) {
      packed.resize(n);
      e.stored = std::move(packed);
      e.packed = true;
    }
  }
  if (!e.packed) e.stored = std::move(data);
  entries_.push_back(std::move(e));
  return 0;
}

std::vector<uint8_t> PackWriter::Build() const {
  uint64_t total = kPackHeaderSize + uint64_t{kPackEntrySize} * entries_.size();
  for (const Entry& e : entries_) total += e.stored.size();
  // Offsets are 32-bit, so this bound keeps the sum below from wrapping. An empty result can only
  // mean too large: without entries there are still 12 header bytes.
  if (total > UINT32_MAX) return {};
  // The vector starts zeroed, which terminates each name and fills the rest of its field.
  std::vector<uint8_t> out(kPackHeaderSize + kPackEntrySize * entries_.size());
  out[0] = 'P';
  out[1] = 'A';
  out[2] = 'C';
  out[3] = 'K';
  PutU32(out, 4, static_cast<uint32_t>(entries_.size()));
  PutU32(out, 8, swapped_ ? 1 : 0);
  uint32_t offset = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const size_t at = kPackHeaderSize + i * kPackEntrySize;
    for (size_t k = 0; k < e.name.size(); ++k) {
      out[at + 2 * k] = static_cast<uint8_t>(e.name[k]);
      out[at + 2 * k + 1] = static_cast<uint8_t>(e.name[k] >> 8);
    }
    PutU32(out, at + 64, e.unpacked);
    PutU32(out, at + 68, e.packed ? static_cast<uint32_t>(e.stored.size()) : 0);
    PutU32(out, at + 72, offset);
    // Swapped only once every field of the record is in place; the header and the data stay plain.
    if (swapped_) SwapNibbles(out.data() + at, kPackEntrySize);
    offset += static_cast<uint32_t>(e.stored.size());
  }
  out.reserve(total);
  for (const Entry& e : entries_) out.insert(out.end(), e.stored.begin(), e.stored.end());
  return out;
}

int32_t PackWriter::WriteFile(const std::string& disk_path) const {
  std::vector<uint8_t> bytes = Build();
  if (bytes.empty()) return 1;
  std::FILE* f = std::fopen(disk_path.c_str(), "wb");
  if (!f) return 2;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered bytes and may fail too, so it counts; it stands before `&&` so that
  // the file is closed even after a short write.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::remove(disk_path.c_str());
  return ok ? 0 : 2;
}

}  // namespace velmora
