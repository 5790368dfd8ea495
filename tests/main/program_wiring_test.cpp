// The program's own wiring: after the start-up bindings of the composition root run over a
// headless application, every hook and host that the game is meant to have is bound.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/app_harness.h"
#include "graphics/parts_links.h"
#include "main/program.h"
#include "messages/message_host.h"
#include "script/main_loop.h"
#include "script/opcode_table.h"
#include "script/script_host.h"
#include "script/sound_commands.h"

namespace velmora {
namespace {

struct Binding {
  const char* name;
  std::function<bool()> bound;
};

bool Handled(uint32_t opcode) { return OpcodeTable[opcode] != DefaultOpcodeHandler(opcode); }

const Binding kBindings[] = {
    // The main loop.
    {"main loop LoadRunPictures", [] { return GetMainLoopHooks().LoadRunPictures != nullptr; }},
    {"main loop AnyVoicePlaying", [] { return GetMainLoopHooks().AnyVoicePlaying != nullptr; }},
    {"main loop FadeInFromBlack", [] { return GetMainLoopHooks().FadeInFromBlack != nullptr; }},
    {"main loop TitleReturnStage", [] { return GetMainLoopHooks().TitleReturnStage != nullptr; }},
    {"main loop TitleReturnSlots", [] { return GetMainLoopHooks().TitleReturnSlots != nullptr; }},
    {"main loop ClearParts", [] { return GetMainLoopHooks().ClearParts != nullptr; }},
    {"main loop PartInUse", [] { return GetMainLoopHooks().PartInUse != nullptr; }},
    // The frame tick.
    {"frame tick DrawSystemBar", [] { return GetMainLoopHooks().DrawSystemBar != nullptr; }},
    {"frame tick SkipModeCancelled", [] { return GetMainLoopHooks().SkipModeCancelled != nullptr; }},
    // The interpreter reset.
    {"reset ClearHistory", [] { return GetScriptResetHooks().ClearHistory != nullptr; }},
    {"reset ClearSystemBarModes", [] { return GetScriptResetHooks().ClearSystemBarModes != nullptr; }},
    {"reset SetMessageFont", [] { return GetScriptResetHooks().SetMessageFont != nullptr; }},
    {"reset SetTextStyle", [] { return GetScriptResetHooks().SetTextStyle != nullptr; }},
    // The message display and its host.
    {"block ShowSpeakerName", [] { return GetScriptBlockHandlers().ShowSpeakerName != nullptr; }},
    {"block ShowMessageText", [] { return GetScriptBlockHandlers().ShowMessageText != nullptr; }},
    {"block ShowNvlText", [] { return GetScriptBlockHandlers().ShowNvlText != nullptr; }},
    {"message host", [] { return MessageHostBound(); }},
    {"opcode msgwin_show", [] { return Handled(71); }},
    {"opcode nvl_wait_click", [] { return Handled(109); }},
    // The sound and movie commands.
    {"opcode movie_play", [] { return Handled(34); }},
    {"opcode bgm_play", [] { return Handled(35); }},
    {"opcode se_a_play", [] { return Handled(36); }},
    {"opcode bgm_stop", [] { return Handled(64); }},
    {"opcode se_a_stop", [] { return Handled(65); }},
    {"sound commands' sound manager", [] { return ScriptSoundManager() != nullptr; }},
    {"movie ClearPartsTable", [] { return GetScriptMovieHooks().ClearPartsTable != nullptr; }},
    {"movie HideSystemBar", [] { return GetScriptMovieHooks().HideSystemBar != nullptr; }},
    {"movie ShowMovieFader", [] { return GetScriptMovieHooks().ShowMovieFader != nullptr; }},
    {"movie ClearMovieFader", [] { return GetScriptMovieHooks().ClearMovieFader != nullptr; }},
    {"movie PlayMovie", [] { return GetScriptMovieHooks().PlayMovie != nullptr; }},
    {"movie ClearSystemBarModes", [] { return GetScriptMovieHooks().ClearSystemBarModes != nullptr; }},
    // The renderer's services.
    {"renderer frame step", [] { return GetPartsServices().frameStep != nullptr; }},
    {"renderer input", [] { return GetPartsServices().input != nullptr; }},
    {"renderer pictures", [] { return GetPartsServices().pictures != nullptr; }},
    {"renderer stage updaters", [] { return GetPartsServices().stage != nullptr; }},
    {"renderer glyphs", [] { return GetPartsServices().glyphs != nullptr; }},
};

TEST(ProgramWiring, EveryHookIsBoundAfterStartUp) {
  test::AppHarness h;
  AppEnvironment env = h.Environment();
  env.Parts = MakeProgramParts();
  h.app = std::make_unique<CAppCore>(env);
  TheApp = h.app.get();
  ASSERT_EQ(h.app->Initialize(), 0) << h.log.Dump();

  InstallProgramBindings();
  for (const Binding& b : kBindings) EXPECT_TRUE(b.bound()) << b.name << " is not bound";

  h.app->Finalize();
  TheApp = nullptr;
}

}  // namespace
}  // namespace velmora
