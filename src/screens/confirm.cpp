// ConfirmAction and its twelve questions.
#include "screens/confirm.h"

#include "base/log.h"
#include "platform/system.h"
#include "savedata/system_data.h"

namespace velmora {

const char16_t* const kConfirmCaption = u"確認";

const char16_t* const kConfirmTexts[kConfirmKinds] = {
    u"これでよろしいですか？",
    u"セーブします。よろしいですか？",
    u"ロードします。よろしいですか？",
    u"上書きします。よろしいですか？",
    u"クイックセーブします。よろしいですか？",
    u"クイックロードします。よろしいですか？",
    u"前の選択肢に戻ります。よろしいですか？",
    u"次の選択肢までジャンプします。よろしいですか？",
    u"タイトルに戻ります。よろしいですか？",
    u"ゲームを終了します。よろしいですか？",
    u"シーンジャンプします。よろしいですか？",
    u"初期化します。よろしいですか？",
};

namespace {

IConfirmHost* g_host = nullptr;

// The toggle in SystemDataBlock.Confirm of the questions from kConfirmSave to kConfirmQuit (an
// overwrite shares the save toggle); -1 for the questions always asked.
constexpr int32_t kToggle[kConfirmKinds] = {-1, 0, 1, 0, 2, 3, 4, 5, 6, 7, -1, -1};

}  // namespace

void SetConfirmHost(IConfirmHost* host) { g_host = host; }

int32_t ShowHostMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t type) {
  return g_host ? g_host->ShowMessageBox(caption, text, type) : kBoxResultNone;
}

bool AskOkCancel(const std::u16string& text) {
  if (!g_host) {
    Log(u"ConfirmAction >> メッセージボックスが表示できません");
    return false;
  }
  if (!g_host->CursorShown()) g_host->ShowCursor();
  const int32_t answer = g_host->ShowMessageBox(kConfirmCaption, text, kBoxOkCancel | kBoxIconInformation);
  // A box that could not be shown must not let a destructive action through unasked.
  if (answer == kBoxResultNone) {
    Log(u"ConfirmAction >> メッセージボックスが表示できません");
    return false;
  }
  return answer != kBoxResultCancel;
}

bool ConfirmAction(ConfirmKind kind) {
  if (kind < 0 || kind >= kConfirmKinds) {
    Log(u"ConfirmAction >> 不明な確認 %d", kind);
    return false;
  }
  const int32_t toggle = kToggle[kind];
  if (toggle >= 0 && SystemData.Confirm[toggle] == 0) return true;
  return AskOkCancel(kConfirmTexts[kind]);
}

}  // namespace velmora
