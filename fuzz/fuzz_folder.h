// The start folder of a fuzz target that reads and writes files: a fresh folder under the
// temporary directory, named for the target and the process, made the base directory on first
// use and removed when the process exits.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/log.h"
#include "base/ustring.h"
#include "files/paths.h"

namespace velmora::fuzz {

inline const std::string& StartFolder(const char* name) {
  // Never destroyed: the exit handler below still needs it.
  static const std::string& folder = *new std::string([name] {
    std::string f = std::filesystem::temp_directory_path().string() + "/velmora-fuzz-" + name + "-" +
                    std::to_string(getpid());
    std::filesystem::create_directories(f);
    SetBaseDirectory(Utf8ToUtf16(f));
    SetLogToStderr(false);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    return f;
  }());
  return folder;
}

}  // namespace velmora::fuzz
