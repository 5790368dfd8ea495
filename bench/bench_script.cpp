// Statement dispatch and expression evaluation of the interpreter: statements per second over an
// assembled script of a few thousand flow and variable commands, and heap allocations per
// statement (which must stay 0: the look-ahead runs whole scripts through this path).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "asm/assembler.h"
#include "savedata/system_data.h"
#include "script/interpreter.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/vm_state.h"

namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

// Counts every allocation of the program; the pair below replaces the global forms.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace velmora;

namespace {

// A loop of flow and variable commands: ifs, calls and returns, jumps, arithmetic, random.
std::string BenchScript(int blocks) {
  std::string s = "start:\n";
  for (int i = 0; i < blocks; ++i) {
    std::string n = std::to_string(i % 200);
    s += "set L" + n + ", L" + n + " + " + std::to_string(i % 7) + " * 3 - (L1 / 2)\n";
    s += "if L" + n + " >= 100 && G1 == 0 || L2 != 5\n";
    s += "  add L3, 1\n";
    s += "else\n";
    s += "  sub L3, 1\n";
    s += "endif\n";
    s += "mod L" + n + ", 1000\n";
    s += "random L4, 100\n";
    if (i % 10 == 9) s += "call sub\n";
  }
  s += "jump start\nsub:\nmul L5, 3\nmod L5, 10007\nreturn\n";
  return s;
}

void BM_StatementDispatch(benchmark::State& state) {
  auto r = assembler::AssembleText(BenchScript(static_cast<int>(state.range(0))));
  if (!r.Ok) {
    state.SkipWithError(r.ErrorText().c_str());
    return;
  }
  const std::vector<uint8_t>& code = r.Scripts[0].Bytes;
  ResetScriptFlags();
  std::memset(&VmState, 0, sizeof VmState);
  SetSystemDataDefaults(SystemData);
  UseScriptBuffer(code.data(), static_cast<uint32_t>(code.size()));
  uint8_t after_name = 0;
  uint64_t statements = 0;
  uint64_t before = allocations.load();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) ScriptRunStatement(after_name);
    statements += 1000;
  }
  uint64_t allocs = allocations.load() - before;
  state.counters["statements/s"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
  state.counters["allocs/statement"] = static_cast<double>(allocs) / static_cast<double>(statements ? statements : 1);
  state.counters["script bytes"] = static_cast<double>(code.size());
  if (TitleReturnRequest) state.SkipWithError("the script ended");
}
BENCHMARK(BM_StatementDispatch)->Arg(500)->Arg(2000);

void BM_EvalExpression(benchmark::State& state) {
  auto r = assembler::AssembleText("op nop_arg ((L1 + 2) * (G3 - 4) / 3 >= 7 && L5 != 0) || L6 * 300 < 2 + 3 * 4");
  const std::vector<uint8_t>& code = r.Scripts[0].Bytes;
  VmStateBlock s{};
  s.Locals[1] = 9;
  s.Locals[5] = 1;
  ScriptCursor c;
  c.State = &s;
  c.Code = code.data();
  c.Size = static_cast<uint32_t>(code.size());
  c.Globals = SystemData.Globals;
  uint64_t before = allocations.load();
  for (auto _ : state) {
    s.Pc = 4;
    benchmark::DoNotOptimize(EvalExpr(c));
  }
  state.counters["allocs"] = static_cast<double>(allocations.load() - before);
}
BENCHMARK(BM_EvalExpression);

}  // namespace

BENCHMARK_MAIN();
