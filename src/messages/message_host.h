// What the message display and the message-window commands need besides the interpreter's host
// (IScriptHost: frame step, actions, left click, wheel): the other mouse buttons and the cursor,
// the text engine, the voices and effect channels, the screen fade, and the screens a wait opens.
// The program binds an adapter over the application (message_host_app.cpp); tests bind a
// scripted frame harness.
#pragma once
#include <cstdint>
#include <string_view>

namespace velmora {

class CTextManager;

class IMessageHost {
 public:
  virtual ~IMessageHost() = default;
  // CMouse: a right or middle click in this frame; the cursor in client coordinates.
  virtual bool IsRightClicked() = 0;
  virtual bool IsMiddleClicked() = 0;
  virtual bool Cursor(int32_t* x, int32_t* y) = 0;
  // AppFrameCounter.
  virtual uint32_t FrameCounter() = 0;
  // The text manager the layout uses (null: nothing is laid out).
  virtual CTextManager* Text() = 0;
  // PlayVoiceList; any voice channel 5-12 playing; stop channels 5-12; stop one channel.
  virtual void PlayVoices(uint8_t count, const uint16_t* voices) = 0;
  virtual bool IsVoicePlaying() = 0;
  virtual void StopVoices() = 0;
  virtual void StopChannel(int32_t channel) = 0;
  // FadeScreen (it runs the frame step itself).
  virtual void FadeScreen(int32_t from, int32_t to, int32_t frames) = 0;

  // The screens the waits open. Until they exist these do nothing and report that nothing
  // happened (the defaults below).
  // Quick save / load: 0 done. Save and load screens: 0 or more a slot was used, negative
  // nothing done. The backlog: 0. The system menu: its result (2 the jump to the next choice).
  virtual int32_t QuickSave() { return 1; }
  virtual int32_t QuickLoad() { return 1; }
  virtual int32_t OpenSaveLoadScreen(int32_t /*load*/) { return -1; }
  virtual int32_t RunBacklog() { return 0; }
  virtual int32_t RunSystemMenu() { return -1; }
  virtual void BackToLastChoice() {}
  // The automatic save of a choice taken or a scene reached: 0 done.
  virtual int32_t AutoSave() { return 1; }
  // Fills VmState's stage snapshot from the parts table (the default does it; tests may count).
  virtual void CaptureStageSnapshot();
};

// Not owned; null unbinds (a null host: no clicks, no text, no sound).
void SetMessageHost(IMessageHost* host);
IMessageHost& MessageHost();
// A host was set (the program's, or a test's); unbound, MessageHost() answers a do-nothing host.
bool MessageHostBound();

}  // namespace velmora
