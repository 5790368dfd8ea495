// The picture stage harness over real visuals: a recording device (or the fixture's own), a start folder of loose
// pictures, visual slots set as current and a real slot pictures service (the fixture's own kind)
// installed in place of the recording one. The rebuild harness adds the scene pictures, the
// particle commands and the stage rebuild hooks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "graphics/particles.h"
#include "graphics/parts_pictures.h"
#include "graphics/visual_slots.h"
#include "graphics/visuals_fixture.h"
#include "messages/message_rebuild.h"
#include "stage/stage_particles.h"
#include "stage/stage_rebuild.h"
#include "stage_pictures_harness.h"

namespace velmora::test {

template <class Pictures = CSlotPictures>
class RealPictureStageTest : public PictureStageTest {
 protected:
  // A fixture's own set-up follows this one only when it succeeded:
  //   RealPictureStageTest::SetUp(); if (HasFatalFailure()) return;
  void SetUp() override {
    PictureStageTest::SetUp();
    StartDevice();
    if (::testing::Test::HasFatalFailure()) return;
    folder = std::make_unique<StartFolder>();
    CVisualSlots::SetCurrent(&slots);
    real = std::make_shared<Pictures>();
    PartsServices services = GetPartsServices();
    services.pictures = real;
    InstallPartsServices(services);
  }

  // The drawing device: a recording one, unless the fixture brings its own (a real renderer).
  virtual void StartDevice() {
    d3d = std::make_unique<RecordingD3D>();
    ASSERT_EQ(d3d->result, 0);
  }
  virtual void StopDevice() { d3d.reset(); }

  // Picture `number`: its number of pixels wide (capped at 64), 4 high, a colour pattern.
  void WritePicture(uint32_t number) {
    const uint32_t w = number > 64 ? 64 : number;
    char name[32];
    std::snprintf(name, sizeof name, "VIS/VIS%05u.op2", number);
    WriteBytes(folder->dir.path() / name, PictureBytes(PatternRgba(w, 4), w, 4));
  }
  // The pixels of the picture in a visual slot (its filter applied), rows of 4 bytes a pixel;
  // empty for an empty slot.
  std::vector<uint8_t> PixelsIn(int slot) const {
    std::vector<uint8_t> out;
    const std::shared_ptr<CVisual> v = slots.Get(slot);
    if (!v || !v->GetSystemTexture()) return out;
    const std::shared_ptr<CTexture> t = v->GetSystemTexture();
    EXPECT_EQ(t->Lock(nullptr, kLockReadOnly), 0);
    for (uint32_t y = 0; y < t->GetHeight(); ++y)
      out.insert(out.end(), t->GetBits() + y * t->GetPitch(), t->GetBits() + y * t->GetPitch() + t->GetWidth() * 4);
    t->Unlock();
    return out;
  }

  // A fixture's own tear-down comes first, then this one. The stage lets go of the slots before
  // they are released.
  void TearDown() override {
    PictureStageTest::TearDown();
    for (int i = 0; i < kVisualSlotCount; ++i) slots.Release(i);
    CVisualSlots::SetCurrent(nullptr);
    real.reset();
    folder.reset();
    StopDevice();
  }

  CVisualSlots slots;
  std::shared_ptr<Pictures> real;
  std::unique_ptr<RecordingD3D> d3d;
  std::unique_ptr<StartFolder> folder;
};

// Scenes run live and their stage rebuilt from the state: the pictures 10 to 15 and the rule
// picture 60029 with its mask 30 in the start folder, the particle commands and the stage rebuild
// hooks installed.
template <class Pictures = CSlotPictures>
class RebuildStageTest : public RealPictureStageTest<Pictures> {
 protected:
  using Base = RealPictureStageTest<Pictures>;

  void SetUp() override {
    Base::SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    for (uint32_t n : {10u, 11u, 12u, 13u, 14u, 15u, 60029u}) Base::WritePicture(n);
    WriteBytes(Base::folder->dir.path() / "EXFADE/EF30.op2", PictureBytes(PatternRgba(8, 8), 8, 8));
    InstallParticleCommands();
    SetStageRebuildHooks({RebuildMessageWindow});
  }
  void TearDown() override {
    SetStageRebuildHooks({});
    FreeParticleGeometry();
    ResetParticleLinks();
    Base::TearDown();
  }
};

}  // namespace velmora::test
