// Version classification, and the constant version of this build.
#include "base/os_version.h"

namespace velmora {

// Reduces a version answer to one classification code by platform and number; COSVersion stores
// that code with the raw numbers, and its default constructor feeds in the constant HostVersion.
int32_t ClassifyOsVersion(const OsVersionQuery& q) {
  if (!q.Ok) return 0;
  int32_t code = 0;
  switch (q.Platform) {
    case OsPlatform::Win32s:
      return 0;
    case OsPlatform::Windows9x:
      if (q.Major == 4 && q.Minor == 0) return 2;
      if (q.Major == 4 && q.Minor == 10) return 3;
      if (q.Major == 4 && q.Minor == 90) return 4;
      return 0;
    case OsPlatform::Nt:
      if (q.Major == 5 && q.Minor == 0) code = 5;
      else if (q.Major == 5 && q.Minor == 1) code = 6;
      else if (q.Major == 6 && q.Minor == 0) code = q.Workstation ? 8 : 9;
      if (code == 0) {
        // Ranges apply only when no exact version matched, so a 6.0 workstation keeps 8 while 10.0
        // gets 9. Version 5.2 fits neither range and stays 0.
        if (q.Major >= 6) code = 9;
        else if (q.Major <= 4) code = 1;
      }
      return code;
  }
  return 0;
}

OsVersionQuery COSVersion::HostVersion() {
  OsVersionQuery q;
  q.Ok = true;
  q.Platform = OsPlatform::Nt;
  q.Major = 10;
  q.Minor = 0;
  q.Build = 19045;
  q.Workstation = true;
  return q;
}

COSVersion::COSVersion(const OsVersionQuery& q) {
  OsCode = ClassifyOsVersion(q);
  if (!q.Ok) return;
  Description = u"Linux";
  IsNt = q.Platform == OsPlatform::Nt ? 1 : 0;
  Major = q.Major;
  Minor = q.Minor;
  Build = static_cast<int32_t>(q.Build & 0xFFFF);
}

}  // namespace velmora
