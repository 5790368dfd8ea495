// The operating-system version check: a classification code that start-up tests.
#pragma once
#include <cstdint>
#include <string>

#include "base/singleton.h"

namespace velmora {

enum class OsPlatform : uint8_t { Win32s, Windows9x, Nt };

// What a version query answers.
struct OsVersionQuery {
  bool Ok = false;  // false: the query failed and every field stays 0
  OsPlatform Platform = OsPlatform::Nt;
  int32_t Major = 0;
  int32_t Minor = 0;
  uint32_t Build = 0;
  bool Workstation = true;  // the product type (only 6.0 tells workstation from server)
};

// OsCode: 0 not classified, 1 NT 4 or older, 2 95, 3 98, 4 Me, 5 2000, 6 XP, 8 Vista, 9 NT 6.0 of a
// server type and every later NT version (7 is not assigned). NT 5.2 stays 0.
int32_t ClassifyOsVersion(const OsVersionQuery& query);
// Start-up refuses codes below 5.
constexpr bool OsCodeIsSupported(int32_t code) { return code >= 5; }

class COSVersion : public singleton<COSVersion> {
 public:
  // Detects from a given answer (tests); the singleton detects from HostVersion().
  explicit COSVersion(const OsVersionQuery& query);

  // The version this build reports: a constant NT 10.0 workstation, which classifies as 9.
  static OsVersionQuery HostVersion();

  int32_t OsCode = 0;
  std::u16string Description;  // not read by the program
  uint8_t IsNt = 0;
  int32_t Major = 0;
  int32_t Minor = 0;
  int32_t Build = 0;  // the low 16 bits of the build number

 private:
  friend class singleton<COSVersion>;
  COSVersion() : COSVersion(HostVersion()) {}
};

}  // namespace velmora
