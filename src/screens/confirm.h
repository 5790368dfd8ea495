// The questions asked before an action that loses progress or changes the game's course.
#pragma once
#include <cstdint>
#include <string>

namespace velmora {

// 0 scene replay, 1 save, 2 load, 3 overwrite, 4 quick save, 5 quick load, 6 previous choice,
// 7 next choice, 8 title, 9 quit, 10 scene jump, 11 reset the options.
using ConfirmKind = int32_t;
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
