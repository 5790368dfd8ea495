// The parts table's links to the interpreter state, the settings and the neighbouring services.
#include "graphics/parts_links.h"

#include <cstring>
#include <utility>

#include "graphics/particles.h"
#include "graphics/parts_table.h"

namespace velmora {
namespace {

// Stand-ins for the live blocks until the application binds them.
struct PrivateState {
  uint32_t visualImageNumbers[kVisualRecordCount];
  uint8_t visualColorFilters[kVisualRecordCount];
  uint8_t layerTints[20];
  uint16_t tileCount;
  uint8_t effectsOn;
  uint8_t textStyle;
  uint8_t textGradient;
  uint8_t skipDraw;
};

// The links hold raw pointers into this object, so it must keep its address for the whole run.
PrivateState& Private() {
  static PrivateState state;
  return state;
}

// Kept outside PrivateState, because the memset there must not run over a std::atomic.
std::atomic<uint8_t>& PrivateSkipMode() {
  static std::atomic<uint8_t> flag{0};
  return flag;
}

std::atomic<uint8_t>& PrivateKeepChara() {
  static std::atomic<uint8_t> flag{0};
  return flag;
}

std::atomic<uint32_t>& PrivateFrameCounter() {
  static std::atomic<uint32_t> counter{0};
  return counter;
}

PartsStateLinks MakeLinks() {
  PrivateState& p = Private();
  // Everything is zeroed first; the defaults that are not 0 must follow.
  std::memset(&p, 0, sizeof(p));
  std::memset(p.layerTints, 255, sizeof(p.layerTints));
  p.effectsOn = 1;
  p.textStyle = 2;
  PrivateSkipMode() = 0;
  PrivateKeepChara() = 0;
  PrivateFrameCounter() = 0;
  // The order must match the fields of PartsStateLinks. Several neighbours have the same pointer
  // type, so a swap would compile without complaint.
  return PartsStateLinks{p.visualImageNumbers, p.visualColorFilters, p.layerTints,  &p.tileCount,
                         &PrivateFrameCounter(), &PrivateSkipMode(),   &PrivateKeepChara(), &p.effectsOn,
                         &p.textStyle,           &p.textGradient,      &p.skipDraw};
}

PartsServices& Services() {
  static PartsServices services;
  return services;
}

}  // namespace

// Returns the live object: assigning to its fields binds them for every later reader.
PartsStateLinks& PartsLinks() {
  static PartsStateLinks links = MakeLinks();
  return links;
}

void ResetPartsLinks() { PartsLinks() = MakeLinks(); }

// Replaces the whole set, so a member left empty removes that service.
void InstallPartsServices(PartsServices services) { Services() = std::move(services); }

const PartsServices& GetPartsServices() { return Services(); }

bool PartsFrameStep() {
  // Copied so that a hook replacing the services during its frame stays alive until it returns.
  std::shared_ptr<IFrameStep> step = Services().frameStep;
  return step ? step->Update() : false;
}

// The velmora:: prefix is essential: without it the name would find this member function and call
// itself without end.
void IStageFrameHooks::UpdateParticles() { velmora::UpdateParticles(); }
void IStageFrameHooks::DrawParticlesAtPart(int index) { velmora::DrawParticlesAtPart(index); }
bool IStageFrameHooks::ParticlesRunning() { return velmora::ParticlesRunning(); }
void IStageFrameHooks::ClearCharaSlots() { ClearCharaSlotsDefault(); }

void ClearCharaSlotsDefault() {
  PartsStateLinks& links = PartsLinks();
  const std::shared_ptr<IPartsPictures>& pictures = Services().pictures;
  for (int n = 1; n <= 3; ++n) {
    // A slot with no recorded picture is skipped entirely, its parts and visual slots included.
    if (links.VisualImageNumbers[n] == 0) continue;
    links.VisualImageNumbers[n] = 0;
    links.VisualColorFilters[n] = 0;
    // Four parts per slot: n = 2 gives 1760 to 1763.
    const int first = kCharaPartsFirst + 4 * (n - 1);
    for (int i = first; i < first + 4; ++i) ClearPart(i);
    // Without a picture service the records and parts are still cleared.
    if (pictures) {
      pictures->Release(n);
      pictures->Release(n + 32);
    }
  }
}

}  // namespace velmora
