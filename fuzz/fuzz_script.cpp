// Fuzzes the script interpreter: the input is run as a script by the statement stepper, and the
// operand reader and evaluator are run at every cell of it. A corrupt script must end with a
// return to the title, never read outside its bytes or hang.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/log.h"
#include "base/ustring.h"
#include "files/paths.h"
#include "savedata/system_data.h"
#include "script/flow.h"
#include "script/interpreter.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_file.h"
#include "script/script_host.h"

using namespace velmora;

namespace {
void Init() {
  static bool done = [] {
    SetLogToStderr(false);
    // An empty folder: jumps to other scripts find nothing.
    std::string f = std::filesystem::temp_directory_path().string() + "/velmora-fuzz-script-" + std::to_string(getpid());
    std::filesystem::create_directories(f);
    SetBaseDirectory(Utf8ToUtf16(f));
    return true;
  }();
  (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Init();
  if (size > 1 << 20) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  ResetScriptFlags();
  std::memset(&VmState, 0, sizeof VmState);
  SetSystemDataDefaults(SystemData);
  ResetScriptRandom();
  UseScriptBuffer(data, n);
  ScriptRunStatements(4000);
  if (VmState.Pc > n && ScriptCodeSize == n) __builtin_trap();

  for (uint32_t pc = 0; pc + 4 <= n; pc += 4) {
    VmStateBlock state{};
    ScriptCursor c;
    c.State = &state;
    c.Code = data;
    c.Size = n;
    c.Globals = SystemData.Globals;
    state.Pc = pc;
    ReadOperand(c);
    if (state.Pc > n) __builtin_trap();
    state.Pc = pc;
    c.Fault = 0;
    if (IsExpressionKind(data[pc])) EvalExpr(c);
    state.Pc = pc;
    c.Fault = 0;
    SkipOpcodeOperands(c, data[pc] % kOpcodeCount);
    state.Pc = pc;
    c.Fault = 0;
    SkipToMatchingBranch(c, (pc & 4) != 0);
    if (state.Pc > n) __builtin_trap();
  }
  CloseScriptFile();
  return 0;
}
