// Byte-level PACK archives built by hand in the tests, independent of the project's PACK writer,
// so that writer and reader cannot agree on a layout mistake.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::test {

using Bytes = std::vector<uint8_t>;

inline void AppendU32(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 16) & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 24) & 0xFF));
}

inline Bytes Header(uint32_t count, uint32_t flags = 0) {
  Bytes b = {'P', 'A', 'C', 'K'};
  AppendU32(b, count);
  AppendU32(b, flags);
  return b;
}

// A 76-byte entry record: the name in UTF-16LE padded with zeros to 32 units (a name of 32 units
// gets no terminator), then unpacked size, packed size, offset.
inline Bytes Record(const std::u16string& name, uint32_t unpacked, uint32_t packed, uint32_t offset) {
  Bytes b;
  for (size_t i = 0; i < 32; ++i) {
    char16_t c = i < name.size() ? name[i] : 0;
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  AppendU32(b, unpacked);
  AppendU32(b, packed);
  AppendU32(b, offset);
  return b;
}

inline Bytes Swapped(Bytes b) {
  for (auto& x : b) x = static_cast<uint8_t>((x >> 4) | (x << 4));
  return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace velmora::test
