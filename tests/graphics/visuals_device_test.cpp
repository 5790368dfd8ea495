// The device object: creation fallbacks, present parameters, the restore protocol and its
// notifications, the desktop mode record; and textures following the device through resets.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/direct3d.h"
#include "graphics/texture.h"
#include "graphics/visuals_fixture.h"

namespace velmora {
namespace {

using test::LogCapture;
using test::RecordingD3D;

// Drives the shared CDirect3D object over recording devices and checks which device it ends up
// with, what it tells its listeners around a reset, and how textures follow. A GraphicsConfig
// decides beforehand what the fake system refuses, while SimulateDeviceState changes the device's
// condition afterwards. Control then runs from RestoreDevice through NotifyAll to the listeners,
// which include the live textures. Listeners are held by address, so each has to be removed before
// it dies, and several tests compare the listener count before and after for that reason.
struct CreationCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must capture nothing.
  void (*configure)(GraphicsConfig&);
  int32_t result;
  int32_t device_type;
  uint32_t behaviour;
  // Text that must appear in the log; an empty list demands that nothing at all was logged.
  std::vector<const char16_t*> logs;
};

class CreationTest : public ::testing::TestWithParam<CreationCase> {};

TEST_P(CreationTest, InitializeTakesTheFirstDeviceThatWorks) {
  const CreationCase& c = GetParam();
  GraphicsConfig config;
  c.configure(config);
  // Has to exist before the RecordingD3D, whose constructor already runs Initialize and logs its
  // failures.
  LogCapture log;
  RecordingD3D d3d(config);
  EXPECT_EQ(d3d.result, c.result);
  // Results 0 and 6 keep the created device. After any other result the object must report no
  // device and behaviour 0, and the device columns of those rows are not consulted.
  EXPECT_EQ(d3d.d3d->GetDeviceType(), c.result == 0 || c.result == 6 ? c.device_type : kDeviceNone);
  EXPECT_EQ(d3d.d3d->GetBehaviour(), c.result == 0 || c.result == 6 ? c.behaviour : 0u);
  // Result 6 leaves a device in place, yet the object does not count as initialised.
  EXPECT_EQ(d3d.d3d->IsInitialized(), c.result == 0);
  for (const char16_t* line : c.logs) EXPECT_TRUE(log.Contains(line)) << log.Dump();
  if (c.logs.empty()) {
    EXPECT_TRUE(log.Lines().empty()) << log.Dump();
  }
}

// The result tells how far Initialize came: 2 without any device capabilities, 3 when the present
// parameters cannot be set, 4 when every creation attempt fails, 6 when only the viewport fails.
// Falling back after a failed creation attempt is silent, whereas falling back for lack of
// hardware capabilities is logged although the result is still 0.
const CreationCase kCreationCases[] = {
    {"Hardware", [](GraphicsConfig&) {}, 0, kDeviceHardware, kBehaviourHardwareVertex, {}},
    {"SoftwareVertexFallback", [](GraphicsConfig& c) { c.FailHardwareVertexDevice = 1; }, 0, kDeviceHardware,
     kBehaviourSoftwareVertex, {}},
    {"ReferenceDevice",
     [](GraphicsConfig& c) {
       // With both hardware attempts failing, the reference device is taken, and it is asked for
       // hardware vertex processing again.
       c.FailHardwareVertexDevice = 1;
       c.FailSoftwareVertexDevice = 1;
     },
     0, kDeviceReference, kBehaviourHardwareVertex, {}},
    {"NoHardwareCaps", [](GraphicsConfig& c) { c.HardwareAvailable = 0; }, 0, kDeviceReference,
     kBehaviourHardwareVertex, {u"CDirect3D::Initialize >> GetDeviceCaps(HAL) Failed"}},
    {"NoCapsAtAll",
     [](GraphicsConfig& c) {
       // Both capability queries fail, and each must leave its own log line.
       c.HardwareAvailable = 0;
       c.ReferenceAvailable = 0;
     },
     2, 0, 0, {u"GetDeviceCaps(HAL) Failed", u"CDirect3D::Initialize >> GetDeviceCaps(REF) Failed"}},
    {"NoDisplayMode", [](GraphicsConfig& c) { c.FailDisplayMode = 1; }, 3, 0, 0,
     {u"CDirect3D::Initialize >> PresentParameterの設定に失敗"}},
    {"No800x600EvenWindowed", [](GraphicsConfig& c) { c.List800x600 = 0; }, 3, 0, 0,
     {u"PresentParameterの設定に失敗"}},
    {"FormatRefusedByBoth",
     [](GraphicsConfig& c) {
       c.HardwareAcceptsFormat = 0;
       c.ReferenceAcceptsFormat = 0;
     },
     3, 0, 0, {u"PresentParameterの設定に失敗"}},
    {"NoDevice",
     [](GraphicsConfig& c) {
       // All three creation attempts must fail to get result 4; allowing any one of them would
       // give 0.
       c.FailHardwareVertexDevice = 1;
       c.FailSoftwareVertexDevice = 1;
       c.FailReferenceDevice = 1;
     },
     4, 0, 0, {u"CDirect3D::Initialize >> CreateDevice Failed"}},
    {"Viewport", [](GraphicsConfig& c) { c.FailViewport = 1; }, 6, kDeviceHardware, kBehaviourHardwareVertex,
     {u"CDirect3D::Initialize >> SetViewport Failed"}},
};

// The row's name becomes part of the test's name, so gtest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Fallbacks, CreationTest, ::testing::ValuesIn(kCreationCases),
                         [](const auto& info) { return info.param.name; });

TEST(Direct3DTest, AttemptsInOrderAndSetsUpTheBackBuffer) {
  GraphicsConfig config;
  config.FailHardwareVertexDevice = 1;
  config.FailSoftwareVertexDevice = 1;
  RecordingD3D d3d(config);
  ASSERT_EQ(d3d.result, 0);
  // Failed attempts are recorded too. Hardware is tried with both behaviours, the reference device
  // only with the first one.
  const std::vector<std::pair<int32_t, uint32_t>> want = {{kDeviceHardware, 0x44}, {kDeviceHardware, 0x24},
                                                          {kDeviceReference, 0x44}};
  EXPECT_EQ(d3d.system->CreateAttempts, want);
  const PresentParameters& p = d3d.d3d->GetPresentParameters();
  EXPECT_EQ(p.BackBufferWidth, 800u);
  EXPECT_EQ(p.BackBufferHeight, 600u);
  EXPECT_EQ(p.BackBufferFormat, kFormatX8R8G8B8);
  EXPECT_EQ(p.Windowed, 1);
  // Direct3D 9 lets a back buffer be locked only if it was created lockable, and the screen
  // capture reads it through a lock.
  EXPECT_EQ(p.LockableBackBuffer, 1);
  // Direct3D 9 requires a refresh rate of 0 for a windowed device.
  EXPECT_EQ(p.RefreshRate, 0u);
  ASSERT_TRUE(d3d.device);
  // Initialize clears the new back buffer exactly once, to opaque black.
  EXPECT_EQ(d3d.device->Clears, 1u);
  EXPECT_EQ(d3d.device->LastClearColour, 0xFF000000u);
}

TEST(Direct3DTest, NoGraphicsSystemGivesOne) {
  LogCapture log;
  auto d3d = CDirect3D::GetInstance();
  // A factory that hands back an empty pointer stands for a machine without Direct3D; Initialize
  // must notice this before using it.
  d3d->UseGraphicsSystemFactory([] { return std::shared_ptr<IGraphicsSystem>(); });
  EXPECT_EQ(d3d->Initialize(RenderWindow{}), 1);
  EXPECT_TRUE(log.Contains(u"CDirect3D::Initialize >> Direct3D9 オブジェクト作成に失敗。"));
  // The same tidying as RecordingD3D's destructor, done by hand because this test does not use
  // that helper.
  d3d->Release();
  d3d->UseGraphicsSystem(nullptr);
}

TEST(Direct3DTest, DesktopModeDisplayModeAndFormats) {
  GraphicsConfig config;
  config.DesktopFormat = kFormatR5G6B5;
  config.DesktopBitsPerPixel = 16;
  config.DesktopWidth = 1280;
  config.DesktopHeight = 1024;
  config.DesktopRefreshRate = 75;
  config.RefusedTextureFormats = {kFormatA8R8G8B8};
  RecordingD3D d3d(config);
  ASSERT_EQ(d3d.result, 0);
  const DesktopModeRecord& m = d3d.d3d->DesktopMode();
  EXPECT_EQ(m.BitsPerPixel, 16u);
  EXPECT_EQ(m.Width, 1280u);
  EXPECT_EQ(m.Height, 1024u);
  EXPECT_EQ(m.DisplayFrequency, 75u);
  DesktopModeRecord found;
  ASSERT_EQ(d3d.d3d->FindDisplayMode(&found), 0);
  // The mode found has the fixed 800 x 600 size but takes its depth and refresh rate from the
  // desktop, here 16 bits and 75 Hz.
  EXPECT_EQ(found.Width, 800u);
  EXPECT_EQ(found.Height, 600u);
  EXPECT_EQ(found.BitsPerPixel, 16u);
  EXPECT_EQ(found.DisplayFrequency, 75u);
  EXPECT_EQ(d3d.d3d->GetPresentParameters().BackBufferFormat, kFormatR5G6B5);
  EXPECT_FALSE(d3d.d3d->IsTextureFormatSupported(kFormatA8R8G8B8));
  EXPECT_TRUE(d3d.d3d->IsTextureFormatSupported(kFormatA4R4G4B4));
  // Changes the live configuration after start-up; the result turns to 1 because the mode list is
  // searched again on each call.
  d3d.system->Config().List800x600 = 0;
  EXPECT_EQ(d3d.d3d->FindDisplayMode(&found), 1);
}

// Records the notifications it hears.
struct Recorder : ID3DNotify {
  // Codes are kept in order of arrival, so a test can compare the whole sequence and not just its
  // members.
  std::vector<int32_t> codes;
  void OnDeviceNotify(int32_t code) override { codes.push_back(code); }
};

TEST(Direct3DTest, RestoreProtocol) {
  RecordingD3D d3d;
  ASSERT_EQ(d3d.result, 0);
  Recorder a, b;
  // NotifyAll gives 1 when nobody listens. The expected value is worked out from the count, so the
  // test holds even if other listeners are registered.
  EXPECT_EQ(d3d.d3d->NotifyAll(kNotifyRefill), d3d.d3d->ListenerCount() == 0 ? 1 : 0);
  d3d.d3d->AddNotify(&a);
  // Registering the same listener twice must count once; otherwise the sequence below would be 1,
  // 1, 2, 2.
  d3d.d3d->AddNotify(&a);
  d3d.d3d->AddNotify(&b);

  // A healthy device (every repaint) still hears 1 and 2.
  const uint32_t clears = d3d.device->Clears;
  EXPECT_EQ(d3d.d3d->RestoreDevice(), 0);
  EXPECT_EQ(a.codes, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(b.codes, (std::vector<int32_t>{1, 2}));
  // Even without a reset, RestoreDevice clears the back buffer once.
  EXPECT_EQ(d3d.device->Clears, clears + 1);
  a.codes.clear();
  b.codes.clear();

  // Still lost: nothing is sent.
  d3d.device->SimulateDeviceState(DeviceState::Lost);
  EXPECT_EQ(d3d.d3d->RestoreDevice(), 1);
  EXPECT_TRUE(a.codes.empty());
  // Resettable: 0, reset, 1, 2.
  d3d.device->SimulateDeviceState(DeviceState::NotReset);
  EXPECT_EQ(d3d.d3d->RestoreDevice(), 0);
  EXPECT_EQ(a.codes, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(d3d.device->Resets, 1u);

  // A reset that fails (a device texture is kept alive) stops after 0.
  a.codes.clear();
  std::shared_ptr<IDeviceTexture> held;
  // Direct3D 9 refuses to reset while anything in the default pool is alive, and this outside
  // reference is one that no listener knows to drop.
  ASSERT_EQ(d3d.device->CreateTexture(4, 4, 1, 0, kFormatA8R8G8B8, kPoolDefault, &held), 0);
  d3d.device->SimulateDeviceState(DeviceState::NotReset);
  EXPECT_EQ(d3d.d3d->RestoreDevice(), 1);
  // Code 1 never follows the failed reset, so listeners that let go of their textures on 0 stay
  // without them until a later restore succeeds.
  EXPECT_EQ(a.codes, (std::vector<int32_t>{0}));

  // Both recorders live on the stack and have to leave the list before the test returns.
  d3d.d3d->RemoveNotify(&a);
  d3d.d3d->RemoveNotify(&b);
  held.reset();
  d3d.d3d->Release();
  EXPECT_EQ(d3d.d3d->RestoreDevice(), 1) << "no device";
}

// A listener that removes another listener while it is told.
struct Remover : ID3DNotify {
  // Must be set before the first notification; it is removed again on each one, which does no harm
  // once it is gone.
  ID3DNotify* victim = nullptr;
  int heard = 0;
  void OnDeviceNotify(int32_t) override {
    ++heard;
    CDirect3D::GetInstance()->RemoveNotify(victim);
  }
};

TEST(Direct3DTest, NotifyAllSkipsListenersRemovedMeanwhile) {
  auto d3d = CDirect3D::GetInstance();
  const size_t before = d3d->ListenerCount();
  Remover first;
  Recorder second;
  // The victim is registered after the remover, so it is still waiting for its turn when it is
  // taken out. NotifyAll has to check each listener again right before calling it.
  first.victim = &second;
  d3d->AddNotify(&first);
  d3d->AddNotify(&second);
  EXPECT_EQ(d3d->NotifyAll(kNotifyRefill), 0);
  EXPECT_EQ(first.heard, 1);
  EXPECT_TRUE(second.codes.empty());
  // Only the remover is left to take out; the count then shows that the victim really left during
  // the notification.
  d3d->RemoveNotify(&first);
  EXPECT_EQ(d3d->ListenerCount(), before);
}

// --- textures ---

TEST(TextureTest, ActualSizesAndLimits) {
  struct Case {
    uint32_t w, h;
    uint8_t square_only;
    int32_t result;
    uint32_t aw, ah;
  };
  // Sizes are rounded up to powers of two, and a square-only device then takes the larger side for
  // both: 300 x 100 becomes 512 x 128, or 512 x 512 when square. A size of 0 becomes 1, and 1025
  // exceeds the 1024 limit and gives 2.
  const Case cases[] = {
      {800, 600, 0, 0, 1024, 1024}, {300, 100, 0, 0, 512, 128}, {300, 100, 1, 0, 512, 512},
      {1025, 1, 0, 2, 0, 0},        {1, 1025, 0, 2, 0, 0},      {0, 0, 0, 0, 1, 1},
      {1024, 1024, 0, 0, 1024, 1024}, {3, 1000, 1, 0, 1024, 1024},
  };
  for (const Case& c : cases) {
    GraphicsConfig config;
    config.Caps = DeviceCaps{1024, 1024, c.square_only};
    RecordingD3D d3d(config);
    ASSERT_EQ(d3d.result, 0);
    CTexture t;
    EXPECT_EQ(t.Create(c.w, c.h, kFormatA8R8G8B8, kPoolDefault, kUsageNone), c.result) << c.w << "x" << c.h;
    if (c.result == 0) {
      EXPECT_EQ(t.GetActualWidth(), c.aw);
      EXPECT_EQ(t.GetActualHeight(), c.ah);
      // The requested width is kept beside the actual one; drawing needs both to find where the
      // picture ends inside the texture.
      EXPECT_EQ(t.GetWidth(), c.w);
      ASSERT_TRUE(t.GetDeviceTexture());
      EXPECT_EQ(t.GetDeviceTexture()->Width(), c.aw);
    }
  }
  // Each loop pass released its device at its end, so there is none here and Create gives 1.
  CTexture no_device;
  EXPECT_EQ(no_device.Create(16, 16, kFormatA8R8G8B8, kPoolDefault, kUsageNone), 1);
}

TEST(TextureTest, LockBindAndSurfaceStates) {
  RecordingD3D d3d;
  CTexture t;
  // Result 1 means there is no texture, while 2 below means there is one in the wrong state:
  // already locked, not locked, or in system memory.
  EXPECT_EQ(t.Lock(nullptr, 0), 1);
  EXPECT_EQ(t.Unlock(), 1);
  EXPECT_EQ(t.Bind(), 1);
  ASSERT_EQ(t.Create(10, 10, kFormatA8R8G8B8, kPoolSystemMem, kUsageNone), 0);
  EXPECT_EQ(t.Lock(nullptr, 0), 0);
  // Zero-filled, over the whole power-of-two size.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(t.GetBits()[y * t.GetPitch() + x], 0);
  // 10 pixels are rounded up to 16, and 16 * 4 bytes make a pitch of 64.
  EXPECT_EQ(t.GetPitch(), 64);
  EXPECT_EQ(t.Lock(nullptr, 0), 2);
  std::shared_ptr<IDeviceTexture> surface;
  // The surface is refused while the texture is locked, so anything that copies from it must
  // unlock first.
  EXPECT_EQ(t.GetSurface(&surface), 2);
  EXPECT_EQ(t.Unlock(), 0);
  EXPECT_EQ(t.Unlock(), 2);
  EXPECT_EQ(t.GetSurface(&surface), 0);
  EXPECT_EQ(surface.get(), t.GetDeviceTexture());
  EXPECT_EQ(t.Bind(), 2) << "system memory cannot be bound";

  CTexture drawn;
  ASSERT_EQ(drawn.Create(10, 10, kFormatA8R8G8B8, kPoolDefault, kUsageNone), 0);
  EXPECT_EQ(drawn.Unbind(), 1);
  EXPECT_EQ(drawn.Bind(), 0);
  EXPECT_EQ(d3d.device->GetTexture(), drawn.GetDeviceTexture());
  EXPECT_EQ(drawn.GetBoundStage(), 0);
  EXPECT_EQ(drawn.Unbind(), 0);
  EXPECT_EQ(d3d.device->GetTexture(), nullptr);
  EXPECT_EQ(drawn.Bind(), 0);
  EXPECT_EQ(drawn.Release(), 0) << "a bound texture is unbound when released";
  EXPECT_EQ(d3d.device->GetTexture(), nullptr);
  EXPECT_EQ(drawn.Release(), 1);
  EXPECT_EQ(drawn.GetActualWidth(), 16u) << "the creation parameters stay";
}

TEST(TextureTest, DeviceResetRecreatesDeviceMemoryOnly) {
  RecordingD3D d3d;
  CTexture drawn, system;
  // The two textures differ only in their pool, which alone decides whether the reset replaces
  // them.
  ASSERT_EQ(drawn.Create(300, 100, kFormatA4R4G4B4, kPoolDefault, kUsageNone), 0);
  ASSERT_EQ(system.Create(300, 100, kFormatA4R4G4B4, kPoolSystemMem, kUsageNone), 0);
  const uint64_t drawn_id = drawn.GetDeviceTexture()->Id(), system_id = system.GetDeviceTexture()->Id();
  ASSERT_EQ(drawn.Bind(), 0);
  d3d.device->SimulateDeviceState(DeviceState::NotReset);
  ASSERT_EQ(d3d.d3d->RestoreDevice(), 0) << "every device texture was released before the reset";
  ASSERT_TRUE(drawn.HasTexture());
  // A new id proves that the texture was made again and not merely kept.
  EXPECT_NE(drawn.GetDeviceTexture()->Id(), drawn_id);
  EXPECT_EQ(drawn.GetDeviceTexture()->Width(), 512u);
  EXPECT_EQ(drawn.GetDeviceTexture()->Height(), 128u);
  EXPECT_EQ(drawn.GetDeviceTexture()->Format(), kFormatA4R4G4B4);
  // The binding is not restored with the texture; whoever draws must bind it again.
  EXPECT_EQ(drawn.GetBoundStage(), -1);
  EXPECT_EQ(system.GetDeviceTexture()->Id(), system_id);
}

TEST(TextureTest, FailedRecreationIsLoggedAndLeavesTheTextureAbsent) {
  RecordingD3D d3d;
  LogCapture log;
  CTexture t;
  ASSERT_EQ(t.Create(8, 8, kFormatA8R8G8B8, kPoolDefault, kUsageNone), 0);
  // The notifications are sent by hand, which allows the device to be lost between them and the
  // re-creation to fail.
  t.OnDeviceNotify(kNotifyBeforeReset);
  EXPECT_FALSE(t.HasTexture());
  d3d.device->SimulateDeviceState(DeviceState::Lost);
  t.OnDeviceNotify(kNotifyAfterReset);
  EXPECT_TRUE(log.Contains(u"CTexture >> CreateTexture(restore)で失敗"));
  EXPECT_FALSE(t.HasTexture());
  // An absent texture answers like one that was never created, with 1, so callers meet a result
  // and not a null device texture.
  EXPECT_EQ(t.Lock(nullptr, 0), 1);
  EXPECT_EQ(t.Bind(), 1);
}

TEST(TextureTest, DestroyedTextureLeavesTheListenersEvenWithoutDevice) {
  auto d3d = CDirect3D::GetInstance();
  const size_t before = d3d->ListenerCount();
  {
    // The inner scope ends with the recording helper's destructor, which releases the device
    // object a second time after the explicit Release below.
    RecordingD3D recording;
    // Held by pointer so that the test can choose the moment of destruction.
    auto t = std::make_unique<CTexture>();
    ASSERT_EQ(t->Create(8, 8, kFormatA8R8G8B8, kPoolDefault, kUsageNone), 0);
    EXPECT_EQ(d3d->ListenerCount(), before + 1);
    // The device goes first (shutdown order), then the texture.
    d3d->Release();
    t.reset();
    EXPECT_EQ(d3d->ListenerCount(), before);
  }
  // The next notification must not reach the freed texture.
  d3d->NotifyAll(kNotifyAfterReset);
}

}  // namespace
}  // namespace velmora
