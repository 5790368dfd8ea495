// The look-ahead's stage shadows: end states written at once into the run's state.
#include <array>
#include <functional>

#include "lookahead_fixture.h"
#include "story/stage_snapshot.h"

namespace velmora::test {
namespace {

// The tests here judge a run by the stage it leaves behind. Run plays a short script to its end,
// and Layer reads one stage layer back out of VmState. Reset must come before each Run, as the
// stage otherwise carries over.
class LookaheadStageTest : public LookaheadTest {
 protected:
  void SetUp() override {
    LookaheadTest::SetUp();
    Reset();
  }
  void Reset() {
    std::memset(&VmState, 0, sizeof VmState);
    // A layer's default tint is taken over by the pictures shown on it. With the zeros of the line
    // before, they would end black and with alpha 0, so the defaults start at full value.
    std::memset(VmState.LayerTints, 255, sizeof VmState.LayerTints);
    TitleReturnRequest = 0;
    SystemData.EffectsOn = 1;
  }
  void Run(const std::string& text) {
    // The end statement is added here, so the rows give only the commands they are about.
    Load(text + "\nend");
    RunSearch(CSearchScript::ReplayToTarget, 99, 0);
  }
  // Stage layer 0 background, 1-3 character slots, 4 overlay.
  static LayerRecord Layer(int layer) {
    // The snapshot keeps the overlay first and the background in entry 4, while character slots
    // 1-3 keep their numbers. VisualImageNumbers has a different order: the background is also 4,
    // but the overlay is 6.
    static constexpr int kEntry[5] = {4, 1, 2, 3, 0};
    // The snapshot is read anew from VmState at each call, so a check sees the state as the run
    // left it.
    return ReadStageSnapshot(VmState).Layers[kEntry[layer]];
  }
};

TEST_F(LookaheadStageTest, CharacterSlotsTable) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void()> check;
  };
  // The three-picture forms name their pictures from left to right, but the slots are numbered
  // differently: the centre is 1, the left 2 and the right 3. After chara_show_three 11, 12, 13,
  // slot 2 holds 11, slot 1 holds 12 and slot 3 holds 13.
  const Case cases[] = {
      {"chara_change with slot 0 takes the first free slot and arranges both",
       "chara_show_center 10\nchara_change 0, 20",
       [] {
         // Picture 10 already takes slot 1, so 20 goes to slot 2. With two pictures showing, the
         // left one rests at -150 and the centre one moves from the middle to 150.
         EXPECT_EQ(VmState.VisualImageNumbers[2], 20u);
         EXPECT_EQ(Layer(2).x, -150);
         EXPECT_EQ(Layer(1).x, 150);
       }},
      {"a slot operand outside 1-3 counts as none", "chara_show_center 10\nchara_change 7, 20",
       [] { EXPECT_EQ(VmState.VisualImageNumbers[2], 20u); EXPECT_EQ(VmState.VisualImageNumbers[1], 10u); }},
      {"chara_exit of slot 3 of three", "chara_show_three 11, 12, 13\nchara_exit 3",
       [] {
         // Taking the right picture away leaves two, which close up from their places for three to
         // the places for two.
         EXPECT_EQ(VmState.VisualImageNumbers[3], 0u);
         EXPECT_EQ(Layer(3).used, 0);
         EXPECT_EQ(Layer(2).x, -150);
         EXPECT_EQ(Layer(1).x, 150);
       }},
      {"chara_swap with a slot outside 1-3 leaves the stage", "chara_show_three 11, 12, 13\nchara_swap 4, 3",
       [] {
         // The left picture is still at its place for three, -225, so the refused swap has not
         // rearranged the stage either.
         EXPECT_EQ(VmState.VisualImageNumbers[3], 13u);
         EXPECT_EQ(Layer(2).x, -225);
       }},
      {"chara_swap of 3 and 1 with slot 2 showing", "chara_show_three 11, 12, 13\nchara_swap 3, 1",
       [] {
         // Both slots named in the swap end up empty. Picture 11 in slot 2 is then alone and moves
         // to the middle, although it keeps its slot.
         EXPECT_EQ(Layer(3).used, 0);
         EXPECT_EQ(Layer(1).used, 0);
         EXPECT_EQ(Layer(2).x, 0);
         EXPECT_EQ(VmState.VisualImageNumbers[2], 11u);
       }},
      {"narrow show records its frame", "chara_show_left_narrow 30, 0",
       [] {
         EXPECT_EQ(VmState.VisualImageNumbers[2], 30u);
         EXPECT_EQ(Layer(2).used, 1);
         // The narrow frame rests at -116 and not at the -225 of the ordinary left show, so the
         // form of the show decides the place as well as the width.
         EXPECT_EQ(Layer(2).x, -116);
         EXPECT_EQ(Layer(2).width, 512);
         EXPECT_EQ(Layer(2).pivotX, 256);  // zoom and rotation turn about the narrow frame's centre
       }},
      {"wide show at a place", "chara_show_right_wide_at 31, 40, 50, 0",
       [] {
         EXPECT_EQ(VmState.VisualImageNumbers[3], 31u);
         EXPECT_EQ(Layer(3).x, 40);
         EXPECT_EQ(Layer(3).y, 50);
       }},
      // The keep forms set no part up: an empty slot stays unused, a shown one takes the layer's
      // default tint as every single show ends in.
      {"a kept show on an empty slot records the picture only", "chara_show_left_narrow 30, 1",
       [] {
         EXPECT_EQ(VmState.VisualImageNumbers[2], 30u);
         EXPECT_EQ(Layer(2).used, 0);
       }},
      {"a kept show over a shown picture takes the default tint",
       "chara_show_left_at 5, 40, 7\nlayer_tint_default 2, 10, 20, 30\nlayer_alpha_default 2, 99\nchara_show_left_wide 6, 1",
       [] {
         // The defaults are changed while picture 5 is showing and take effect with the next show.
         // Picture 6 then keeps the place of picture 5, x 40, but takes the new alpha and colour.
         EXPECT_EQ(VmState.VisualImageNumbers[2], 6u);
         EXPECT_EQ(Layer(2).x, 40);
         EXPECT_EQ((std::array<int, 4>{Layer(2).A, Layer(2).R, Layer(2).G, Layer(2).B}), (std::array<int, 4>{99, 10, 20, 30}));
       }},
      {"kept three, faded in, take the default tint",
       "chara_show_three 0, 5, 0\nlayer_tint_default 1, 10, 20, 30\nchara_show_three_narrow 0, 6, 0, 1, fx(200)",
       [] { EXPECT_EQ((std::array<int, 3>{Layer(1).R, Layer(1).G, Layer(1).B}), (std::array<int, 3>{10, 20, 30})); }},
      {"kept three at once keep their colour",
       "chara_show_three 0, 5, 0\nlayer_tint_default 1, 10, 20, 30\nchara_show_three_narrow 0, 6, 0, 1",
       [] { EXPECT_EQ(Layer(1).R, 255); }},
      // A picture taken away goes with its part whole, as live play clears it: a kept show there
      // under a quake rests where the empty part stands, not where the old picture stood.
      {"a kept show on a slot emptied under a quake rests at 0",
       "chara_show_left_at 11, 40, 5\nchara_hide_left\nquake_screen fx(220), -1, 4\nchara_show_left_wide 12, 1",
       [] {
         // The picture number is recorded although the part stays unused. The quake stores a
         // resting place, and 40, 5 there would mean that the hidden picture's part had been left
         // behind.
         EXPECT_EQ(VmState.VisualImageNumbers[2], 12u);
         EXPECT_EQ(Layer(2).used, 0);
         EXPECT_EQ((std::array<int16_t, 2>{VmState.QuakeScreen.BaseX[7], VmState.QuakeScreen.BaseY[7]}),
                   (std::array<int16_t, 2>{0, 0}));
       }},
      {"narrow three", "chara_show_three_narrow 1, 2, 3, 0",
       [] {
         // The middle one of the three numbers belongs to slot 1, in the narrow form too.
         EXPECT_EQ(VmState.VisualImageNumbers[1], 2u);
         EXPECT_EQ(Layer(3).x, 244);
       }},
      {"bg_show clears the characters and the overlay", "chara_show_left 5\noverlay_show 9\nbg_show 100",
       [] {
         EXPECT_EQ(VmState.VisualImageNumbers[2], 0u);
         EXPECT_EQ(VmState.VisualImageNumbers[6], 0u);
         EXPECT_EQ(VmState.VisualImageNumbers[4], 100u);
       }},
      {"bg_show_keep_chara keeps them", "chara_show_left 5\noverlay_show 9\nbg_show_keep_chara 100",
       [] {
         // The pair of rows differs only in the command: the same left picture and overlay are
         // gone after bg_show and still there here.
         EXPECT_EQ(VmState.VisualImageNumbers[2], 5u);
         EXPECT_EQ(VmState.VisualImageNumbers[6], 9u);
       }},
      {"screen_clear to white", "bg_show 100\nscreen_clear fx(201)",
       [] { EXPECT_EQ(VmState.VisualImageNumbers[4], 60129u); }},
      {"bg_movie with a negative number keeps the movie and clears the characters",
       "bg_movie 7, 3, mode(1)\nchara_show_center 5\nbg_movie -1",
       [] {
         // The number holds 7 in its upper half and 3 in its lower half, with the top bit set. The
         // later call with -1 must leave it unchanged while it still empties the character slots.
         EXPECT_EQ(VmState.VisualImageNumbers[4], 0x80070003u);
         EXPECT_EQ(VmState.VisualImageNumbers[1], 0u);
       }},
      {"the wipe in leaves its cover on the rule slot", "screen_wipe 1, 0",
       [] { EXPECT_EQ(VmState.VisualImageNumbers[17], 201u); EXPECT_EQ(ReadStageSnapshot(VmState).RulePart.used, 1); }},
      {"mask transition kind 1 of set 1", "mask_trans_1 1, 5",
       [] {
         EXPECT_EQ(VmState.VisualImageNumbers[17], 60104u);
         EXPECT_EQ(ReadStageSnapshot(VmState).RulePart.effect, 10);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Run(c.text);
    c.check();
  }
}

TEST_F(LookaheadStageTest, LayerEffectsQuakesAndPathsTable) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void()> check;
  };
  // The pairs are (i, i + 1000), so the last point kept tells where the list was cut. A pair split
  // in the middle would break the distance of 1000.
  std::string path = "chara_show_center 5\nmotion_path 1, 4";
  for (int i = 0; i < 250; ++i) path += ", " + std::to_string(i) + ", " + std::to_string(i + 1000);
  // Turns end on an angle from 0 to 359: 0 to -90 gives 270, and 270 to -1 gives 359. An overlay
  // scrolled in along one axis ends at 0 on that axis and keeps its given place on the other.
  const Case cases[] = {
      {"alpha fade then its wait keeps the target", "chara_show_center 5\nlayer_alpha_fade 1, 200, 500\nlayer_alpha_wait 1",
       [] { EXPECT_EQ(Layer(1).A, 200); }},
      {"an endless screen quake is recorded", "quake_screen fx(220), -1, 0",
       [] {
         EXPECT_EQ(VmState.QuakeScreen.State, 1);
         // The operand -1 means without end and is kept in 16 bits as 0xFFFF. The strength 0 given
         // with it is raised to 1.
         EXPECT_EQ(VmState.QuakeScreen.Count, 0xFFFF);
         EXPECT_EQ(VmState.QuakeScreen.Amplitude, 1);
       }},
      // A finite quake runs while its frames last (see below) and has run out when the player reads on.
      {"a finite quake is over at a wait for the player", "quake_screen fx(220), 5\nwait_click",
       [] { EXPECT_EQ(VmState.QuakeScreen.State, 0); }},
      {"a stop after an endless quake", "quake_screen fx(222), -1\nquake_screen fx(2), 0",
       [] { EXPECT_EQ(VmState.QuakeScreen.State, 0xFF); }},
      {"a motion path of 250 pairs keeps 200", path,
       [] {
         // Points 0 to 199 are kept and the other 50 dropped, so the path ends at (199, 1199).
         // Paths are indexed by slot less one: entry 0 belongs to slot 1.
         EXPECT_EQ(VmState.MotionPaths.PointsLeft[0], 200);
         EXPECT_EQ(VmState.MotionPaths.LastX[0], 199);
         EXPECT_EQ(VmState.MotionPaths.LastY[0], 1199);
       }},
      {"a path's wait leaves the picture at the path's end", "chara_show_left 5\nmotion_path 2, 4, 10, 20, -30, 40\nmotion_wait 2",
       [] {
         // The wait uses up the remaining points and puts the picture on the last one, (-30, 40),
         // not on the first.
         EXPECT_EQ(VmState.MotionPaths.PointsLeft[1], 0);
         EXPECT_EQ(Layer(2).x, -30);
         EXPECT_EQ(Layer(2).y, 40);
       }},
      {"a wait without a path moves nothing", "chara_show_left 5\nmotion_wait 2", [] { EXPECT_EQ(Layer(2).x, -225); }},
      {"an unknown cell inside a path ends its points, as live play ends them",
       "chara_show_center 5\nop motion_path 1, 4, 10, 20, cell(0x000000A3), 30, 40\nset L1, 1",
       [] {
         // The path keeps only (10, 20); the pair behind the unknown cell is not taken. L1 = 1
         // shows that the run still finds the next statement.
         EXPECT_EQ(VmState.MotionPaths.LastX[0], 10);
         EXPECT_EQ(VmState.Locals[1], 1);
       }},
      {"zoom, rotation and move", "bg_show 100\nlayer_zoom 0, 150, 50, 10, 20\nlayer_rotate 0, 0, 370\nlayer_move 0, 5, 6",
       [] {
         EXPECT_EQ(Layer(0).scaleX, 150.0f);
         EXPECT_EQ(Layer(0).pivotX, 20);
         // Angles are kept within one turn, so 370 is stored as 370 - 360 = 10.
         EXPECT_EQ(Layer(0).angle, 10);
         EXPECT_EQ(Layer(0).y, 6);
       }},
      // Timed effects still running when their slot gets a new picture carry on to it, as the
      // part's fade and animations do; after a wait long enough they have ended on the old one.
      {"a fade still running carries on to the new picture",
       "chara_show_center 11\nlayer_alpha_fade 1, 90, 800\nchara_show_center 12\nwait 1000",
       [] {
         // The fade over 800 is still running when picture 12 appears and ends within the wait of
         // 1000, so the new picture ends at 90. Step 0 says the fade is over. Fades are indexed by
         // the layer itself, unlike the paths.
         EXPECT_EQ(Layer(1).A, 90);
         EXPECT_EQ(VmState.AlphaFades.Step[1], 0);
       }},
      {"a fade ended before the new picture leaves it at its default",
       "chara_show_center 11\nlayer_alpha_fade 1, 90, 800\nwait 1000\nchara_show_center 12\nwait 1000",
       [] { EXPECT_EQ(Layer(1).A, 255); }},
      {"a tint fade still running carries on, -1 keeping its component",
       "chara_show_center 11\nlayer_tint_fade 1, 10, -1, 30, 800\nchara_show_center 12\nwait 1000",
       [] { EXPECT_EQ((std::array<int, 3>{Layer(1).R, Layer(1).G, Layer(1).B}), (std::array<int, 3>{10, 255, 30})); }},
      {"a zoom still running ends on the new background", "bg_show 11\nlayer_zoom 0, 40, 99, 800\nbg_show 15",
       [] { EXPECT_EQ((std::array<float, 2>{Layer(0).scaleX, Layer(0).scaleY}), (std::array<float, 2>{40, 99})); }},
      {"a zoom at once is over before the next show waits its frame", "bg_show 11\nlayer_zoom 0, 40, 99\nbg_show 15",
       [] { EXPECT_EQ(Layer(0).scaleX, 100.0f); }},
      {"a move still running ends on the new picture", "chara_show_left 11\nlayer_move 2, 30, 40, 800\nchara_show_left 12",
       [] { EXPECT_EQ((std::array<int, 2>{Layer(2).x, Layer(2).y}), (std::array<int, 2>{30, 40})); }},
      {"a path still running carries on to the new picture",
       "chara_show_right 11\nmotion_path 3, 800, 6, 0, 115, 2\nchara_show_right_at 10, -112, 128\nwait 5000",
       [] { EXPECT_EQ((std::array<int, 2>{Layer(3).x, Layer(3).y}), (std::array<int, 2>{115, 2})); }},
      {"a path is over once the player read on", "chara_show_right 11\nmotion_path 3, 800, 6, 0, 115, 2\nwait_click\n"
       "chara_show_right_at 10, -112, 128",
       [] {
         // The click wait ends the path on picture 11. The new picture then stands at its own
         // place, -112, 128, and is not drawn to the path's end at 115, 2.
         EXPECT_EQ((std::array<int, 2>{Layer(3).x, Layer(3).y}), (std::array<int, 2>{-112, 128}));
         EXPECT_EQ(VmState.MotionPaths.PointsLeft[2], 0);
       }},
      {"a finite quake runs until its frames have passed", "chara_show_left 11\nquake_screen fx(223), 1, 6\nquake_left fx(222), -1",
       [] { EXPECT_EQ(VmState.QuakeLayers.State[2], 0); }},
      {"a finite quake that has run out lets a layer quake start",
       "chara_show_left 11\nquake_screen fx(223), 1, 6\nwait 300\nquake_left fx(222), -1",
       [] {
         // A running screen quake keeps a layer quake from starting, as the row before shows with
         // State 0. The wait of 300 is long enough for the six counts to run out, so here the left
         // picture's quake starts.
         EXPECT_EQ(VmState.QuakeScreen.State, 0);
         EXPECT_EQ(VmState.QuakeLayers.State[2], 1);
       }},
      {"a rotation waited for is over", "chara_show_left 11\nlayer_rotate 2, 0, 90, 800\nlayer_rotate_wait 2\nchara_show_left 12",
       [] { EXPECT_EQ(Layer(2).angle, 0); }},
      // Both angles signed, as the part turns: toward a smaller angle the end stays positive.
      {"a turn to a negative angle ends where the part ends it", "chara_show_center 5\nlayer_rotate 1, 0, -90, 300",
       [] { EXPECT_EQ(Layer(1).angle, 270); }},
      {"a turn down to -1 from 270", "chara_show_center 5\nlayer_rotate 1, 270, -1, 300",
       [] { EXPECT_EQ(Layer(1).angle, 359); }},
      {"a negative start turns from where the picture stands",
       "chara_show_center 5\nlayer_rotate 1, 0, 200\nlayer_rotate 1, -1, 100",
       [] { EXPECT_EQ(Layer(1).angle, 100); }},
      {"a placed overlay scrolled in from the top ends at y 0", "overlay_show_at 15, 200, -146, -128, fx(240), 100",
       [] { EXPECT_EQ((std::array<int, 2>{Layer(4).x, Layer(4).y}), (std::array<int, 2>{-146, 0})); }},
      {"a placed overlay scrolled in from the right ends at x 0", "overlay_show_at 15, 200, -146, -128, fx(239), 100",
       [] { EXPECT_EQ((std::array<int, 2>{Layer(4).x, Layer(4).y}), (std::array<int, 2>{0, -128})); }},
      {"a background brought in through blinds ends opaque", "layer_alpha_default 0, 228\nbg_show 12, fx(230), 100",
       [] { EXPECT_EQ(Layer(0).A, 255); }},
      {"a background shown at once takes the default alpha", "layer_alpha_default 0, 228\nbg_show 12",
       [] { EXPECT_EQ(Layer(0).A, 228); }},
      {"default tint applies to the next show", "layer_tint_default 1, 10, 20, 300\nchara_show_center 5",
       [] {
         // Components are held to 255: 300 becomes 255 and does not wrap round to 44. The default
         // is set before any picture shows and waits for the next one.
         EXPECT_EQ(Layer(1).R, 10);
         EXPECT_EQ(Layer(1).B, 255);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows change default tints and leave quakes and fades running. Without this they would reach
    // into the next row.
    Reset();
    Run(c.text);
    c.check();
  }
}

}  // namespace
}  // namespace velmora::test
