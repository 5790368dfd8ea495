// The look-ahead's skip across 10,000 statements of an assembled script (messages, stage, sound,
// variables and flow, ending at a choice menu): statements per second and milliseconds per skip,
// on the calling thread and through the worker with the frame step waiting, beside the live
// interpreter's dispatch of the same statements in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "asm/assembler.h"
#include "lookahead/search_script.h"
#include "savedata/system_data.h"
#include "script/interpreter.h"
#include "script/opcode_table.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/vm_state.h"

using namespace velmora;

namespace {

constexpr int kBlocks = 1000;  // 10 statements each

std::string SkipScript() {
  std::string s;
  for (int i = 0; i < kBlocks; ++i) {
    const std::string n = std::to_string(i % 50 + 1);
    s += "set L" + n + ", L" + n + " + 3\n";
    s += "bg_show " + std::to_string(100 + i % 5) + "\n";
    s += "chara_show_center 10\n";
    s += "chara_change 0, " + std::to_string(20 + i % 3) + "\n";
    s += "name \"Al\"\n";
    s += "msg \"A line of the story, number " + std::to_string(i) + ".\"\n";
    s += "bgm_play 3\n";
    s += "se_a_play 4, mode(1)\n";
    s += "layer_move 1, 3, 4\n";
    s += "wait 500\n";
  }
  s += "choice_menu\nend\n";
  return s;
}

struct Fixture {
  std::vector<uint8_t> code;
  bool ok = false;
  Fixture() {
    auto r = assembler::AssembleText(SkipScript());
    ok = r.Ok;
    if (ok) code = r.Scripts[0].Bytes;
  }
};
const Fixture& Script() {
  static const Fixture f;
  return f;
}

void Prepare() {
  ResetScriptFlags();
  std::memset(&VmState, 0, sizeof VmState);
  std::memset(VmState.LayerTints, 255, sizeof VmState.LayerTints);
  SetSystemDataDefaults(SystemData);
  SystemData.SkipReadOnly = 0;
  UseScriptBuffer(Script().code.data(), static_cast<uint32_t>(Script().code.size()));
  VmState.ScriptNo = 1;
}

using Clock = std::chrono::steady_clock;

// Wall time per skip, measured around the whole loop (the worker form waits on frames).
void Report(benchmark::State& state, uint64_t statements, uint64_t skips, Clock::time_point start) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  state.counters["statements/s"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
  state.counters["ms_per_skip"] = ms / static_cast<double>(skips ? skips : 1);
  state.counters["statements/skip"] = static_cast<double>(statements) / static_cast<double>(skips ? skips : 1);
}

void BM_LookaheadSkip(benchmark::State& state) {
  if (!Script().ok) return state.SkipWithError("the script does not assemble");
  Prepare();
  uint64_t statements = 0, skips = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    CSearchScript search;
    search.Setup(CSearchScript::SkipAhead);
    std::memcpy(&search.State, &VmState, sizeof VmState);
    search.RunHere();
    if (search.Outcome() != SearchOutcome::Reached) return state.SkipWithError("the skip did not reach the choice");
    statements += search.StatementsRun();
    ++skips;
  }
  Report(state, statements, skips, start);
}
BENCHMARK(BM_LookaheadSkip)->Unit(benchmark::kMillisecond);

// The frame step of the wait: one short sleep a frame, as a paced frame step gives the CPU back.
class SleepingHost final : public IScriptHost {
 public:
  bool FrameStep() override {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return true;
  }
  bool IsPressed(InputAction) override { return false; }
  bool IsDown(InputAction) override { return false; }
  bool IsLeftClicked() override { return false; }
  bool IsAnyButtonDown() override { return false; }
  int32_t Wheel() override { return 0; }
  void ConsumeInputEdges() override {}
};

void BM_LookaheadSkipOnWorker(benchmark::State& state) {
  if (!Script().ok) return state.SkipWithError("the script does not assemble");
  SleepingHost host;
  SetScriptHost(&host);
  uint64_t statements = 0, skips = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    Prepare();
    CSearchScript search;
    search.Setup(CSearchScript::SkipAhead);
    search.Search(VmState);
    statements += search.StatementsRun();
    ++skips;
  }
  SetScriptHost(nullptr);
  Report(state, statements, skips, start);
}
BENCHMARK(BM_LookaheadSkipOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The live interpreter over the same 10,000 statements (the default table: the stage, sound and
// message commands step over their operands).
void BM_LiveDispatchSameScript(benchmark::State& state) {
  if (!Script().ok) return state.SkipWithError("the script does not assemble");
  Prepare();
  ResetOpcodeTable();
  SetScriptBlockHandlers({});
  uint64_t statements = 0, runs = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    VmState.Pc = 0;
    uint8_t after_name = 0;
    for (int i = 0; i < kBlocks * 10; ++i) ScriptRunStatement(after_name);
    statements += static_cast<uint64_t>(kBlocks) * 10;
    ++runs;
  }
  Report(state, statements, runs, start);
  if (TitleReturnRequest) state.SkipWithError("the script ended");
}
BENCHMARK(BM_LiveDispatchSameScript)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
