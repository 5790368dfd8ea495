// The whole-file cache of the last 32 files that picture loading read.
#pragma once
#include <string_view>

#include "files/cfile.h"

namespace velmora {

// A cached file holding the whole file, or null. Valid until 32 further loads recycle its slot.
CFile* LoadCachedFile(std::u16string_view path, std::u16string_view archive = {});
// Empties every slot (tests, and the reset after a device loss).
void ClearFileCache();

}  // namespace velmora
