// Fuzzes the scene-list chunk of a save's companion file: the input is written as the file and
// read back with CSceneList::LoadSceneList; a failure leaves the list empty, and the layers of
// every state that loads unpack to a usable slot or to an empty part, and the list saves again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/log.h"
#include "fuzz_folder.h"
#include "base/ustring.h"
#include "files/async_file.h"
#include "files/cfile.h"
#include "files/paths.h"
#include "story/scene_list.h"
#include "story/stage_snapshot.h"

using namespace velmora;

namespace {

const std::string& Folder() { return fuzz::StartFolder("scene-list"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/save001.dat";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  CSceneList list;
  CFile file;
  if (file.Open(Utf8ToUtf16(path), kFileRead) != 0) return 0;
  const int32_t r = list.LoadSceneList(file);
  if (r != 0 && r != 2) std::abort();
  if (r == 2 && list.Count() != 0) std::abort();
  if (static_cast<uint64_t>(list.Count()) * kVmStateSize > size * 9ull) std::abort();
  for (const VmStateBlock& state : list.Entries) {
    const StageSnapshot s = ReadStageSnapshot(state);
    for (const LayerRecord& layer : s.Layers) {
      PartRecord part;
      if (UnpackLayerRecord(part, layer) != 0 && part.used != 0) std::abort();
      if (!IsStageSlotUsable(part.slot)) std::abort();
    }
  }
  CAsyncFile writer;
  if (list.SaveSceneList(writer) != 0) std::abort();
  return 0;
}
