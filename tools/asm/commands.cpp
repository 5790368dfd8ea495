// The assembler's command table: mnemonic and operand words of every opcode.
#include <cstring>

#include "asm/assembler.h"

namespace velmora::assembler {

#define C0(name) {name, ""}
// Common operand shapes.
#define PIC_FX "v [fx [v]]"
#define FX_MS "[fx [v]]"
#define SHAKE "[fx [v [v]]]"

const CommandInfo kCommands[159] = {
    C0("code_error"),                               // 0
    C0("skip_cancel"),                              // 1
    {"choice_add", "Lv s [L]"},                     // 2
    {"bg_show_keep_chara", PIC_FX},                 // 3
    {"bg_show", PIC_FX},                            // 4
    C0("screen_reset"),                             // 5
    {"call", "target"},                             // 6
    {"event_cg_show", PIC_FX},                      // 7
    {"chara_hide_all", FX_MS},                      // 8
    {"chara_show_center", PIC_FX},                  // 9
    {"se_b_play", "v [fx]"},                        // 10
    C0("se_b_stop"),                                // 11
    {"se_b_play_fade", "v v [fx]"},                 // 12
    {"se_b_stop_fade", "[v]"},                      // 13
    C0("se_stop_all"),                              // 14
    C0("se_a_wait"),                                // 15
    C0("se_b_wait"),                                // 16
    C0("se_wait_all"),                              // 17
    {"screen_shake", SHAKE},                        // 18
    C0("else"),                                     // 19
    C0("endif"),                                    // 20
    C0("nop_21"),                                   // 21
    {"fade_in", "[v [v v v]]"},                     // 22
    {"fade_out", "[v [v v v]]"},                    // 23
    {"screen_clear", "[fx] [v]"},                   // 24
    {"wait", "[v]"},                                // 25
    {"if", "v"},                                    // 26
    {"quake_screen", SHAKE},                        // 27
    {"jump", "target"},                             // 28
    C0("wait_click"),                               // 29
    C0("nop_30"),                                   // 30
    {"chara_show_left", PIC_FX},                    // 31
    {"bg_overlay_show", "v v [v " FX_MS "]"},       // 32
    C0("voice_stop_all"),                           // 33
    {"movie_play", "v"},                            // 34
    {"bgm_play", "v"},                              // 35
    {"se_a_play", "v [fx]"},                        // 36
    {"voice_queue", "v"},                           // 37
    C0("voice_wait"),                               // 38
    C0("end"),                                      // 39
    C0("return"),                                   // 40
    {"chara_show_right", PIC_FX},                   // 41
    {"choice_menu", "[s]"},                         // 42
    C0("text_no_wait"),                             // 43
    C0("text_continue"),                            // 44
    {"state_bytes_set", "v v"},                     // 45
    {"set", "var v"},                               // 46
    {"add_signed", "var v"},                        // 47
    {"set_alt", "var v"},                           // 48
    {"motion_path", "v v pts"},                     // 49
    {"motion_wait", "v [v]"},                       // 50
    {"save_caption_set", "s"},                      // 51
    {"nop_arg", "any"},                             // 52
    {"random", "var v"},                            // 53
    {"add", "var v"},                               // 54
    {"sub", "var v"},                               // 55
    {"mul", "var v"},                               // 56
    {"div", "var v"},                               // 57
    {"mod", "var v"},                               // 58
    {"shake_bg", SHAKE},                            // 59
    {"shake_center", SHAKE},                        // 60
    {"shake_left", SHAKE},                          // 61
    {"shake_right", SHAKE},                         // 62
    {"shake_all", "v v v v " SHAKE},                // 63
    {"bgm_stop", "[v]"},                            // 64
    C0("se_a_stop"),                                // 65
    {"particle1_start", "[v [v [v v v]]]"},         // 66
    {"particle2_start", "[v [v [v v v]]]"},         // 67
    {"particle3_start", "[v [v [v v v]]]"},         // 68
    {"wait_skippable", "[v]"},                      // 69
    {"msgwin_frame_clear", "v"},                    // 70
    {"msgwin_show", "v"},                           // 71
    C0("text_clear"),                               // 72
    {"msgwin_part_clear", "v"},                     // 73
    {"particle1_stop", "[v]"},                      // 74
    {"particle2_stop", "[v]"},                      // 75
    {"particle3_stop", "[v]"},                      // 76
    {"chara_hide_left", FX_MS},                     // 77
    {"chara_hide_right", FX_MS},                    // 78
    {"chara_hide_center", FX_MS},                   // 79
    {"chara_show_center_at", "v v v " FX_MS},       // 80
    {"chara_show_left_at", "v v v " FX_MS},         // 81
    {"chara_show_right_at", "v v v " FX_MS},        // 82
    {"chara_show_three", "v v v " FX_MS},           // 83
    C0("skip_auto_cancel"),                         // 84
    {"chara_hide_center_alt", FX_MS},               // 85
    {"chara_hide_left_alt", FX_MS},                 // 86
    {"chara_hide_right_alt", FX_MS},                // 87
    {"chara_show_center_narrow", "v v " FX_MS},     // 88
    {"chara_show_left_narrow", "v v " FX_MS},       // 89
    {"chara_show_right_narrow", "v v " FX_MS},      // 90
    {"chara_show_center_wide", "v v " FX_MS},       // 91
    {"chara_show_left_wide", "v v " FX_MS},         // 92
    {"chara_show_right_wide", "v v " FX_MS},        // 93
    {"chara_show_three_narrow", "v v v v " FX_MS},  // 94
    C0("filter_none"),                              // 95
    C0("filter_gray"),                              // 96
    C0("filter_sepia"),                             // 97
    C0("filter_negative"),                          // 98
    {"chara_show_center_narrow_at", "v v v v " FX_MS},  // 99
    {"chara_show_left_narrow_at", "v v v v " FX_MS},    // 100
    {"chara_show_right_narrow_at", "v v v v " FX_MS},   // 101
    {"chara_show_center_wide_at", "v v v v " FX_MS},    // 102
    {"chara_show_left_wide_at", "v v v v " FX_MS},      // 103
    {"chara_show_right_wide_at", "v v v v " FX_MS},     // 104
    C0("nvl_on"),                                   // 105
    C0("nvl_off"),                                  // 106
    {"nvl_newline", "[v]"},                         // 107
    C0("nvl_newpage"),                              // 108
    {"nvl_wait_click", "[v]"},                      // 109
    C0("nvl_center_on"),                            // 110
    C0("nvl_center_off"),                           // 111
    {"bgm_play_fade", "v [v]"},                     // 112
    {"se_a_play_fade", "v v [fx]"},                 // 113
    {"se_a_stop_fade", "[v]"},                      // 114
    {"quake_bg", SHAKE},                            // 115
    {"quake_center", SHAKE},                        // 116
    {"quake_left", SHAKE},                          // 117
    {"quake_right", SHAKE},                         // 118
    C0("nop_119"),                                  // 119
    C0("nop_120"),                                  // 120
    {"layer_alpha_fade", "v v [v [v v]]"},          // 121
    {"layer_alpha_wait", "v [v]"},                  // 122
    {"overlay_hide", FX_MS},                        // 123
    {"overlay_show", "v [v " FX_MS "]"},            // 124
    {"screen_wipe", "v v [v]"},                     // 125
    {"nop_args3", "[v [v [v]]]"},                   // 126
    C0("nop_127"),                                  // 127
    C0("nop_128"),                                  // 128
    {"layer_tint_fade", "v v v v [v [v v]]"},       // 129
    {"layer_tint_wait", "v [v]"},                   // 130
    {"layer_alpha_default", "v v"},                 // 131
    {"layer_tint_default", "v v v v"},              // 132
    {"layer_zoom", "v v v [v [v [v]]]"},            // 133
    {"layer_zoom_wait", "v [v]"},                   // 134
    {"layer_rotate", "v v v [v [v [v]]]"},          // 135
    {"layer_rotate_wait", "v [v]"},                 // 136
    {"layer_move", "v v v [v]"},                    // 137
    {"layer_move_wait", "v [v]"},                   // 138
    {"chara_change", "v v"},                        // 139
    {"chara_slide", "v v v v"},                     // 140
    {"chara_exit", "v"},                            // 141
    {"chara_swap", "v v"},                          // 142
    {"se_a_play_vol", "v [v [fx]]"},                // 143
    {"se_b_play_vol", "v [v [fx]]"},                // 144
    {"bgm_play_vol", "v [v]"},                      // 145
    C0("nop_146"),                                  // 146
    C0("nop_147"),                                  // 147
    C0("nop_148"),                                  // 148
    C0("nop_149"),                                  // 149
    {"mask_trans_0", "v [v [v [v]]]"},              // 150
    {"mask_trans_1", "v [v [v [v]]]"},              // 151
    {"se_a_play_repeat", "v [v [v]]"},              // 152
    {"se_b_play_repeat", "v [v [v]]"},              // 153
    {"se_a_play_repeat_fade", "v [v [v]]"},         // 154
    {"se_b_play_repeat_fade", "v [v [v]]"},         // 155
    {"bg_movie", "v [vlit [fx]]"},                  // 156
    {"scene_title", "s"},                           // 157
    {"overlay_show_at", "v [v [v v " FX_MS "]]"},   // 158
};

int FindCommand(const std::string& mnemonic) {
  for (int i = 0; i < 159; ++i)
    if (mnemonic == kCommands[i].Mnemonic) return i;
  return -1;
}

}  // namespace velmora::assembler
