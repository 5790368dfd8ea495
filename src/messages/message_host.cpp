// The bound message host, and the null host used while none is bound.
#include "messages/message_host.h"

#include "story/stage_snapshot.h"

namespace velmora {
namespace {

// Callers reach the message services through one pointer that may be null; a static do-nothing
// object then answers, so they never test the host itself, only results such as a null Text().
class NullMessageHost final : public IMessageHost {
 public:
  bool IsRightClicked() override { return false; }
  bool IsMiddleClicked() override { return false; }
  // Returns false with x and y unwritten, so read them only after true.
  bool Cursor(int32_t*, int32_t*) override { return false; }
  uint32_t FrameCounter() override { return 0; }
  CTextManager* Text() override { return nullptr; }
  void PlayVoices(uint8_t, const uint16_t*) override {}
  bool IsVoicePlaying() override { return false; }
  void StopVoices() override {}
  void StopChannel(int32_t) override {}
  void FadeScreen(int32_t, int32_t, int32_t) override {}
};

NullMessageHost g_null_host;
IMessageHost* g_host = nullptr;

}  // namespace

// The namespace qualifier is needed: the bare name would find this member and recurse without end.
void IMessageHost::CaptureStageSnapshot() { velmora::CaptureStageSnapshot(); }

void SetMessageHost(IMessageHost* host) { g_host = host; }
IMessageHost& MessageHost() { return g_host ? *g_host : g_null_host; }
bool MessageHostBound() { return g_host != nullptr; }

}  // namespace velmora
