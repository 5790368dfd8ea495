// The frame harness of the stage tests: scripts from the assembler, a picture service that records
// what the stage asks of it, and one object that stands in for the frame step of both the
// interpreter and the parts (each step is one frame of the renderer: the particles, the five
// stage updaters in the renderer's order, then every part's effect) and for the input manager.
// Input is given per frame number: what frame n holds is what the code sees during and after the
// n-th frame step.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "graphics/effects_update.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_frame.h"
#include "savedata/system_data.h"
#include "script/interpreter.h"
#include "script/opcode_table.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "stage/stage_commands.h"
#include "stage/stage_layers.h"
#include "support/log_capture.h"

namespace velmora::test {

// Visual slots as the stage sees them: nothing is drawn, every request is kept.
class RecordingPictures : public IPartsPictures {
 public:
  std::shared_ptr<CTexture> GetSlotTexture(int) override { return nullptr; }
  void Commit(int slot) override { commits.push_back(slot); }
  void Release(int slot) override { releases.push_back(slot); }
  int BltToAlpha(int, PartsMask, int, int, int, int) override { return 0; }
  int FillAlpha(int, int) override { return 0; }
  int LoadMask(std::u16string_view path) override {
    masks.emplace_back(path);
    return 0;
  }
  void ReleaseRuleWork() override {}
  std::vector<int> commits, releases;
  std::vector<std::u16string> masks;
};

struct StageInput {
  std::set<uint8_t> pressed;  // pressed in this frame (they count as down too)
  std::set<uint8_t> down;
  bool left = false;
  int32_t wheel = 0;  // 2: turned backward
};

class StageFrames final : public IScriptHost, public IFrameStep, public IPartsInput {
 public:
  uint32_t frames = 0;
  uint32_t end_at = 100000;  // the frame step reports the end from here on (a wait that never ends fails)
  std::map<uint32_t, StageInput> input;
  struct Held {
    uint8_t action;
    uint32_t from, to;
  };
  std::vector<Held> held;
  std::function<void(uint32_t)> on_frame;  // after the frame was rendered

  bool FrameStep() override {
    if (frames >= end_at) return false;
    ++frames;
    edges_used_ = false;
    ++VmFrameCounter;
    RenderFrame();
    if (on_frame) on_frame(frames);
    return true;
  }
  bool Update() override { return FrameStep(); }

  // Action 0 asks for any action, as the input manager answers it.
  bool IsPressed(InputAction a) override {
    if (EdgesUsed()) return false;
    return a == ActionNone ? !Now().pressed.empty() : Now().pressed.count(a) != 0;
  }
  bool IsDown(InputAction a) override {
    if (a == ActionNone ? !Now().pressed.empty() || !Now().down.empty() : Now().pressed.count(a) || Now().down.count(a))
      return true;
    for (const Held& h : held)
      if ((a == ActionNone || h.action == a) && frames >= h.from && frames <= h.to) return true;
    return false;
  }
  bool IsLeftClicked() override { return !EdgesUsed() && Now().left; }
  bool IsAnyButtonDown() override { return Now().left; }
  int32_t Wheel() override { return EdgesUsed() ? 0 : Now().wheel; }
  bool IsWheelBackward() override { return Wheel() == 2; }
  // Until the next frame step the frame's presses read as held, its click as a button held.
  void ConsumeInputEdges() override {
    edges_used_ = true;
    edges_used_at_ = frames;
  }

 private:
  bool EdgesUsed() const { return edges_used_ && edges_used_at_ == frames; }
  bool edges_used_ = false;
  uint32_t edges_used_at_ = 0;
  const StageInput& Now() {
    static const StageInput none;
    auto it = input.find(frames);
    return it == input.end() ? none : it->second;
  }
};

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptFlags();
    ResetOpcodeTable();
    SetScriptBlockHandlers({});
    std::memset(&VmState, 0, sizeof VmState);
    std::memset(VmState.LayerTints, 255, sizeof VmState.LayerTints);
    SetSystemDataDefaults(SystemData);
    host.frames = 0;
    host.end_at = 100000;
    host.input.clear();
    host.held.clear();
    host.on_frame = nullptr;
    SetScriptHost(&host);
    ResetPartsLinks();
    LinkPartsToPlayState();
    ClearPartsTable();
    CharaPrevParts = {};
    ResetEffectsState();
    ResetRendererState();
    ResetStageRunState();
    frames_ = std::shared_ptr<StageFrames>(&host, [](StageFrames*) {});
    input_ = std::shared_ptr<IPartsInput>(&host, [](IPartsInput*) {});
    pictures = std::make_shared<RecordingPictures>();
    stage = std::make_shared<CStageFrameHooks>();
    InstallPartsServices(PartsServices{frames_, input_, pictures, stage, nullptr});
    InstallStageCommands();
  }
  void TearDown() override {
    InstallPartsServices({});
    SetScriptHost(nullptr);
    CloseScriptFile();
    ResetOpcodeTable();
    ClearPartsTable();
    ResetPartsLinks();
    ResetStageRunState();
  }

  // A fresh fixture inside a table of cases.
  void Fresh() {
    TearDown();
    SetUp();
  }

  // Makes `text` the current script at PC 0.
  void Load(const std::string& text) {
    auto r = assembler::AssembleText(text, 1);
    ASSERT_TRUE(r.Ok) << r.ErrorText() << "\n" << text;
    code = r.Scripts[0].Bytes;
    UseScriptBuffer(code.data(), static_cast<uint32_t>(code.size()));
    VmState.ScriptNo = 1;
    VmState.Pc = 0;
  }
  // Runs the first statement of `text`; returns the frames it took.
  uint32_t Run(const std::string& text) {
    Load(text);
    const uint32_t before = host.frames;
    uint8_t afterName = 0;
    ScriptRunStatement(afterName);
    return host.frames - before;
  }
  // Runs one more statement of the loaded script.
  uint32_t RunNext() {
    const uint32_t before = host.frames;
    uint8_t afterName = 0;
    ScriptRunStatement(afterName);
    return host.frames - before;
  }
  void Frames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(host.FrameStep());
  }

  static PartRecord& Part(int index) { return PartsTable[static_cast<size_t>(index)]; }
  // A picture on a stage layer (0 background, 1-3 characters, 4 overlay) at (x, y), recorded as
  // shown; for a character slot its other three parts are used too, at the same place.
  static void Show(int layer, int16_t x = 0, int16_t y = 0, uint32_t number = 100) {
    static constexpr int kPicture[5] = {1769, 1759, 1763, 1767, 1753};
    static constexpr int kSlot[5] = {4, 1, 2, 3, 6};
    const int first = layer >= 1 && layer <= 3 ? kPicture[layer] - 3 : kPicture[layer];
    for (int i = first; i <= kPicture[layer]; ++i) SetPart(i, 800, 600, x, y, kSlot[layer], 0, 0);
    VmState.VisualImageNumbers[kSlot[layer]] = number;
  }
  static const uint8_t* StateBytes(size_t offset) { return reinterpret_cast<const uint8_t*>(&VmState) + offset; }

  StageFrames host;
  std::shared_ptr<RecordingPictures> pictures;
  std::shared_ptr<CStageFrameHooks> stage;
  LogCapture log;
  std::vector<uint8_t> code;

 private:
  std::shared_ptr<StageFrames> frames_;
  std::shared_ptr<IPartsInput> input_;
};

}  // namespace velmora::test
