// The questions asked before an action that loses progress or changes the game's course.
#pragma once
#include <cstdint>
#include <string>

namespace velmora {

// The questions, numbered in the order of kConfirmTexts.
using ConfirmKind = int32_t;
constexpr ConfirmKind kConfirmSceneReplay = 0;
constexpr ConfirmKind kConfirmSave = 1;
constexpr ConfirmKind kConfirmLoad = 2;
constexpr ConfirmKind kConfirmOverwrite = 3;
constexpr ConfirmKind kConfirmQuickSave = 4;
constexpr ConfirmKind kConfirmQuickLoad = 5;
constexpr ConfirmKind kConfirmPreviousChoice = 6;
constexpr ConfirmKind kConfirmNextChoice = 7;
constexpr ConfirmKind kConfirmTitle = 8;
constexpr ConfirmKind kConfirmQuit = 9;
constexpr ConfirmKind kConfirmSceneJump = 10;
constexpr ConfirmKind kConfirmResetOptions = 11;
constexpr int32_t kConfirmKinds = 12;

extern const char16_t* const kConfirmCaption;  // "確認"
// The question of each kind.
extern const char16_t* const kConfirmTexts[kConfirmKinds];

// What a confirmation needs from the program: the system cursor and the message box owned by the
// main window. The program binds the application's; tests bind a scripted double.
class IConfirmHost {
 public:
  virtual ~IConfirmHost() = default;
  virtual bool CursorShown() = 0;
  virtual void ShowCursor() = 0;
  // The button pressed (kBoxResultOk, kBoxResultCancel), or kBoxResultNone when no box showed.
  virtual int32_t ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t type) = 0;
};
// Not owned; null unbinds (every question is then answered "no" with a log line).
void SetConfirmHost(IConfirmHost* host);

// True when the action may go ahead. A question switched off in SystemDataBlock.Confirm answers
// yes without showing anything; a box that could not be shown counts as no.
bool ConfirmAction(ConfirmKind kind);
// An OK / Cancel question of its own under the caption "確認", with the information icon and the
// cursor shown: true for OK; a box that could not be shown counts as Cancel.
bool AskOkCancel(const std::u16string& text);
// A message box of the main window through the bound host: the button pressed, kBoxResultNone
// when none is bound or it could not be shown.
int32_t ShowHostMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t type);

}  // namespace velmora
