// What the application object is given when it is made: the platform services, the devices that
// start-up creates, and the parts of the program that sit above the application frame (sound
// manager, visual slots, text manager, movie player, renderer, interpreter, screens). The program
// binds the real ones (src/main.cpp); tests bind doubles. Every hook has a do-nothing default,
// so a part that is not bound simply is not there.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/system.h"
#include "platform/window.h"

namespace velmora {

class CSoundManager;
class CVisualSlots;
class CTextManager;
class CMovie;

// Texture formats by the drawing device's numeric codes; start-up needs one usable texture
// format and one usable surface format among these nine, in this order.
constexpr int32_t kStartupFormats[9] = {
    21,  // A8R8G8B8
    26,  // A4R4G4B4
    25,  // A1R5G5B5
    22,  // X8R8G8B8
    30,  // X4R4G4B4
    24,  // X1R5G5B5
    20,  // R8G8B8
    23,  // R5G6B5
    27,  // R3G3B2
};

// The drawing and sound devices (bound to CDirect3D and CDirectSound).
class IAppDevices {
 public:
  virtual ~IAppDevices() = default;
  // 0 ready, else the device's failure code. `window` is the native window.
  virtual int32_t InitializeDirect3D(void* window) = 0;
  virtual uint32_t MaxTextureWidth() = 0;
  virtual uint32_t MaxTextureHeight() = 0;
  // As a texture format, or (surface true) as a surface format.
  virtual bool IsFormatSupported(int32_t format, bool surface) = 0;
  // 0 the device is drawable, 1 not.
  virtual int32_t RestoreDevice() = 0;
  // Records the desktop mode; 0.
  virtual int32_t GetDesktopMode() = 0;
  // 0 when an 800 x 600 full-screen mode at the desktop's depth exists, 1 none.
  virtual int32_t FindDisplayMode() = 0;
  // The renderer retries the restore on its next frame (DeviceLostFlag := 1).
  virtual void SetDeviceLost() = 0;
  virtual void ReleaseDirect3D() = 0;
  // 0 ready, else the device's failure code.
  virtual int32_t InitializeDirectSound(void* window) = 0;
  virtual void ReleaseDirectSound() = 0;
};

class IAppParts {
 public:
  virtual ~IAppParts() = default;

  // The owned objects, created in this order. Null: that part is not in this build. An
  // allocation failure throws std::bad_alloc (start-up then deletes what it made and fails).
  virtual CSoundManager* CreateSoundManager() { return nullptr; }
  virtual CVisualSlots* CreateVisualSlots() { return nullptr; }
  virtual CTextManager* CreateTextManager() { return nullptr; }
  virtual CMovie* CreateMovie() { return nullptr; }
  virtual void DeleteSoundManager(CSoundManager*) {}
  virtual void DeleteVisualSlots(CVisualSlots*) {}
  virtual void DeleteTextManager(CTextManager*) {}
  virtual void DeleteMovie(CMovie*) {}

  // Start-up, after the objects: initialise the text manager and its outline style, and clear
  // the parts table.
  virtual void InitializeText(CTextManager*) {}
  virtual void ClearPartsTable() {}

  // The frame: draw (the renderer reads the frame timer's SkipDraw), draw again after a repaint,
  // the interpreter's per-frame tick, the sound manager's fades and ducking.
  virtual void RenderFrame() {}
  virtual void RedrawFrame() {}
  virtual void ScriptFrameTick() {}
  virtual void SoundUpdate(CSoundManager*) {}
  // The full-screen movie player is playing (its state 2): it draws itself.
  virtual bool MoviePlaying() { return false; }

  // Activation: music and both effect channels silent, voices stopped, the movie muted; and
  // back to the volumes of the settings and the scene.
  virtual void SilenceForInactive(CSoundManager*) {}
  virtual void RestoreVolumes(CSoundManager*) {}

  // The close request: the farewell voice of the chosen menu character, then the quit question
  // (true: quit). The default asks nothing.
  virtual void PlayFarewellVoice() {}
  virtual bool ConfirmQuit() { return true; }

  // The engine waits and the full-screen movie call.
  virtual bool SkipModeOn() { return false; }
  virtual int32_t MoviePlay(const std::u16string& /*resource*/) { return 1; }
  virtual void MovieSetVolume(int32_t /*percent*/) {}
  virtual bool MovieIsPlaying() { return false; }
  virtual void MovieStop() {}

  // The interpreter's main loop; returns when the program ends.
  virtual void RunMainLoop() {}
};

struct AppEnvironment {
  std::shared_ptr<IWindowSystem> Windows;
  std::shared_ptr<IInputSystem> Input;
  std::shared_ptr<IMessageBoxProvider> MessageBoxes;
  std::shared_ptr<IScreenSaver> ScreenSaver;
  std::shared_ptr<IAppDevices> Devices;  // null: no devices (their start-up steps pass)
  std::shared_ptr<IAppParts> Parts;      // null: nothing above the application frame
  // The program file's full path; the optical-disc test of the start-up folder; the system's
  // version code (5 and above run; null: a supported system).
  std::function<std::u16string()> ProgramPath = GetProgramPath;
  std::function<bool(const std::u16string&)> OnOpticalDisc = IsOnOpticalDisc;
  std::function<int32_t()> OsCode;
  // Run makes the program's folder the working directory (tests keep theirs).
  bool ChangeWorkingDirectory = true;
};

}  // namespace velmora
