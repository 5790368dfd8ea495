// Shared pieces of the interpreter tests: a scripted frame harness standing in for the frame step
// and the input manager, scripts assembled from text, and a fixture that puts the interpreter
// into a known state.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "asm/assembler.h"
#include "files/paths.h"
#include "savedata/system_data.h"
#include "script/interpreter.h"
#include "script/opcode_table.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace velmora::test {

// Input of one frame, as the frame step leaves it for the code that runs after it.
struct FrameInput {
  std::vector<uint8_t> pressed;  // actions pressed in this frame (IsPressed; 0 matches any)
  std::vector<uint8_t> down;     // actions held down (IsDown; 0 matches any)
  bool left_click = false;
  bool any_button = false;
  int32_t wheel = 0;  // 1 forward, 2 backward
};

// The frame step that tests drive: each call is one frame; input is given per frame number
// (frame 0 is the state before the first step). `end_at` makes the step report the program's end.
class FrameHarness final : public IScriptHost {
 public:
  std::map<uint32_t, FrameInput> input;
  uint32_t frames = 0;
  uint32_t end_at = UINT32_MAX;
  std::function<void(uint32_t)> on_frame;  // runs inside each step, after the frame count moves
  std::function<void(uint16_t)> on_movie;  // runs for each full-screen movie asked for

  bool FrameStep() override {
    if (frames >= end_at) return false;
    ++frames;
    edges_used_ = false;
    if (on_frame) on_frame(frames);
    return true;
  }
  bool IsPressed(InputAction action) override { return !EdgesUsed() && Has(Now().pressed, action); }
  bool IsDown(InputAction action) override { return Has(Now().down, action) || Has(Now().pressed, action); }
  bool IsLeftClicked() override { return !EdgesUsed() && Now().left_click; }
  bool IsAnyButtonDown() override { return Now().any_button || Now().left_click; }
  int32_t Wheel() override { return EdgesUsed() ? 0 : Now().wheel; }
  // Until the next step the frame's presses read as held, its click as a button held.
  void ConsumeInputEdges() override {
    edges_used_ = true;
    edges_used_at_ = frames;
  }
  void PlayMovie(uint16_t number) override {
    if (on_movie) on_movie(number);
  }

 private:
  const FrameInput& Now() {
    static const FrameInput none;
    auto it = input.find(frames);
    return it == input.end() ? none : it->second;
  }
  bool EdgesUsed() const { return edges_used_ && edges_used_at_ == frames; }
  bool edges_used_ = false;
  uint32_t edges_used_at_ = 0;
  static bool Has(const std::vector<uint8_t>& list, uint8_t action) {
    for (uint8_t a : list)
      if (a == action || action == 0) return true;
    return false;
  }
};

// Bytes of a script assembled from text; a failure stops the test with the assembler's errors.
inline std::vector<uint8_t> Assemble(const std::string& text, int script_no = 1) {
  auto r = assembler::AssembleText(text, script_no);
  EXPECT_TRUE(r.Ok) << r.ErrorText() << "\n" << text;
  return r.Ok ? r.Scripts[0].Bytes : std::vector<uint8_t>{};
}

inline std::string Disasm(const std::vector<uint8_t>& bytes) { return assembler::Disassemble(bytes); }

// A clean interpreter: flags at their start values, default opcode table and block handlers, a
// zero state, default system data, the harness bound as host, the random generator at seed 1.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptFlags();
    ResetOpcodeTable();
    SetScriptBlockHandlers({});
    SetScriptResetHooks({});
    std::memset(&VmState, 0, sizeof VmState);
    SetSystemDataDefaults(SystemData);
    ResetScriptRandom();
    SetScriptHost(&host);
    SetBaseDirectory(Utf8ToUtf16(dir.str()));
  }
  void TearDown() override {
    SetScriptHost(nullptr);
    CloseScriptFile();
    ResetOpcodeTable();
    SetScriptBlockHandlers({});
    SetScriptResetHooks({});
  }

  // Makes `text` the current script (held by the test) at PC 0.
  void Load(const std::string& text, int script_no = 1) {
    code = Assemble(text, script_no);
    UseBytes(code, script_no);
  }
  void UseBytes(const std::vector<uint8_t>& bytes, int script_no = 1) {
    if (&bytes != &code) code = bytes;
    UseScriptBuffer(code.data(), static_cast<uint32_t>(code.size()));
    VmState.ScriptNo = static_cast<uint16_t>(script_no);
    VmState.Pc = 0;
  }
  // Writes TAK/TAK%05d.BIN files under the base directory from several texts assembled together.
  void WriteScripts(const std::map<int, std::string>& texts) {
    std::vector<assembler::SourceFile> files;
    for (const auto& [no, text] : texts) files.push_back({"script" + std::to_string(no), text, no});
    auto r = assembler::Assemble(files);
    ASSERT_TRUE(r.Ok) << r.ErrorText();
    std::filesystem::create_directories(dir.path() / "TAK");
    for (const auto& s : r.Scripts) WriteScriptFile(s.ScriptNo, s.Bytes);
  }
  void WriteScriptFile(int no, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(dir.path() / "TAK");
    char name[32];
    std::snprintf(name, sizeof name, "TAK%05d.BIN", no);
    std::ofstream out(dir.path() / "TAK" / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Runs until a request flag or `max` statements.
  uint32_t Run(uint32_t max = 10000) { return ScriptRunStatements(max); }

  TempDir dir;
  FrameHarness host;
  LogCapture log;
  std::vector<uint8_t> code;
};

}  // namespace velmora::test
