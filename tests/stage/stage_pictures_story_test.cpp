// The sample story's stage section on the built sample game: every picture and mask it names is
// in the archives, the gallery learns its event pictures, and the section leaves the stage empty.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/ustring.h"
#include "files/file_cache.h"
#include "files/paths.h"
#include "graphics/parts_pictures.h"
#include "graphics/visual_slots.h"
#include "graphics/visuals_fixture.h"
#include "savedata/cg_table.h"
#include "stage_pictures_harness.h"
#include "support/test_paths.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Runs the stage section of the real sample script against the built archives, with pictures read
// through real visual slots over a recording Direct3D device. SetUp swaps the base directory, the
// slots and the picture service under the base fixture, and TearDown undoes this. The test steps
// the interpreter one statement at a time up to a label, while a frame callback notes what was on
// stage.
class SampleStoryStage : public PictureStageTest {
 protected:
  void SetUp() override {
    PictureStageTest::SetUp();
    const fs::path sample = test::SampleDir();
    if (!fs::exists(sample / "data4.pak")) GTEST_SKIP() << "the sample game is not built in " << sample;
    std::ifstream in(test::SourceDir() / "sample/story/TAK00001.txt", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    story = text.str();
    previous = GetBaseDirectory();
    // The cache is cleared after the switch, so that nothing cached under the old directory
    // answers for the sample's files.
    SetBaseDirectory(Utf8ToUtf16(sample.string()));
    ClearFileCache();
    d3d = std::make_unique<RecordingD3D>();
    ASSERT_EQ(d3d->result, 0);
    CVisualSlots::SetCurrent(&slots);
    // Only the picture service is replaced; the others stay as the base fixture installed them.
    PartsServices services = GetPartsServices();
    services.pictures = std::make_shared<CSlotPictures>();
    InstallPartsServices(services);
  }
  void TearDown() override {
    PictureStageTest::TearDown();
    // The slots let go of their pictures while they are still current and the device still exists.
    for (int i = 0; i < kVisualSlotCount; ++i) slots.Release(i);
    CVisualSlots::SetCurrent(nullptr);
    d3d.reset();
    // A skipped or failed SetUp leaves the story empty; the directory was then never switched and
    // previous holds nothing to restore.
    if (!story.empty()) {
      SetBaseDirectory(previous);
      ClearFileCache();
    }
  }

  std::string story;
  std::u16string previous;
  CVisualSlots slots;
  std::unique_ptr<RecordingD3D> d3d;
};

TEST_F(SampleStoryStage, ShowsEveryPictureItNamesAndEndsOnAnEmptyStage) {
  auto r = assembler::AssembleText(story, 1);
  ASSERT_TRUE(r.Ok) << r.ErrorText();
  ASSERT_EQ(r.Scripts[0].Labels.count("stage_end"), 1u);
  const uint32_t end = r.Scripts[0].Labels.at("stage_end");
  Load(story);
  // Skipping: every transition takes its end at once, so the section runs in a few frames.
  SkipMode = 1;
  uint32_t statements = 0;
  bool sawCharacters = false, sawOverlay = false, sawMask = false;
  host.on_frame = [&](uint32_t) {
    // All three characters must be up in the same frame. The flags latch because the stage is
    // empty again by the end.
    sawCharacters = sawCharacters || (Part(1759).used && Part(1763).used && Part(1767).used);
    sawOverlay = sawOverlay || Part(OverlayPicturePart).used;
    sawMask = sawMask || (Part(RulePicturePart).used && Part(RulePicturePart).effect == EffectRule);
  };
  // The limit stops a script that never reaches the label; the assertion below then reports it.
  while (VmState.Pc != end && statements < 2000 && !TitleReturnRequest) {
    RunNext();
    ++statements;
  }
  ASSERT_EQ(VmState.Pc, end) << "after " << statements << " statements";
  for (const char16_t* failure : {u"vis_read_palchgで失敗", u"vis_readで失敗", u"CVisual"})
    EXPECT_FALSE(log.Contains(failure)) << log.Dump();
  EXPECT_TRUE(sawCharacters);
  EXPECT_TRUE(sawOverlay);
  EXPECT_TRUE(sawMask);
  EXPECT_TRUE(IsCgSeen(SystemData, 0, 0));  // 505
  EXPECT_TRUE(IsCgSeen(SystemData, 1, 0));  // 541
  for (int slot : {1, 2, 3, 4, 6, 13, 17}) EXPECT_EQ(VmState.VisualImageNumbers[slot], 0u) << slot;
  for (int i = 0; i < kPartCount; ++i) ASSERT_EQ(Part(i).used, 0) << i;
}

}  // namespace
}  // namespace velmora::test
