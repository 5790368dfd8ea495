// Writes PACK archives: the fixture writer of tests and tools.
//
// Use (C++, link velmora_pack_writer):
//   velmora::PackWriter pack;
//   pack.Add(u"VIS00001.op2", bytes);                       // stored as it is
//   pack.Add(u"TAK00000.BIN", bytes, PackWriter::kLzss);    // LZSS-packed
//   pack.SetSwapped(true);                                  // nibble-swapped entry records
//   pack.WriteFile("data4.pak");                            // 0 ok; or pack.Build() for the bytes
// Entries keep the order of Add; names are file names without folder, at most 31 units.
// A packed entry whose stream would be exactly as long as its data is stored raw instead,
// because a reader takes an entry whose stored length equals its unpacked size as unpacked.
//
// At build time (CMake), run the tool instead:
//   add_custom_command(OUTPUT data4.pak
//     COMMAND velmora-pack create --lzss data4.pak VIS00001.op2 ...
//     DEPENDS velmora-pack VIS00001.op2 ...)
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class PackWriter {
 public:
  enum Mode : uint8_t { kRaw = 0, kLzss = 1 };

  // 0 added, 1 the name is empty, longer than 31 units or holds a folder separator, 2 the data
  // are larger than an entry can hold.
  int32_t Add(std::u16string_view name, std::vector<uint8_t> data, Mode mode = kRaw);
  void SetSwapped(bool swapped) { swapped_ = swapped; }

  // The archive's bytes; empty when it would exceed 4 GiB.
  std::vector<uint8_t> Build() const;
  // 0 written, 1 too large, 2 the file could not be written.
  int32_t WriteFile(const std::string& disk_path) const;

  size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    std::u16string name;
    uint32_t unpacked = 0;
    std::vector<uint8_t> stored;  // the bytes written (a stream when packed)
    bool packed = false;
  };
  std::vector<Entry> entries_;
  bool swapped_ = false;
};

}  // namespace velmora
