// The first writer of the differential tests' random scenes: valid statements drawn over the
// stage, flow, variable, particle and sound commands, with the story writer's commands beside them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "lookahead/story_writer.h"

namespace velmora::test {

// A random scene of valid statements. Timed effects that outlast their statement are given the
// wait that a script gives them (a finite quake a long wait, a path its own wait or a long one).
class SceneWriter {
 public:
  // `story`: the story writer's commands go in beside the statements (the seeds found before it
  // are written without); `pages`: its full-screen pages take their later forms too.
  explicit SceneWriter(uint32_t seed, bool story = true, bool pages = true)
      : rng_(seed), story_(seed, pages), with_story_(story) {}

  // Clears the text and resets the story writer, but the random engine and the message count carry
  // on. A second call on the same writer therefore gives a different scene, and repeating a scene
  // takes a new writer with the same seed and flags and the same number of calls.
  std::string Write() {
    out_.str("");
    story_.Reset();
    out_ << "bg_show " << Picture() << "\n";
    // Five to ten turns of the loop. A turn can put out several lines, since a statement may bring
    // story commands, a wait or an if block with it.
    const int statements = 5 + Below(6);
    bool called = false;
    for (int i = 0; i < statements; ++i) {
      // The call uses up a turn and is written at most once by this loop. Once it is out, the test
      // stops at `called` and no longer draws from the engine.
      if (!called && Below(12) == 0) {
        out_ << "call sub\n";
        called = true;
        continue;
      }
      Statement();
    }
    // Play that runs off the last statement must stop here, or it would fall into the routine
    // below.
    out_ << "end\n";
    // The routine the scene may call; run only through the call.
    out_ << "sub:\n";
    // The bound is drawn again at each test, between the statements. The first test passes
    // whatever is drawn, the second two times in three, the third one in three and the fourth
    // never, so there are one to three statements. Drawing the count once beforehand would change
    // the scenes that seeds give.
    for (int i = 0; i < 1 + Below(3); ++i) Statement();
    out_ << "return\n";
    return out_.str();
  }
  const std::map<int, int>& MenuSizes() const { return story_.MenuSizes(); }

 private:
  // Gives 0 to n - 1; n must be above 0, as it is the divisor. The standard fixes the engine's
  // sequence and the remainder is taken directly, so a seed gives the same draws with any standard
  // library. Adding, removing or reordering a draw changes everything written after it.
  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  int Picture() { return 10 + Below(6); }
  int Slot() { return 1 + Below(3); }
  // The list must not be empty. A name given twice is drawn twice as often: {"", "", ", fx(200)"}
  // adds the effect one time in three. The pointer stays good after the list is gone because the
  // callers pass string literals.
  const char* Pick(std::initializer_list<const char*> names) {
    return names.begin()[Below(static_cast<int>(names.size()))];
  }
  std::string Shake() { return std::to_string(1 + Below(6)); }

  // Writes one drawn statement with whatever has to follow it. The cases must cover 0 to 26: two
  // labels on one body double its chance, and the default takes only 26. A new case needs a larger
  // bound here, which changes the scenes of existing seeds.
  void Statement() {
    // The story writer is not handed this class's engine, so the statements drawn below are the
    // same for a seed with or without it.
    if (with_story_) story_.MaybeWrite(out_);
    switch (Below(27)) {
      case 0: out_ << Pick({"bg_show ", "bg_show_keep_chara ", "event_cg_show "}) << Picture() << "\n"; break;
      case 1:
      case 2: out_ << Pick({"chara_show_center ", "chara_show_left ", "chara_show_right "}) << Picture() << "\n"; break;
      // The first offset runs from -100 to 99, the second from 0 to 29.
      case 3:
        out_ << Pick({"chara_show_center_at ", "chara_show_left_at ", "chara_show_right_at "}) << Picture() << ", "
             << (Below(200) - 100) << ", " << Below(30) << "\n";
        break;
      case 4: out_ << Pick({"chara_hide_center", "chara_hide_left", "chara_hide_right", "chara_hide_all"}) << "\n"; break;
      case 5: {
        // Called once for each of the three places: -1 one time in three, 0 two times in nine,
        // otherwise a picture from 10 to 15.
        auto v = [&] { return std::to_string(Below(3) == 0 ? -1 : Below(3) == 0 ? 0 : Picture()); };
        out_ << "chara_show_three " << v() << ", " << v() << ", " << v() << Pick({"", "", ", fx(200)"}) << "\n";
        break;
      }
      case 6:
        // The slots are drawn independently, so a swap or a slide can name the same slot twice.
        switch (Below(4)) {
          case 0: out_ << "chara_change " << Below(4) << ", " << Picture() << "\n"; break;
          case 1: out_ << "chara_exit " << Slot() << "\n"; break;
          case 2: out_ << "chara_swap " << Slot() << ", " << Slot() << "\n"; break;
          default: out_ << "chara_slide " << Slot() << ", " << Picture() << ", " << Slot() << ", " << Picture() << "\n";
        }
        break;
      case 7: out_ << Pick({"filter_none", "filter_gray", "filter_sepia", "filter_negative"}) << "\n"; break;
      case 8:
        switch (Below(4)) {
          // The second number reaches 299, past the 255 at which the other overlay forms stop.
          case 0: out_ << "overlay_show " << Picture() << ", " << Below(300) << "\n"; break;
          case 1: out_ << "overlay_show_at " << Picture() << ", " << Below(256) << ", " << Below(50) << ", 7\n"; break;
          case 2: out_ << "overlay_hide\n"; break;
          default: out_ << "bg_overlay_show " << Picture() << ", " << Picture() << ", " << Below(256) << "\n";
        }
        break;
      case 9:
        // Endless quakes, and their stops with and without a count.
        switch (Below(4)) {
          case 0: out_ << "quake_screen fx(" << Pick({"220", "222", "223"}) << "), -1, " << Shake() << "\n"; break;
          case 1: out_ << "quake_screen fx(221), -1, 100\n"; break;
          case 2: out_ << "quake_screen fx(2)\n"; break;
          default: out_ << "quake_screen fx(2), " << Below(3) << "\n";
        }
        break;
      case 10:
        switch (Below(3)) {
          case 0:
            out_ << Pick({"quake_bg", "quake_center", "quake_left", "quake_right"}) << " fx("
                 << Pick({"220", "222", "223"}) << "), -1, " << Shake() << "\n";
            break;
          case 1: out_ << Pick({"quake_bg", "quake_center", "quake_left", "quake_right"}) << " fx(2)\n"; break;
          default:
            // A finite quake and the time it takes.
            out_ << "quake_screen fx(" << Pick({"220", "222"}) << "), " << 1 + Below(2) << ", 3\nwait 500\n";
        }
        break;
      case 11: {
        // Kept in a variable so that the wait written after the path names the same slot.
        const int slot = Slot();
        out_ << "motion_path " << slot << ", 50";
        // One to three pairs, with the bound drawn again at each test as in the routine of Write.
        for (int i = 0; i < 1 + Below(3); ++i) out_ << ", " << Below(200) << ", " << Below(40);
        out_ << "\n" << (Below(2) ? "motion_wait " + std::to_string(slot) : std::string("wait 300")) << "\n";
        break;
      }
      case 12: {
        // Masks in and out of 1-99, and the wipe.
        static constexpr int kMasks[] = {0, 30, 30, 100, 150, -3};
        // The bound of the draw has to match the number of entries in the table; 30 stands there
        // twice and so comes up twice as often.
        out_ << Pick({"mask_trans_0 ", "mask_trans_1 "}) << 1 + Below(2) << ", " << kMasks[Below(6)] << "\n";
        break;
      }
      case 13: out_ << "screen_wipe " << Below(2) << ", 0\n"; break;
      case 14:
        switch (Below(4)) {
          case 0: out_ << "layer_alpha_fade " << Below(5) << ", " << Below(256) << "\n"; break;
          case 1: out_ << "layer_alpha_fade " << Below(5) << ", " << Below(256) << ", 300, -1, " << 1 + Below(2) << "\n"; break;
          case 2: out_ << "layer_alpha_wait " << Below(5) << "\n"; break;
          default: out_ << "layer_tint_fade " << Below(5) << ", " << Below(256) << ", " << Below(256) << ", -1\n";
        }
        break;
      case 15:
        if (Below(2)) out_ << "layer_alpha_default " << Below(4) << ", " << Below(256) << "\n";
        else out_ << "layer_tint_default " << Below(5) << ", " << Below(256) << ", 20, " << Below(300) - 20 << "\n";
        break;
      case 16:
      {
        // Each with the wait a script gives it.
        const int layer = Below(5);
        // Each case ends with the name of its own wait and a space, and the shared line after the
        // switch adds the layer. Layer 2 gives "layer_move 2, 40, 10, 100" and then
        // "layer_move_wait 2". A new case has to end in the same way.
        switch (Below(3)) {
          case 0: out_ << "layer_move " << layer << ", " << Below(100) << ", " << Below(50) << ", 100\nlayer_move_wait "; break;
          case 1:
            out_ << "layer_zoom " << layer << ", " << 50 + Below(100) << ", " << 50 + Below(100) << ", 100\nlayer_zoom_wait ";
            break;
          default: out_ << "layer_rotate " << layer << ", 0, " << Below(400) << ", 100\nlayer_rotate_wait ";
        }
        out_ << layer << "\n";
        break;
      }
      case 17:
      case 18: {
        const int kind = 1 + Below(3);
        // The kind is part of the command's name, as in "particle2_start 4, 1".
        if (Below(2)) out_ << "particle" << kind << "_start " << Below(10) << ", " << Below(5) << "\n";
        else out_ << "particle" << kind << "_stop " << Pick({"", "0", "1", "1", "4"}) << "\n";
        break;
      }
      case 19:
        switch (Below(7)) {
          case 0: out_ << "bgm_play " << 1 + Below(5) << "\n"; break;
          case 1: out_ << "se_a_play " << 1 + Below(5) << Pick({"", ", mode(0)", ", mode(1)", ", mode(3)"}) << "\n"; break;
          case 2: out_ << "se_b_play_vol " << 1 + Below(5) << ", " << Below(100) << ", mode(" << Below(3) << ")\n"; break;
          case 3: out_ << Pick({"se_a_play_repeat ", "se_b_play_repeat "}) << 1 + Below(5) << ", 2, " << Below(100) << "\n"; break;
          case 4: out_ << Pick({"se_a_play_repeat_fade ", "se_b_play_repeat_fade "}) << 1 + Below(5) << ", 2, 300\n"; break;
          case 5: out_ << Pick({"se_a_stop_fade", "se_b_stop_fade"}) << Pick({"", " 0", " 500"}) << "\n"; break;
          default: out_ << Pick({"bgm_stop", "se_a_stop", "se_b_stop"}) << "\n";
        }
        break;
      case 20:
        // Only L1 to L3 are written, the same variables that the if statement and the choice by
        // value read, so earlier statements can decide which branch runs.
        out_ << Pick({"set L", "add L", "mul L"}) << 1 + Below(3) << ", " << Below(9) << "\n";
        break;
      case 21:
        out_ << "if L" << 1 + Below(3) << " == " << Below(4) << "\n";
        // The nested statement can itself be an if. Each level writes its own endif after its
        // contents, so the blocks close in the right order.
        Statement();
        if (Below(2)) {
          out_ << "else\n";
          Statement();
        }
        out_ << "endif\n";
        break;
      case 22: out_ << "wait " << 17 * (1 + Below(6)) << "\n"; break;
      // The player's waits: a message read on, and a click.
      case 23: out_ << "msg #" << ++message_ << " \"m\"\n"; break;
      case 24: out_ << "wait_click\n"; break;
      // Choice items by label, by value and both; the ninth and later are dropped.
      case 25:
        // The label `sub` can be named even in a scene without a call, because Write puts the
        // routine out every time.
        switch (Below(3)) {
          case 0: out_ << "choice_add sub, \"c" << Below(9) << "\"\n"; break;
          case 1: out_ << "choice_add " << Below(9) << ", \"a long item text of more than nineteen\"\n"; break;
          default: out_ << "choice_add L" << 1 + Below(3) << ", \"v\", sub\n";
        }
        break;
      default: out_ << "screen_clear" << (Below(2) ? " fx(201)" : "") << "\n";
    }
  }

  std::mt19937 rng_;
  StoryWriter story_;
  bool with_story_;
  std::ostringstream out_;
  // Raised before use, so the first message is #1, and never set back, so this class does not
  // repeat a number across the scenes of one writer.
  int message_ = 0;
};

}  // namespace velmora::test
