// One scene, three ways to its target statement: the live interpreter with the real stage
// commands, the look-ahead replaying from the start (as a rewind does), and the live state saved,
// loaded and rebuilt. The picture numbers and filters, the layer records, the state bytes the
// rebuild reads and the five layer parts must agree; the look-ahead's state rebuilt (the rest of
// a rewind) must give the live layer parts too.
#include "lookahead/three_way_fixture.h"
#include "script/script_host.h"
#include "stage/stage_movie.h"

namespace velmora::test {
namespace {

// The script text of a case runs up to the label target, and the statements after it are chosen to
// undo or change what the scene built, so a run that went one statement too far would show it.
// RunCase calls the case's lambda on the live state before the other two runs. That pins the
// expected stage by number, because a comparison alone would also pass if all three sides were
// equally wrong.
TEST_F(ThreeWayTest, LiveLookaheadAndRebuiltSaveAgreeOnTheStage) {
  // What follows the target must not reach any of the three.
  const Case cases[] = {
      {"backgrounds, characters, filters, the overlay, music and a looping effect",
       "bg_show 10\nfilter_sepia\nchara_show_left 11\nfilter_none\nchara_show_right_at 12, 300, 5\n"
       "filter_gray\nchara_show_center 13\nfilter_none\noverlay_show 14, 200\nbgm_play_vol 3, 40\n"
       "se_a_play 5, mode(1)\nbg_show_keep_chara 15\n"
       "target: set L90, 1\nbg_show 10\nbgm_stop\nse_a_stop",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The visual slots run centre, left, right, background and then 6 for the overlay. So the
         // 13 shown last by chara_show_center comes first and the 11 of chara_show_left second.
         // Slot 4 holds 15 because bg_show_keep_chara replaced background 10 and left slots 1 to 3
         // as they were.
         EXPECT_EQ((std::array<uint32_t, 5>{s.VisualImageNumbers[1], s.VisualImageNumbers[2], s.VisualImageNumbers[3],
                                            s.VisualImageNumbers[4], s.VisualImageNumbers[6]}),
                   (std::array<uint32_t, 5>{13, 11, 12, 15, 14}));
         // A slot keeps the filter that was in force when its picture was shown. The left
         // character was shown under filter_sepia, which is 2, and the centre under filter_gray,
         // which is 1. The filter_none statements that follow do not change pictures already on
         // the stage. A rebuild loads the pictures again and needs these numbers to colour them
         // alike.
         EXPECT_EQ((std::array<uint8_t, 2>{s.VisualColorFilters[1], s.VisualColorFilters[2]}),
                   (std::array<uint8_t, 2>{1, 2}));
         // Layer record 3 is the right character, placed at 300 by the script instead of at its
         // usual place.
         EXPECT_EQ(snap.Layers[3].x, 300);
         // Layer record 0 is the overlay and record 4 the background, the reverse of the layer
         // numbers the script commands take.
         EXPECT_EQ(snap.Layers[0].A, 200);
         // The music, its volume and the looping effect are part of the state too. The bgm_stop
         // and se_a_stop after the target would clear them if a run passed it.
         EXPECT_EQ(s.BgmNo, 3);
         EXPECT_EQ(s.SceneBgmVolume, 40);
         EXPECT_EQ(s.SeALoop, 1);
       }},
      {"tints, fades and a mask transition left on the screen",
       "bg_show 10\nlayer_tint_default 1, 10, 20, 30\nlayer_alpha_default 2, 128\nchara_show_center 11\n"
       "chara_show_left 12\nlayer_alpha_fade 0, 100, 200\nlayer_alpha_wait 0\n"
       "layer_tint_fade 1, 50, 60, 70, 200\nlayer_tint_wait 1\nlayer_move 2, 30, 40, 100\nlayer_move_wait 2\n"
       "mask_trans_0 1, 30\n"
       "target: set L90, 1\nmask_trans_0 2\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // Mask 30 is recorded as picture 60029 in the rule slot. A recorded picture there is also
         // what makes ExpectSameRecords compare the rule part at all, so this check keeps that
         // comparison from being skipped.
         EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 60029u);
         EXPECT_EQ(snap.RulePart.used, 1);
         // LayerTints holds a layer's defaults in the order alpha, red, green, blue. Index 1 of
         // layer 1 is therefore the red 10 of layer_tint_default, and index 0 of layer 2 the 128
         // of layer_alpha_default.
         EXPECT_EQ(s.LayerTints[1][1], 10);
         EXPECT_EQ(s.LayerTints[2][0], 128);
         // The finished tint fade changed the shown colour to 50, 60, 70 while the default red
         // above stayed 10. What a layer shows and what its next picture will be given are stored
         // apart, and both have to survive a rewind.
         EXPECT_EQ((std::array<uint8_t, 3>{snap.Layers[1].R, snap.Layers[1].G, snap.Layers[1].B}),
                   (std::array<uint8_t, 3>{50, 60, 70}));
         // layer_alpha_fade 0 works on the background, so its result of 100 is read from record 4.
         // EndlessFade and EndlessTint make the same exchange of 0 and 4 when they look up a
         // record's fade.
         EXPECT_EQ(snap.Layers[4].A, 100);
         EXPECT_EQ(snap.Layers[2].x, 30);
       }},
      {"an endless screen quake and particles over a background with its overlay",
       "bg_overlay_show 10, 14, 90\nfilter_negative\nchara_show_center 11\nfilter_none\n"
       "particle1_start 3, 10, 1, 2, 3\nquake_screen fx(220), -1, 4\nse_b_play_vol 6, 60, mode(1)\n"
       "target: set L90, 1\nparticle1_stop\nquake_screen fx(2)",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // Only the character was shown between filter_negative and filter_none, so slot 1 has
         // filter 3.
         EXPECT_EQ(s.VisualColorFilters[1], 3);
         EXPECT_EQ(s.VisualImageNumbers[6], 14u);
         EXPECT_EQ(snap.Layers[0].A, 90);
         EXPECT_EQ(s.Particles.Kind, 1);
         EXPECT_EQ(s.QuakeScreen.State, 1);
         // The count of -1 is kept in 16 bits as 0xFFFF and means a quake without end. It
         // therefore still runs at the target, whatever time the live run took to get there, and
         // its State stays 1.
         EXPECT_EQ(s.QuakeScreen.Count, 0xFFFF);
         EXPECT_EQ(s.SeBLoop, 1);
       }},
      {"an endless layer quake, particles of the second kind and placed characters",
       "bg_show 13\nchara_show_left_at 11, -50, 0\nchara_show_center_at 12, 30, 40\n"
       "particle2_start 4, 2\nquake_left fx(220), -1, 5\nbgm_play 3\n"
       "target: set L90, 1\nchara_hide_center\nparticle2_stop",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         EXPECT_EQ(snap.Layers[1].x, 30);
         EXPECT_EQ(snap.Layers[2].x, -50);
         EXPECT_EQ(s.Particles.Kind, 2);
         // QuakeLayers is indexed by visual slot, so quake_left sets entry 2. The rest position of
         // the same character lies at index 4 * (2 - 1) + 3 = 7 of BaseX and BaseY, which
         // ExpectSameRecords compares while the state is 1.
         EXPECT_EQ(s.QuakeLayers.State[2], 1);
         EXPECT_EQ(s.BgmNo, 3);
       }},
      {"the group commands, a screen clear to white and a new mask",
       "bg_show 10\nchara_show_center 11\nchara_change 0, 12\nchara_change 0, 13\nchara_exit 1\n"
       "overlay_show_at 14, 100, 10, 20\nscreen_clear fx(201)\nchara_show_right 15\n"
       "target: set L90, 1\nbg_show 11",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // A screen clear with fx(201) leaves picture 60129 in the background slot. A plain
         // screen_clear leaves the slot at 0 instead, as a later scene checks, so the two have to
         // be recorded differently.
         EXPECT_EQ(s.VisualImageNumbers[4], 60129u);
         // Both numbers are 0 exactly when their bitwise or is 0: the clear took the centre and
         // left characters. The 15 in slot 3 was shown after it.
         EXPECT_EQ(s.VisualImageNumbers[1] | s.VisualImageNumbers[2], 0u);
         EXPECT_EQ(s.VisualImageNumbers[3], 15u);
         // The overlay's record still has the x of overlay_show_at, so the clear did not take the
         // overlay away.
         EXPECT_EQ(snap.Layers[0].x, 10);
       }},
      {"a slide, a swap, zoom, rotation and a finished motion path",
       "bg_show 10\nchara_show_center 11\nchara_show_left 12\nchara_slide 2, 13, 3, 14\nchara_swap 1, 3\n"
       "overlay_show 15, 255\nlayer_zoom 4, 150, 80, 100, 10, 20\nlayer_zoom_wait 4\n"
       "layer_rotate 0, 0, 370, 100\nlayer_rotate_wait 0\nchara_show_center 11\n"
       "motion_path 1, 100, 10, 20, 30, 40\nmotion_wait 1\nse_a_play_vol 5, 70, mode(1)\nwait 500\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The 11 in the centre comes from the second chara_show_center, run after the slide and
         // the swap. The 13 on the left can only come from chara_slide, and the right slot ends
         // empty.
         EXPECT_EQ((std::array<uint32_t, 3>{s.VisualImageNumbers[1], s.VisualImageNumbers[2], s.VisualImageNumbers[3]}),
                   (std::array<uint32_t, 3>{11, 13, 0}));
         EXPECT_EQ((std::array<float, 2>{snap.Layers[0].scaleX, snap.Layers[0].scaleY}), (std::array<float, 2>{150, 80}));
         EXPECT_EQ(snap.Layers[0].pivotX, 10);
         // Live play turned the background by 370 degrees and leaves the number so. The look-ahead
         // side is compared through AngleSeen, which takes 370 % 360 = 10, while the saved and
         // rebuilt side must give back 370 itself.
         EXPECT_EQ(snap.Layers[4].angle, 370);
         // The path has two points, 10, 20 and 30, 40, and its end replaces the place
         // chara_show_center gave. After motion_wait and wait 500 the live picture stands on the
         // last point.
         EXPECT_EQ(snap.Layers[1].x, 30);
         EXPECT_EQ(s.SceneSeAVolume, 70);
       }},
      {"finished transitions and a motion path that ended without its wait",
       "bg_show 10, fx(200), 300\nchara_show_left 11, fx(203), 300\nchara_show_center 12, fx(205), 300\n"
       "chara_show_right 13, fx(214), 300\noverlay_show 14\nbg_show_keep_chara 15, fx(238), 300\n"
       "motion_path 2, 100, 10, 20, 30, 40\nwait 1000\nchara_hide_right fx(203), 300\nwait 1000\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // Slot 3 is 0 because chara_hide_right took away the character shown earlier with
         // fx(214). The long waits let each transition finish, since the look-ahead writes
         // finished records and could not match one caught half way.
         EXPECT_EQ((std::array<uint32_t, 5>{s.VisualImageNumbers[1], s.VisualImageNumbers[2], s.VisualImageNumbers[3],
                                            s.VisualImageNumbers[4], s.VisualImageNumbers[6]}),
                   (std::array<uint32_t, 5>{12, 11, 0, 15, 14}));
         EXPECT_EQ((std::array<int16_t, 2>{snap.Layers[2].x, snap.Layers[2].y}), (std::array<int16_t, 2>{30, 40}));
         // PointsLeft is indexed by slot minus one, so entry 1 is the left character. Live play
         // counted the path out during wait 1000. The look-ahead leaves it open, and
         // WithPathsEnded moves that record to 30, 40 and sets the count to 0 before the two are
         // compared.
         EXPECT_EQ(s.MotionPaths.PointsLeft[1], 0);
         // The finished transitions' effect numbers stay on the idle parts.
         EXPECT_EQ(snap.Layers[1].effect, EffectSlideIn);
         // The background was first shown with fx(200) and then replaced with fx(238). The effect
         // left on the idle part is that of the later transition.
         EXPECT_EQ(snap.Layers[4].effect, EffectScroll);
       }},
      {"narrow and wide shows, zoomed about their centres",
       "bg_show 10\nchara_show_center_narrow 11, 0\nchara_show_left_wide 12, 0\nchara_show_right_narrow_at 13, 5, 6, 0\n"
       "layer_zoom 1, 120, 120\nlayer_zoom_wait 1\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<uint32_t, 3>{s.VisualImageNumbers[1], s.VisualImageNumbers[2], s.VisualImageNumbers[3]}),
                   (std::array<uint32_t, 3>{11, 12, 13}));
         // The zoom names no pivot, so it works about the picture's centre: a narrow picture 512
         // wide gets pivotX 512 / 2 = 256. A pivot taken from another width would put the zoomed
         // picture elsewhere on one of the sides.
         EXPECT_EQ(snap.Layers[1].width, 512);
         EXPECT_EQ(snap.Layers[1].pivotX, 256);
         EXPECT_EQ(snap.Layers[1].scaleX, 120);
         EXPECT_EQ(snap.Layers[3].x, 5);
       }},
  };
  // RunCase resets the stage and the story stores at its start, so the order of the cases does not
  // matter. Its fatal assertions return only from RunCase, so one failing scene does not keep the
  // following ones from running, and the case name in the trace tells them apart.
  for (const Case& c : cases) RunCase(c);
}

// Each a scene on which the look-ahead or the rebuild once disagreed with live play.
TEST_F(ThreeWayTest, MendedDisagreements) {
  // A failure inside a lambda means that live play itself no longer gives the expected stage. A
  // failure under the trace "look-ahead" points to the replay or to the rebuild of its state, and
  // one under "saved, loaded and rebuilt" to the save, the load or the rebuild. Keep each scene as
  // short as it is, since the waits and their absence decide which path it takes.
  const Case cases[] = {
      {"a quake stop without a count",
       "bg_show 10\nchara_show_center 11\nquake_screen fx(220), -1, 4\nquake_screen fx(2)\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) { EXPECT_EQ(s.QuakeScreen.State, 0xFF); }},
      {"a stopped quake has ended by the next frame: a layer quake follows",
       "bg_show 10\nchara_show_left 11\nquake_screen fx(220), -1, 4\nquake_screen fx(2), 0\nwait 100\n"
       "quake_left fx(222), -1, 5\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // In the scene before this one the target follows the stop at once and the state is still
         // 0xFF. Here wait 100 lets frames pass, and the state has gone on to 0 by the time the
         // layer quake starts.
         EXPECT_EQ(s.QuakeScreen.State, 0);
         EXPECT_EQ(s.QuakeLayers.State[2], 1);
       }},
      {"a stopped quake has ended by the next frame: a motion path follows",
       "bg_show 10\nchara_show_left 11\nquake_screen fx(222), -1, 4\nquake_screen fx(2)\nwait 100\n"
       "motion_path 2, 100, 10, 20, 30, 40\nmotion_wait 2\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<int16_t, 2>{snap.Layers[2].x, snap.Layers[2].y}), (std::array<int16_t, 2>{30, 40}));
       }},
      {"a path without its wait, its slot emptied and shown again",
       "bg_show 10\nchara_show_left 11\nmotion_path 2, 100, 10, 20, 30, 40\nwait 1000\nchara_hide_left\n"
       "wait 100\nchara_show_left 12\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The path finished long before the hide, so it must not pass to picture 12. Had the
         // look-ahead kept it open, WithPathsEnded would move layer 2 to 30, 40 and the comparison
         // with -225, the place chara_show_left gives, would fail.
         EXPECT_EQ(s.VisualImageNumbers[2], 12u);
         EXPECT_EQ(snap.Layers[2].x, -225);
       }},
      {"three at once during an endless quake",
       "bg_show 10\nchara_show_center 11\nquake_screen fx(220), -1, 4\nchara_show_three 12, 13, 14\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         EXPECT_EQ(s.QuakeScreen.State, 1);
         // The left and right characters did not exist when the quake began, so their rest
         // positions must be written as they are shown. The index is 4 * (slot - 1) + 3, which
         // gives 7 for the left at -225 and 11 for the right at 225.
         EXPECT_EQ(s.QuakeScreen.BaseX[4 * 1 + 3], -225);
         EXPECT_EQ(s.QuakeScreen.BaseX[4 * 2 + 3], 225);
       }},
      {"three at once during an endless layer quake",
       "bg_show 10\nchara_show_left_at 11, -50, 0\nquake_left fx(220), -1, 5\nchara_show_three 12, 0, 0\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) { EXPECT_EQ(s.QuakeLayers.BaseX[4 * 1 + 3], -225); }},
      {"a mask outside 1-99 draws no cover",
       "bg_show 10\nmask_trans_0 1, 150\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) { EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 0u); }},
      {"an alpha or tint given during a fade-in stays on the new picture",
       "bg_show 10\nchara_change 0, 15\nlayer_alpha_fade 1, 172\nchara_change 0, 14\n"
       "layer_tint_fade 2, 10, 20, 30\nwait 1000\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // Each fade changes only what it names. Layer 1 keeps the alpha 172 with white, and layer
         // 2 below keeps full alpha with the tint 10, 20, 30. The fade-ins that end during the
         // scene must not put the old values back over them.
         EXPECT_EQ((std::array<uint8_t, 4>{snap.Layers[1].A, snap.Layers[1].R, snap.Layers[1].G, snap.Layers[1].B}),
                   (std::array<uint8_t, 4>{172, 255, 255, 255}));
         EXPECT_EQ((std::array<uint8_t, 4>{snap.Layers[2].A, snap.Layers[2].R, snap.Layers[2].G, snap.Layers[2].B}),
                   (std::array<uint8_t, 4>{255, 10, 20, 30}));
       }},
      {"an endless fade of an empty layer is not carried to its next picture",
       "bg_show 10\nscreen_clear\nlayer_alpha_fade 0, 6, 300, -1, 1\nbg_show 11\nwait 100\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // Fade entry 0 is the background, whose record is 4. A step left here with the repeat of
         // -1 would also make EndlessFade excuse the alpha from every comparison of this layer, so
         // the step is checked together with the alpha.
         EXPECT_EQ(s.AlphaFades.Step[0], 0);
         EXPECT_EQ(snap.Layers[4].A, 255);
       }},
      {"a default tint given during a fade-in is for the next picture",
       "bg_show 13\nchara_change 3, 15\nlayer_alpha_default 3, 107\nlayer_tint_default 3, 1, 2, 3\nwait 1000\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The shown picture stays opaque white although its layer's defaults changed while it was
         // fading in. The new default alpha of 107 waits in LayerTints for the next picture, so
         // the look-ahead must keep the values a fade began with apart from the current defaults.
         EXPECT_EQ((std::array<uint8_t, 4>{snap.Layers[3].A, snap.Layers[3].R, snap.Layers[3].G, snap.Layers[3].B}),
                   (std::array<uint8_t, 4>{255, 255, 255, 255}));
         EXPECT_EQ(s.LayerTints[3][0], 107);
       }},
      {"an endless flash leaves a wipe's cover alone",
       "bg_show 14\nquake_screen fx(221), -1, 100\nscreen_wipe 1, 0\nwait 500\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // While a flash runs, ExpectSameRecords and ExpectSameLayerParts skip the rule part.
         // These lines are thus the only check of the part in this scene, and they check it on the
         // live side; the picture number in the rule slot is still compared on all sides.
         EXPECT_EQ(s.QuakeScreen.State, 1);
         EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 201u);
         EXPECT_EQ((std::array<int, 2>{snap.RulePart.used, snap.RulePart.slot}), (std::array<int, 2>{1, kRuleSlot}));
       }},
      {"the background or overlay already shown is left as it stands",
       "bg_show 14\nlayer_rotate 0, 0, 212, 100\nlayer_rotate_wait 0\nbg_overlay_show 14, 13, 36\n"
       "bg_show_keep_chara 14\noverlay_show_at 13, 73, 6, 7\noverlay_show 13, 90\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // The angle 212 was set before bg_overlay_show named the same background 14, and showing
         // a picture afresh would have set it back to 0.
         EXPECT_EQ(snap.Layers[4].angle, 212);
         // bg_overlay_show puts up overlay 13 with alpha 36. The two later commands name the same
         // picture with alpha 73 at 6, 7 and with alpha 90, and neither changes the place 0, 0 or
         // the alpha.
         EXPECT_EQ((std::array<int16_t, 3>{snap.Layers[0].x, snap.Layers[0].y, snap.Layers[0].A}),
                   (std::array<int16_t, 3>{0, 0, 36}));
       }},
      {"a mask outside 1-99 keeps the cover",
       "bg_show 10\nmask_trans_0 1, 30\nmask_trans_1 2, -3\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) { EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 60029u); }},
      // Whether a drain has ended hangs on the particles' random places: a start of another kind
      // does not wait to see, the drain gives way at once.
      {"a drain gives way to a start of another kind",
       "bg_show 10\nparticle1_start 3\nparticle1_stop 1\nparticle2_start 4\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The new kind is in place right after its start, and the request to drain is gone with
         // the old one. A request left set would make the new particles drain as well.
         EXPECT_EQ(s.Particles.Kind, 2);
         EXPECT_EQ(s.Particles.DrainRequest, 0);
       }},
      {"a drain gives way after frames have passed",
       "bg_show 10\nparticle3_start 9, 3\nparticle3_stop 1\nwait 34\nparticle1_start 5\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) { EXPECT_EQ(s.Particles.Kind, 1); }},
      {"a flash stopped over a mask's cover leaves the cover",
       "bg_show 10\nmask_trans_0 1, 30\nquake_screen fx(221), -1, 100\nwait 100\nquake_screen fx(2)\nwait 50\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // With the flash over and a picture number in the rule slot, the rule part counts as
         // seen. Its use, effect, slot and place are then compared on all sides, which is not so
         // while a flash is running.
         EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 60029u);
         EXPECT_EQ(snap.RulePart.used, 1);
         EXPECT_EQ(s.QuakeScreen.State, 0);
       }},
      {"a flash run out over a wipe's cover leaves the cover",
       "bg_show 10\nscreen_wipe 1, 0\nquake_screen\nwait 200\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 201u);
         EXPECT_EQ(snap.RulePart.used, 1);
       }},
      {"a screen clear ends an endless fade of a layer without a picture",
       "bg_show 10\nlayer_alpha_fade 2, 226, 300, -1, 2\nlayer_alpha_fade 0, 100, 300, -1, 1\nscreen_clear\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // Layer 2 never had a picture in this scene, and layer 0 loses its own through the clear.
         // Both fades were started with -1 and would go on for ever, so the clear is the only
         // thing here that can bring their steps to 0.
         EXPECT_EQ(s.AlphaFades.Step[2], 0);
         EXPECT_EQ(s.AlphaFades.Step[0], 0);
       }},
      {"a wipe after a flash told to stop lets it end first",
       "bg_show 10\nquake_screen fx(221), -1, 100\nquake_screen fx(2)\nscreen_wipe 1, 0\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // No wait stands between the stop and the wipe, so the frames in which the flash ends
         // pass inside screen_wipe. The cover must be the wipe's own, picture 201, with its part
         // in use.
         EXPECT_EQ(s.QuakeScreen.State, 0);
         EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 201u);
         EXPECT_EQ(snap.RulePart.used, 1);
       }},
      {"a mask after a flash told to stop lets it end first",
       "bg_show 10\nquake_screen fx(221), -1, 100\nwait 150\nquake_screen fx(2)\nmask_trans_0 1, 30\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         EXPECT_EQ(s.QuakeScreen.State, 0);
         EXPECT_EQ(snap.RulePart.used, 1);
       }},
      {"a change of character ends the fade of a layer without a picture",
       "bg_show 12\nlayer_alpha_fade 4, 81, 300, -1, 1\nchara_change 2, 13\nlayer_move 2, 0, 0, 500\nlayer_move_wait 2\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) { EXPECT_EQ(s.AlphaFades.Step[4], 0); }},
      {"a show, a hide, a wipe or a mask ends the fade of a layer without a picture",
       "bg_show 12\nchara_show_left 11\nchara_show_right 13\nlayer_alpha_fade 4, 100, 300, -1, 1\nchara_show_left 12\n"
       "layer_alpha_fade 4, 100, 300, -1, 1\nchara_hide_right\nlayer_alpha_fade 3, 100, 300, -1, 1\nscreen_wipe 0, 0\n"
       "layer_alpha_fade 4, 100, 300, -1, 1\nmask_trans_1 1, 0\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The scene has no overlay, and the right character is hidden before its fade begins, so
         // both layers fade with no picture. The overlay's fade is started again after each
         // command because the one before has just ended it.
         EXPECT_EQ((std::array<int16_t, 2>{s.AlphaFades.Step[3], s.AlphaFades.Step[4]}), (std::array<int16_t, 2>{0, 0}));
       }},
      {"a change of background ends the fade of a layer without a picture",
       "bg_show 12\nlayer_alpha_fade 4, 203, 300, -1, 1\nbg_show_keep_chara 14\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) { EXPECT_EQ(s.AlphaFades.Step[4], 0); }},
      {"a fade begun while the picture fades in starts from the alpha it rises to",
       "bg_show 12\nchara_change 1, 11\nlayer_alpha_fade 1, 60, 300, -1, 1\nwait 500\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // Turn holds the alpha times 256, so 0xFF00 is 255, the value the picture is still rising
         // to, and not the lower alpha it had when the fade was given. The step is negative
         // because the fade runs from 255 down to 60.
         EXPECT_EQ(s.AlphaFades.Turn[1], 0xFF00);
         EXPECT_LT(s.AlphaFades.Step[1], 0);
       }},
      {"a finite quake in an endless one's place runs out",
       "bg_show 10\nchara_show_left 11\nquake_screen fx(221), -1, 100\nquake_screen fx(221), 1, 50\nwait 200\n"
       "quake_screen fx(220), -1, 4\nquake_screen fx(222), 1, 3\nwait 500\n"
       "quake_left fx(223), -1, 5\nquake_left fx(220)\nwait 500\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // Each finite quake is given while an endless one of the same target runs. It must
         // replace the endless count and not only the kind, or the state would still be 1 after
         // the waits.
         EXPECT_EQ(s.QuakeScreen.State, 0);
         EXPECT_EQ(s.QuakeLayers.State[2], 0);
       }},
      {"a layer shake started over a running one keeps the rest positions",
       "bg_show 10\nchara_show_left 11\nquake_left fx(220), -1, 4\nwait 100\nquake_left fx(222), -1, 3\nwait 100\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The kind shows that the second quake took over, and index 7 is the left character's
         // rest position. If a restart took a displaced place as the rest, each restart would move
         // the character a little further.
         EXPECT_EQ(s.QuakeLayers.Kind[2], 222);
         EXPECT_EQ(s.QuakeLayers.BaseX[7], -225);  // where chara_show_left puts it
       }},
      {"a screen shake started over a running one keeps the rest positions",
       "bg_show 10\nchara_show_left 11\nquake_screen fx(220), -1, 4\nwait 100\nquake_screen fx(223), -1, 3\nwait 100\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The rest positions of a screen quake are compared only while its State is 1 and its
         // Kind is not 221. The second shake of kind 223 meets both conditions, so this value is
         // checked on all three sides.
         EXPECT_EQ(s.QuakeScreen.Kind, 223);
         EXPECT_EQ(s.QuakeScreen.BaseX[7], -225);
       }},
      {"a stop with a mode above 3 does nothing",
       "bg_show 10\nparticle2_start 4\nparticle2_stop 7\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) { EXPECT_EQ(s.Particles.Kind, 2); }},
      {"the cover a wipe in leaves",
       "bg_show 10\nchara_show_center 11\nscreen_wipe 1, 0\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 201u);
         EXPECT_EQ(snap.RulePart.used, 1);
       }},
      {"a screen clear takes the background away",
       "bg_show 10\nchara_show_center 11\nscreen_clear\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // Without an effect argument the clear leaves no picture at all. The background's record
         // must be unused too, since a rebuild would otherwise have a part with nothing to show.
         EXPECT_EQ(s.VisualImageNumbers[4], 0u);
         EXPECT_EQ(snap.Layers[4].used, 0);
       }},
      {"an endless back-and-forth alpha fade",
       "bg_show 10\nchara_show_center 11\nlayer_alpha_fade 1, 100, 500, -1, 2\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The repeat of -1 reads as 0xFFFF, which is at least 0x8000 and so endless. Its alpha
         // depends on the moment and is left out of the comparison, and the step is compared
         // without its sign because the fade turns round at both ends.
         EXPECT_NE(s.AlphaFades.Step[1], 0);
         EXPECT_EQ(s.AlphaFades.Repeat[1], 0xFFFF);
       }},
      {"a turn of an empty layer is not carried to its next picture",
       "bg_show 10\nlayer_rotate 3, 0, 49, 100\nlayer_rotate_wait 3\nlayer_zoom 3, 50, 60, 100\n"
       "layer_zoom_wait 3\nlayer_move 3, 40, 30, 100\nlayer_move_wait 3\nchara_show_right 15\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // The turn, the zoom and the move all ran to their ends on an empty slot. The picture
         // shown afterwards starts with no turn, at 100 percent and at the right character's own
         // 225, not at the 49, 50 and 40 given before.
         EXPECT_EQ(snap.Layers[3].angle, 0);
         EXPECT_EQ(snap.Layers[3].scaleX, 100.0f);
         EXPECT_EQ(snap.Layers[3].x, 225);
       }},
      {"three at once keep opaque white; a fade of three ends in the default tint",
       "bg_show 10\nlayer_tint_default 1, 32, 20, 243\nlayer_tint_default 2, 1, 2, 3\n"
       "chara_show_three -1, 12, 15\nchara_show_three 13, 0, 0, fx(200)\nwait 1000\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // The first group command has no effect argument and leaves slot 1 white although its
         // default is 32, 20, 243. The second one names fx(200), and slot 2 ends in its default of
         // 1, 2, 3.
         EXPECT_EQ((std::array<uint8_t, 3>{snap.Layers[1].R, snap.Layers[1].G, snap.Layers[1].B}),
                   (std::array<uint8_t, 3>{255, 255, 255}));
         EXPECT_EQ((std::array<uint8_t, 3>{snap.Layers[2].R, snap.Layers[2].G, snap.Layers[2].B}),
                   (std::array<uint8_t, 3>{1, 2, 3}));
       }},
      {"the same picture shown again during a quake keeps its rest position",
       "bg_show 10\nchara_show_left 15\nquake_screen fx(222), -1, 1\nwait 100\nchara_show_left 15\n"
       "wait 50\nchara_show_three 15, 0, 0\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The index is that of slot 2, the left character. Showing picture 15 again, alone or in
         // a group, gives the same rest position of -225, 0, however far the shake had it
         // displaced at that moment.
         EXPECT_EQ((std::array<int16_t, 2>{s.QuakeScreen.BaseX[4 * 1 + 3], s.QuakeScreen.BaseY[4 * 1 + 3]}),
                   (std::array<int16_t, 2>{-225, 0}));
       }},
      {"a blocking flash keeps a mask's cover",
       "bg_show 10\nmask_trans_0 1, 30\nscreen_shake fx(221), 2\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 60029u);
         // The part must have its rule effect back as well as its slot, because a rebuild draws
         // the cover from this record.
         EXPECT_EQ((std::array<int, 3>{snap.RulePart.used, snap.RulePart.slot, snap.RulePart.effect}),
                   (std::array<int, 3>{1, kRuleSlot, EffectRule}));
       }},
      {"a blocking flash keeps a wipe's cover",
       "bg_show 10\nscreen_wipe 1, 0\nscreen_shake\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 201u);
         EXPECT_EQ((std::array<int, 2>{snap.RulePart.used, snap.RulePart.slot}), (std::array<int, 2>{1, kRuleSlot}));
       }},
      {"two masks around a character show",
       "bg_show 10\nmask_trans_0 1, 30\nchara_show_right 12\nmask_trans_1 2, 50\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) { EXPECT_EQ(s.VisualImageNumbers[3], 12u); }},
      {"a mask taken away leaves the rule slot without a filter",
       "bg_show 10\nfilter_negative\nscreen_wipe 1, 0\nmask_trans_1 2, 30\n"
       "target: set L90, 1\nscreen_wipe 1, 0",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The filter in force stays 3 while the rule slot is emptied. The slot's own filter is
         // not checked here but in ExpectSameRecords, which compares the filters of all rebuilt
         // slots, the rule slot among them.
         EXPECT_EQ(s.CurrentColorFilter, 3);
         EXPECT_EQ(s.VisualImageNumbers[kRuleSlot], 0u);
       }},
      {"a drain that has met no wait for the player",
       "bg_show 10\nparticle2_start 4, 2\nwait 50\nparticle2_stop 1\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The live state still holds the drain, and the saved game must bring back the same pair
         // 2 and 1. For the look-ahead, ExpectSameRecords first ends the drain in a copy of the
         // live particles with EndDrainAtRead, so the two comparisons expect different values from
         // the same scene.
         EXPECT_EQ((std::array<int, 2>{s.Particles.Kind, s.Particles.DrainRequest}), (std::array<int, 2>{2, 1}));
       }},
      {"a swap that leaves one character ends the fade of a layer left without a picture",
       "bg_show 12\nchara_slide 3, 10, 2, 10\nlayer_alpha_fade 2, 202, 300, -1, 2\nchara_swap 1, 2\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // After the swap picture 10 is left in the right slot only. The fade was given to layer 2
         // while it still had a picture, and it must stop when the swap empties that layer.
         EXPECT_EQ((std::array<uint32_t, 2>{s.VisualImageNumbers[2], s.VisualImageNumbers[3]}), (std::array<uint32_t, 2>{0, 10}));
         EXPECT_EQ(s.AlphaFades.Step[2], 0);
       }},
      {"an effect played once keeps its number",
       "bg_show 10\nse_a_play 3, mode(0)\nse_b_play 4, mode(3)\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The mode is stored as it was given, so this field can hold 3 and is more than a yes or
         // no. The numbers 3 and 4 stay in the state although neither effect is a loop of mode 1.
         EXPECT_EQ((std::array<int, 4>{s.SeANo, s.SeALoop, s.SeBNo, s.SeBLoop}), (std::array<int, 4>{3, 0, 4, 3}));
       }},
      // A quake draws the parts displaced and never moves them: what a command places while
      // one shakes, the records, the rest positions and the rebuild all hold unshaken.
      {"three at once while a placed character shakes",
       "bg_show 10\nchara_show_center_at 11, 100, 0\nquake_screen fx(220), -1, 4\nwait 51\n"
       "chara_show_three 11, 12, -1\nwait 51\n"
       "target: set L90, 1\nquake_screen fx(2)",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The centre was placed at 100 before the quake began. Its record and its rest position,
         // index 3 for slot 1, must both change to 0, since a rest position left at 100 would make
         // the quake swing the picture about its old place.
         EXPECT_EQ(s.QuakeScreen.State, 1);
         // The group laid out anew puts the unchanged centre at 0, not where its swing was.
         EXPECT_EQ((std::array<int16_t, 2>{s.QuakeScreen.BaseX[3], snap.Layers[1].x}), (std::array<int16_t, 2>{0, 0}));
       }},
      {"a character shown while the screen shakes, then read on",
       "bg_show 10\nquake_screen fx(222), -1, 6\nwait 34\nchara_show_left 12\nwait 34\n"
       "target: set L90, 1\nquake_screen fx(2)",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The character comes in after the quake has started. Both the rest position and the
         // record have the unshaken -225, 0, even after more frames of shaking.
         EXPECT_EQ((std::array<int16_t, 4>{s.QuakeScreen.BaseX[7], s.QuakeScreen.BaseY[7], snap.Layers[2].x,
                                           snap.Layers[2].y}),
                   (std::array<int16_t, 4>{-225, 0, -225, 0}));
       }},
      {"a character moved while its layer shakes",
       "bg_show 10\nchara_show_center 11\nquake_center fx(223), -1, 5\nwait 51\nlayer_move 1, 30, 40, 100\n"
       "layer_move_wait 1\nwait 17\n"
       "target: set L90, 1\nquake_center fx(2)",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The layer's rest position follows the move to 30, 40. Otherwise the shake would go on
         // about the place chara_show_center gave.
         EXPECT_EQ((std::array<int16_t, 4>{s.QuakeLayers.BaseX[3], s.QuakeLayers.BaseY[3], snap.Layers[1].x,
                                           snap.Layers[1].y}),
                   (std::array<int16_t, 4>{30, 40, 30, 40}));
       }},
      {"a quake begun after a path takes the path's end as the rest",
       "bg_show 11\nchara_show_left 10\nmotion_path 2, 50, 168, 0\nwait 300\nquake_screen fx(220), -1, 4\nwait 51\n"
       "target: set L90, 1\nquake_screen fx(2)",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The look-ahead leaves finished paths open, so at the quake's start it must take the
         // path's end of 168 as the rest position and not the -225 the character was shown at.
         EXPECT_EQ((std::array<int16_t, 2>{s.QuakeScreen.BaseX[7], snap.Layers[2].x}), (std::array<int16_t, 2>{168, 168}));
       }},
      {"a move after a path, with a layer quake between",
       "bg_show 10\nchara_show_center_at 11, -20, 14\nmotion_path 1, 50, 18, 3, 38, 14\nwait 300\n"
       "quake_left fx(220), -1, 5\nlayer_move 1, 40, 24, 100\nlayer_move_wait 1\n"
       "target: set L90, 1\nquake_left fx(2)",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // The path ended at 38, 14 and the move then went to 40, 24. The move must close the path
         // in the look-ahead, or WithPathsEnded would put the layer back to 38, 14.
         EXPECT_EQ((std::array<int16_t, 2>{snap.Layers[1].x, snap.Layers[1].y}), (std::array<int16_t, 2>{40, 24}));
       }},
      // A quake told to stop is over for the next command that asks, whether or not live play
      // passed a frame in between (here inside a show or a change waiting for a glide).
      {"a path given after a shake was told to stop",
       "bg_show 14\nquake_screen fx(220), -1, 4\nquake_screen fx(2), 0\nchara_show_three 12, 11, 12\n"
       "chara_show_left_at 13, -66, 8\nmotion_path 1, 50, 199, 6, 155, 2\nmotion_wait 1\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // A path is followed only when no quake holds the character, so the stop has to be
         // settled by the time motion_path asks. The picture then ends on the last of the two
         // points, 155, 2.
         EXPECT_EQ(s.QuakeScreen.State, 0);
         EXPECT_EQ((std::array<int16_t, 2>{snap.Layers[1].x, snap.Layers[1].y}), (std::array<int16_t, 2>{155, 2}));
       }},
      // A hide at once passes no frame before the next show: the path updater never finds the
      // slot empty, and the new picture follows the path to its end.
      {"a path carries on to a picture shown at once after a hide",
       "bg_show 10\nchara_show_center 11\nmotion_path 1, 300, 77, 23\nchara_hide_center\n"
       "chara_show_center_wide_at 15, 26, -46, 0\nwait 1000\ntarget: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // Picture 15 is shown at 26, -46 but inherits the path begun for picture 11 and ends at
         // 77, 23. With a wait between hide and show the path would be dropped, as in the earlier
         // scene with the emptied slot.
         EXPECT_EQ((std::array<int, 3>{s.MotionPaths.PointsLeft[0], snap.Layers[1].x, snap.Layers[1].y}),
                   (std::array<int, 3>{0, 77, 23}));
       }},
      // A move places the picture after the path updater in each of its frames: a path that ends
      // under the group's glide or a layer move is not seen, one that outlasts the move ends at
      // its end point.
      {"a path that ends under the group's glide",
       "bg_show 10\nchara_show_center 11\nmotion_path 1, 300, 193, 26\nchara_change 3, 14\nwait 1000\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // The group's glide takes the centre character to -150. The path of 300 is over before
         // the glide is, so the glide has the last word; in the next scene the same path takes 500
         // and wins with 193, 26.
         EXPECT_EQ((std::array<int, 2>{snap.Layers[1].x, snap.Layers[1].y}), (std::array<int, 2>{-150, 0}));
       }},
      {"a path that outlasts the group's glide",
       "bg_show 10\nchara_show_center 11\nmotion_path 1, 500, 193, 26\nchara_change 3, 14\nwait 1000\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<int, 2>{snap.Layers[1].x, snap.Layers[1].y}), (std::array<int, 2>{193, 26}));
       }},
      {"a path that outlasts a layer move",
       "bg_show 10\nchara_show_center 11\nmotion_path 1, 500, 50, 60\nlayer_move 1, 70, 80, 300\nwait 1000\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // The path takes 500 and the move 300, so the path writes last. The result is its point
         // 50, 60 and not the move's target 70, 80.
         EXPECT_EQ((std::array<int, 2>{snap.Layers[1].x, snap.Layers[1].y}), (std::array<int, 2>{50, 60}));
       }},
      // The mask waits for its transition: a move that ends meanwhile leaves nothing for the next
      // picture on its layer.
      {"a move that ends during a mask transition does not carry on to a new background",
       "bg_show 10\nlayer_move 0, -3, 97, 300\nmask_trans_0 1, 30\nbg_show 11\nwait 100\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // layer_move 0 moves the background, which is record 4. Background 11 stands at 0, 0
         // because the move ended on background 10 while the mask was running; a move still
         // pending would have carried picture 11 to -3, 97.
         EXPECT_EQ((std::array<int, 2>{snap.Layers[4].x, snap.Layers[4].y}), (std::array<int, 2>{0, 0}));
       }},
      {"a move that ends during a wipe does not carry on to a new background",
       "bg_show 10\nlayer_move 0, -3, 97, 300\nscreen_wipe 1, 7, 800\nbg_show 11\nwait 100\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<int, 2>{snap.Layers[4].x, snap.Layers[4].y}), (std::array<int, 2>{0, 0}));
       }},
      {"a path given to a slot outside 1-3 leaves the other slots' paths",
       "bg_show 10\nchara_show_center 11\nmotion_path 1, 50, 10, 20, 30, 40\nmotion_path 5, 50, 1, 2\nwait 500\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // LastX has entries for slots 1 to 3 only, so the path for slot 5 must be dropped before
         // its number is used as an index. Entry 0 keeps the 30 of the first path.
         EXPECT_EQ((std::array<int, 3>{s.MotionPaths.LastX[0], snap.Layers[1].x, snap.Layers[1].y}),
                   (std::array<int, 3>{30, 30, 40}));
       }},
      // The zoom reads its size signed, as the part's target is: a negative size is a mirror,
      // not a zoom to some 65000 percent.
      {"a zoom to a negative size",
       "bg_show 10\nchara_show_center 11\nlayer_zoom 1, -50, 120\nlayer_zoom 0, 80, -1, 100\nwait 200\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // Read without a sign in 16 bits, -50 would be 65486. One zoom is given without a
         // duration and one with 100, and both are over after wait 200.
         EXPECT_EQ((std::array<float, 4>{snap.Layers[1].scaleX, snap.Layers[1].scaleY, snap.Layers[4].scaleX,
                                         snap.Layers[4].scaleY}),
                   (std::array<float, 4>{-50, 120, 80, -1}));
       }},
      {"a flash started after a shake was told to stop",
       "bg_show 14\nchara_show_right 10\nquake_screen fx(222), -1, 5\nquake_screen fx(2)\nchara_change 3, 12\n"
       "quake_screen fx(221), -1, 100\nwait 1000\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The stop of the shake must be settled before the flash starts. A stop still pending
         // could end the new flash, and the state would then not be 1 after a second.
         EXPECT_EQ((std::array<int, 2>{s.QuakeScreen.State, s.QuakeScreen.Kind}), (std::array<int, 2>{1, 221}));
       }},
      // The overlay already shown rises to its new alpha through a fade and ends in the layer's
      // default tint, given after it was shown.
      {"the same overlay faded to a new alpha takes the layer's default tint",
       "bg_overlay_show 10, 14, 90\nlayer_tint_default 4, 10, 20, 30\nbg_overlay_show 10, 14, 60, fx(200), 100\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // Layer 4 of layer_tint_default is the overlay, whose record is 0. Its alpha goes from 90
         // to 60 and its colour from white to the default.
         EXPECT_EQ((std::array<uint8_t, 4>{snap.Layers[0].A, snap.Layers[0].R, snap.Layers[0].G, snap.Layers[0].B}),
                   (std::array<uint8_t, 4>{60, 10, 20, 30}));
       }},
      // The overlay and background commands wait for their parts again once the picture is set,
      // a frame at least for each part in use (the overlay's hide before it takes the picture):
      // a character's move runs out meanwhile, and a new picture shown after it stands at its
      // own place.
      {"a move runs out during the wait after a new overlay",
       "bg_show 10\nchara_show_center 11\nlayer_move 1, 30, 40, 34\noverlay_show 14\nchara_show_center 12\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // If the move still ran when picture 12 is shown, the picture would take it over and end
         // at 30, 40. The look-ahead has to count the same waits as live play, for the target
         // follows the show at once and nothing later would even out a difference.
         EXPECT_EQ((std::array<int, 2>{snap.Layers[1].x, snap.Layers[1].y}), (std::array<int, 2>{0, 0}));
       }},
      {"and during the two waits of the overlay already shown",
       "bg_show 10\noverlay_show 14\nchara_show_center 11\nlayer_move 1, 30, 40, 51\noverlay_show 14\n"
       "chara_show_center 12\ntarget: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<int, 2>{snap.Layers[1].x, snap.Layers[1].y}), (std::array<int, 2>{0, 0}));
       }},
      {"and during the wait before an overlay's hide",
       "bg_show 10\noverlay_show 14\nchara_show_center 11\nlayer_move 1, 30, 40, 34\noverlay_hide\n"
       "chara_show_center 12\ntarget: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<int, 2>{snap.Layers[1].x, snap.Layers[1].y}), (std::array<int, 2>{0, 0}));
       }},
      {"and during the two waits of a background that keeps the characters",
       "bg_show 10\nchara_show_center 11\nlayer_move 1, 30, 40, 51\nbg_show_keep_chara 13\nchara_show_center 12\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<int, 2>{snap.Layers[1].x, snap.Layers[1].y}), (std::array<int, 2>{0, 0}));
       }},
      {"and during the four waits of a background and its overlay",
       "bg_overlay_show 10, 14\nchara_show_center 11\nlayer_move 1, 30, 40, 85\nbg_overlay_show 10, 14\n"
       "chara_show_center 12\ntarget: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<int, 2>{snap.Layers[1].x, snap.Layers[1].y}), (std::array<int, 2>{0, 0}));
       }},
      // So do the character hides before they take their pictures, a frame for each slot shown.
      {"and during the wait before a character's hide",
       "bg_show 10\nchara_show_center 11\nchara_show_left 12\nlayer_move 2, 30, 40, 34\nchara_hide_center\n"
       "chara_show_left 13\ntarget: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // The hide here is of the centre and the moving character is on the left, so it is the
         // wait for other parts that uses up the move. Picture 13 then stands at the left
         // character's own -225, 0.
         EXPECT_EQ((std::array<int, 2>{snap.Layers[2].x, snap.Layers[2].y}), (std::array<int, 2>{-225, 0}));
       }},
      {"and during the waits before all characters' hide",
       "bg_show 10\nchara_show_center 11\nlayer_move 0, 30, 40, 34\nchara_hide_all\nbg_show 12\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<int, 2>{snap.Layers[4].x, snap.Layers[4].y}), (std::array<int, 2>{0, 0}));
       }},
      // The background's fade takes the old scene's characters with it when it ends, also when
      // only the filter made the picture a new one.
      {"a background faded in anew in another filter takes the characters",
       "bg_overlay_show 10, 14\nchara_show_left 11\nfilter_sepia\nbg_overlay_show 10, 0, 90, fx(200), 100\n"
       "target: set L90, 1\nbg_show 12",
       [](const VmStateBlock& s, const StageSnapshot&) {
         // The overlay stays 14 because the second command gives 0 for it. The background keeps
         // its number 10, yet the left character is gone, so the picture must be judged new by its
         // number and filter together.
         EXPECT_EQ((std::array<uint32_t, 3>{s.VisualImageNumbers[2], s.VisualImageNumbers[4], s.VisualImageNumbers[6]}),
                   (std::array<uint32_t, 3>{0, 10, 14}));
         EXPECT_EQ(s.VisualColorFilters[4], 2);
       }},
  };
  for (const Case& c : cases) RunCase(c);
}

// The event movie with background movies off: its still cross-fades in, and the records are
// those a rebuild reads back.
class ThreeWayMovieTest : public ThreeWayTest {
 protected:
  void SetUp() override {
    ThreeWayTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be asked
    // for here before more is installed on an unfinished stage.
    if (HasFatalFailure()) return;
    InstallStageMovieCommands();
    // With this setting at 0 the commands show a still picture and the three ways can be compared
    // without a video running. Picture 0 of the command has its own file, written below, or
    // bg_movie 0 would have nothing to load.
    SystemData.BackgroundMovies = 0;
    WritePicture(kBgMovieZeroPicture);
  }
};

TEST_F(ThreeWayMovieTest, EventMovieStillsAgree) {
  const Case cases[] = {
      {"a still fades into the background's default tint",
       "bg_show 10\nlayer_tint_default 0, 10, 20, 30\nlayer_alpha_default 0, 200\nbg_movie 7, 11\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The background slot records one number made from the movie, its still and a flag. The
         // flag is true when no mode or mode(1) is given and false for mode(2), as the cases below
         // show.
         EXPECT_EQ(s.VisualImageNumbers[4], MovieForm(true, 7, 11));
         EXPECT_EQ((std::array<uint8_t, 4>{snap.Layers[4].A, snap.Layers[4].R, snap.Layers[4].G, snap.Layers[4].B}),
                   (std::array<uint8_t, 4>{200, 10, 20, 30}));
       }},
      {"the still already shown keeps its part where it stands",
       "bg_movie 7, 11\nlayer_move 0, 10, 20\nlayer_move_wait 0\nbg_movie 7, lit(11), mode(2)\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The second command changes the recorded number from the true form to the false one,
         // while the still stays 11. The part keeps the place 10, 20, so the number has to be
         // updated even when no picture is loaded.
         EXPECT_EQ(s.VisualImageNumbers[4], MovieForm(false, 7, 11));
         EXPECT_EQ((std::array<int16_t, 2>{snap.Layers[4].x, snap.Layers[4].y}), (std::array<int16_t, 2>{10, 20}));
       }},
      {"a zoom still running ends on the movie's still",
       "bg_show 10\nlayer_zoom 0, 150, 50, 1000\nbg_movie 7, 11\nwait 2000\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         // The zoom has not ended when the movie starts, and it goes on over the still to 150, 50.
         // A zoom that has ended before the command leaves the still at 100, as the last two
         // scenes check.
         EXPECT_EQ((std::array<float, 2>{snap.Layers[4].scaleX, snap.Layers[4].scaleY}), (std::array<float, 2>{150, 50}));
       }},
      // The move has run out during the overlay's wait: the new still stands at 0, 0.
      {"a move that ran out before the still comes does not carry on to it",
       "bg_show 10\nlayer_move 0, 140, -84\noverlay_show 14\nbg_movie 3, lit(11), mode(2)\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<int16_t, 2>{snap.Layers[4].x, snap.Layers[4].y}), (std::array<int16_t, 2>{0, 0}));
       }},
      // The still is the background already shown, in grey: nothing is loaded again, and the
      // record keeps the grey a rebuild must load it in.
      {"a still already shown under a filter stays in it",
       "filter_gray\nbg_show 11\nbg_movie 3, lit(11), mode(1)\ntarget: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot&) {
         EXPECT_EQ((std::array<uint32_t, 2>{s.VisualImageNumbers[4], s.VisualColorFilters[4]}),
                   (std::array<uint32_t, 2>{MovieForm(true, 3, 11), static_cast<uint32_t>(ColorFilterGreyscale)}));
       }},
      // The command shows picture 1 in place of the background; a save or a rewind there shows it too.
      {"a movie number 0 shows picture 1 and records it",
       "bg_show 10\nchara_show_left 12\nbg_movie 0\ntarget: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // The recorded number is the plain picture 1 with filter 0, and not a movie form. A
         // rebuild can then load it like any other background.
         EXPECT_EQ((std::array<uint32_t, 2>{s.VisualImageNumbers[4], s.VisualColorFilters[4]}), (std::array<uint32_t, 2>{1, 0}));
         EXPECT_EQ(snap.Layers[4].used, 1);
       }},
      {"the movie takes the characters and the overlay's part away",
       "bg_show 10\nchara_show_left 12\noverlay_show 14, 90\nbg_movie 7, 11\n"
       "target: set L90, 1\nchara_hide_all",
       [](const VmStateBlock& s, const StageSnapshot& snap) {
         // Both the character's and the overlay's picture numbers are cleared, so a rebuild does
         // not load them again.
         EXPECT_EQ((std::array<uint32_t, 2>{s.VisualImageNumbers[2], s.VisualImageNumbers[6]}), (std::array<uint32_t, 2>{0, 0}));
         EXPECT_EQ(snap.Layers[0].used, 0);
       }},
      // The waits for the effects and for the voices let a frame pass first, with nothing playing
      // too: a zoom of the shortest time has ended there, and the still after it stands unzoomed.
      {"a zoom over by the effects' wait does not carry on to the still",
       "bg_show 10\nlayer_zoom 0, 28, 181, 0\nse_wait_all\nbg_movie 7, 11\ntarget: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<float, 2>{snap.Layers[4].scaleX, snap.Layers[4].scaleY}), (std::array<float, 2>{100, 100}));
       }},
      {"a zoom over by the voices' wait does not carry on to the still",
       "bg_show 10\nlayer_zoom 0, 28, 181, 0\nvoice_wait\nbg_movie 7, 11\ntarget: set L90, 1\nchara_hide_all",
       [](const VmStateBlock&, const StageSnapshot& snap) {
         EXPECT_EQ((std::array<float, 2>{snap.Layers[4].scaleX, snap.Layers[4].scaleY}), (std::array<float, 2>{100, 100}));
       }},
  };
  for (const Case& c : cases) RunCase(c);
}

// A mask's cover on a rewound stage is drawn again by the rule updater: it ends in the first
// frames, as a loaded save's does, so the next mask or wipe does not wait for the player.
TEST_F(ThreeWayTest, ARewoundMaskCoverEndsAtOnce) {
  // The live run is left out here: the question is only how a stage behaves after a rewind. The
  // start state is copied before anything runs, the look-ahead carries it to the statement after
  // the mask, and its result is then rebuilt over a wrecked stage.
  const uint32_t target = LoadScene("bg_show 10\nmask_trans_0 1, 30\ntarget: set L90, 1\nchara_hide_all");
  // LoadScene returns 0 when it finds no label, and the replay would then have no statement to
  // stop at.
  ASSERT_GT(target, 0u);
  VmStateBlock start;
  std::memcpy(&start, &VmState, sizeof start);
  const VmStateBlock ahead = RunAhead(start, target);
  WreckAndRebuild([&] { std::memcpy(&VmState, &ahead, sizeof VmState); });
  // The rebuild must leave the rule effect on the part so that the updater has a cover to draw.
  // Without this check a part with no effect would be idle from the start and the test below would
  // show nothing.
  ASSERT_EQ(Part(RulePicturePart).effect, EffectRule);
  // Three frames are allowed for the cover to settle. A transition played at its normal length
  // would still be busy after them.
  for (int frame = 0; frame < 3; ++frame) ScriptHost().FrameStep();
  // A part that stays busy is what the next mask or wipe would wait for.
  EXPECT_EQ(Part(RulePicturePart).busy, 0);
  // The transition is over but its cover remains on the stage, as it does in live play after the
  // mask.
  EXPECT_EQ(Part(RulePicturePart).used, 1);
}

}  // namespace
}  // namespace velmora::test
