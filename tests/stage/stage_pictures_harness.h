// The stage frame harness with the picture commands installed and the rule mask's loads kept.
#pragma once
#include "stage/stage_screen.h"
#include "stage_harness.h"

namespace velmora::test {

// Records the path of each rule mask load and counts the releases, so picture command tests can
// check both without real files; the fixture below puts it in place of the stage harness's
// pictures.
class RulePictures : public RecordingPictures {
 public:
  int LoadRuleWork(std::u16string_view path) override {
    rules.emplace_back(path);
    return 0;
  }
  void ReleaseRuleWork() override { ++ruleReleases; }
  std::vector<std::u16string> rules;
  int ruleReleases = 0;
};

class PictureStageTest : public StageTest {
 protected:
  // The base set-up comes first, then only the pictures entry of its services is replaced and the
  // rest stay.
  void SetUp() override {
    StageTest::SetUp();
    rulePictures = std::make_shared<RulePictures>();
    pictures = rulePictures;
    PartsServices services = GetPartsServices();
    services.pictures = rulePictures;
    InstallPartsServices(services);
    InstallStagePictureCommands();
  }
  void FreshPictures() {
    TearDown();
    SetUp();
  }
  static uint8_t A(int index) { return Part(index).A; }

  std::shared_ptr<RulePictures> rulePictures;
};

}  // namespace velmora::test
