// Scene markers and save captions: scene_title names the start of a scene (its caption, its
// scene-list snapshot, its backlog record and scene-index entry, the automatic save), and
// save_caption_set the caption that saves of the current state show.
#pragma once
#include <cstdint>

#include "script/text_records.h"

namespace velmora {

// A scene title holds at most 31 units (kSceneTitleUnits); its caption is drawn in the first 32
// system glyph parts.
constexpr int32_t kSceneCaptionGlyphs = 32;

void OpSaveCaptionSet();  // 51
void OpSceneTitle();      // 157

// Installs both handlers, and binds the scene list into the interpreter reset (emptied with the
// backlog) and into the backlog (each record's SceneIndex). Call once at start-up (tests: after
// ResetOpcodeTable).
void InstallSceneCommands();

}  // namespace velmora
