// Fuzzes the history chunk of a save's companion file: the input is written as the chunk and
// read back with CHistory::LoadHistory, with and without an open choice; whatever loads must
// hold terminated fields and at most eight voices a record, and save again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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
#include "story/history.h"
#include "script/vm_state.h"

using namespace velmora;

namespace {

const std::string& Folder() { return fuzz::StartFolder("history"); }

int32_t Measure(std::u16string_view text, const VmStateBlock& /*state*/) {
  return static_cast<int32_t>(text.size() / 20 + 1) * 30;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/save001.dat";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  SetHistoryMeasure(Measure);
  for (bool at_choice : {false, true}) {
    CHistory history;
    CFile file;
    if (file.Open(Utf8ToUtf16(path), kFileRead) != 0) return 0;
    const int32_t r = history.LoadHistory(file, at_choice);
    if (r != 0 && r != 2) std::abort();
    if (r == 2 && !history.Records.empty()) std::abort();
    for (const HistoryRecord& rec : history.Records) {
      if (rec.VoiceCount > 8 || rec.Name[kHistoryNameUnits - 1] != 0 || rec.Text[kHistoryTextUnits - 1] != 0)
        std::abort();
    }
    // What was loaded extends and saves as a live backlog does.
    VmStateBlock state{};
    history.AppendToLast(u"続き", 2, 3, state);
    CAsyncFile writer;
    history.SaveHistory(writer);
  }
  return 0;
}
