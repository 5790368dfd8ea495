// Loading compiled scripts.
#include "script/script_file.h"

#include <utility>

#include "base/log.h"
#include "script/vm_state.h"

namespace velmora {
namespace {
// Spare bytes behind the empty script, so ScriptCode is never null.
const uint8_t kEmptyScript[4] = {0, 0, 0, 0};

// Exchanges two whole-file loads (neither holds an open handle).
void SwapFiles(CFile& a, CFile& b) {
  std::swap(a.Path, b.Path);
  std::swap(a.Size, b.Size);
  std::swap(a.Data, b.Data);
  std::swap(a.Handle, b.Handle);
  std::swap(a.InArchive, b.InArchive);
  std::swap(a.ArchiveOffset, b.ArchiveOffset);
}
}  // namespace

CFile ScriptFile;
const uint8_t* ScriptCode = kEmptyScript;
uint32_t ScriptCodeSize = 0;

std::u16string ScriptPath(uint16_t n) {
  char16_t digits[6];
  uint32_t v = n;
  for (int i = 4; i >= 0; --i) {
    digits[i] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  }
  digits[5] = 0;
  return std::u16string(u"TAK\\TAK") + digits + u".BIN";
}

int32_t LoadScriptFile(uint16_t n) {
  VmState.ScriptNo = n;
  std::u16string path = ScriptPath(n);
  // Into a new buffer: the current script stays readable until the new one is complete.
  CFile fresh;
  int32_t rc = fresh.Load(path, ScriptArchiveName);
  if (rc == 0 && fresh.Data == nullptr && fresh.Size != 0) rc = 4;
  if (rc != 0) {
    Log(u"LoadScriptFile >> %s を読み込めません (%d)", path, rc);
    ScriptFile.Close();
    ScriptCode = kEmptyScript;
    ScriptCodeSize = 0;
    TitleReturnRequest = 1;
    return rc;
  }
  SwapFiles(ScriptFile, fresh);
  ScriptCode = ScriptFile.Data ? ScriptFile.Data : kEmptyScript;
  ScriptCodeSize = ScriptFile.Data ? ScriptFile.Size : 0;
  return 0;
}

void UseScriptBuffer(const uint8_t* data, uint32_t size) {
  ScriptFile.Close();
  ScriptCode = data ? data : kEmptyScript;
  ScriptCodeSize = data ? size : 0;
}

void CloseScriptFile() {
  ScriptFile.Close();
  ScriptCode = kEmptyScript;
  ScriptCodeSize = 0;
}

}  // namespace velmora
