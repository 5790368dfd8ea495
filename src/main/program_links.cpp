// The renderer's links to the application: the frame step, input, the visual slots, the glyph
// atlas and the fields of the interpreter state and the settings it reads.
#include "app/app_core.h"
#include "app/frame_step.h"
#include "app/frame_timer.h"
#include "main/program.h"
#include "savedata/system_data.h"

#include "graphics/parts_links.h"
#include "graphics/parts_pictures.h"
#include "text/glyph_atlas_visual.h"
#include "script/vm_state.h"

namespace velmora {
namespace {

// Connects the renderer to the application in two ways: raw pointers to live variables, through
// which later changes are seen without binding again, and service objects whose calls are
// forwarded to the application. RunMainLoop calls the binding first, before it installs its hooks
// and enters the script loop.
class AppFrameStep final : public IFrameStep {
 public:
  bool Update() override { return UpdateFrame(); }
};

class AppPartsInput final : public IPartsInput {
 public:
  bool IsDown(uint8_t action) override { return AppIsDown(action); }
  bool IsPressed(uint8_t action) override { return AppIsPressed(action); }
  bool IsLeftClicked() override { return AppIsLeftClicked(); }
  // Only the value 2 counts as backward; a wheel value of 1 gives false.
  bool IsWheelBackward() override { return AppWheel() == 2; }
};

}  // namespace

void BindProgramLinks() {
  PartsStateLinks& links = PartsLinks();
  // The link points inside the timer object, so replacing the timer requires binding again.
  // Without a timer the link keeps its earlier value.
  if (TheApp && TheApp->FrameTimer) links.SkipDraw = &TheApp->FrameTimer->SkipDraw;
  links.EffectsOn = &SystemData.EffectsOn;
  links.TextStyle = &SystemData.TextStyle;
  links.TextGradient = &SystemData.TextGradient;
  links.VisualImageNumbers = VmState.VisualImageNumbers;
  links.VisualColorFilters = VmState.VisualColorFilters;
  // The two-dimensional table is linked by its first element, so its reader must work out row
  // offsets itself.
  links.LayerTints = &VmState.LayerTints[0][0];
  links.TileCount = &VmState.TileCount;
  links.VmFrameCounter = &VmFrameCounter;
  links.SkipMode = &SkipMode;
  links.KeepCharaFlag = &KeepCharaFlag;
  PartsServices services;
  services.frameStep = std::make_shared<AppFrameStep>();
  services.input = std::make_shared<AppPartsInput>();
  services.pictures = std::make_shared<CSlotPictures>();
  services.stage = std::make_shared<IStageFrameHooks>();
  // Needs the text manager to exist already; otherwise no glyph source is set here.
  if (TheApp && TheApp->TextManager) services.glyphs = std::make_shared<CTextGlyphSource>(*TheApp->TextManager);
  InstallPartsServices(std::move(services));
}

}  // namespace velmora
