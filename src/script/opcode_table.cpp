// The opcode table: names, operand signatures and the handler array.
#include "script/opcode_table.h"

#include <array>
#include <utility>

#include "script/flow.h"

namespace velmora {

// Holds the name, operand signature and handler of each opcode, indexed by the opcode itself, so
// the rows must stay in number order. A signature drives a small walker that moves a cursor over a
// command's operands without running the command. Opcodes with no handler of their own get a
// default built on that walker. The dispatcher calls through OpcodeTable, which starts as a copy
// of the constant defaults and is changed by SetOpcodeHandler; since the defaults stay as they
// are, an entry can be put back at any time.
const OpcodeInfo OpcodeInfos[kOpcodeCount] = {
    {"code_error", ""},                                // 0
    {"skip_cancel", ""},                               // 1
    {"choice_add", "vs[L]"},                           // 2
    {"bg_show_keep_chara", "v[A[v]]"},                 // 3
    {"bg_show", "v[A[v]]"},                            // 4
    {"screen_reset", ""},                              // 5
    {"call", "j"},                                     // 6
    {"event_cg_show", "v[A[v]]"},                      // 7
    {"chara_hide_all", "[A[v]]"},                      // 8
    {"chara_show_center", "v[A[v]]"},                  // 9
    {"se_b_play", "v[A]"},                             // 10
    {"se_b_stop", ""},                                 // 11
    {"se_b_play_fade", "vv[A]"},                       // 12
    {"se_b_stop_fade", "[v]"},                         // 13
    {"se_stop_all", ""},                               // 14
    {"se_a_wait", ""},                                 // 15
    {"se_b_wait", ""},                                 // 16
    {"se_wait_all", ""},                               // 17
    {"screen_shake", "[A[v[v]]]"},                     // 18
    {"else", ""},                                      // 19
    {"endif", ""},                                     // 20
    {"nop_21", ""},                                    // 21
    {"fade_in", "[v[vvv]]"},                           // 22
    {"fade_out", "[v[vvv]]"},                          // 23
    {"screen_clear", "[A][v]"},                        // 24
    {"wait", "[v]"},                                   // 25
    {"if", "v"},                                       // 26
    {"quake_screen", "[A[v[v]]]"},                     // 27
    {"jump", "j"},                                     // 28
    {"wait_click", ""},                                // 29
    {"nop_30", ""},                                    // 30
    {"chara_show_left", "v[A[v]]"},                    // 31
    {"bg_overlay_show", "vv[v[A[v]]]"},                // 32
    {"voice_stop_all", ""},                            // 33
    {"movie_play", "v"},                               // 34
    {"bgm_play", "v"},                                 // 35
    {"se_a_play", "v[A]"},                             // 36
    {"voice_queue", "v"},                              // 37
    {"voice_wait", ""},                                // 38
    {"end", ""},                                       // 39
    {"return", ""},                                    // 40
    {"chara_show_right", "v[A[v]]"},                   // 41
    {"choice_menu", "[s]"},                            // 42
    {"text_no_wait", ""},                              // 43
    {"text_continue", ""},                             // 44
    {"state_bytes_set", "vv"},                         // 45
    {"set", "rv"},                                     // 46
    {"add_signed", "rv"},                              // 47
    {"set_alt", "rv"},                                 // 48
    {"motion_path", "[v[v*]]"},                        // 49
    {"motion_wait", "v[v]"},                           // 50
    {"save_caption_set", "s"},                         // 51
    {"nop_arg", "v"},                                  // 52
    {"random", "rv"},                                  // 53
    {"add", "rv"},                                     // 54
    {"sub", "rv"},                                     // 55
    {"mul", "rv"},                                     // 56
    {"div", "rv"},                                     // 57
    {"mod", "rv"},                                     // 58
    {"shake_bg", "[A[v[v]]]"},                         // 59
    {"shake_center", "[A[v[v]]]"},                     // 60
    {"shake_left", "[A[v[v]]]"},                       // 61
    {"shake_right", "[A[v[v]]]"},                      // 62
    {"shake_all", "vvvv[A[v[v]]]"},                    // 63
    {"bgm_stop", "[v]"},                               // 64
    {"se_a_stop", ""},                                 // 65
    {"particle1_start", "[v[v[vvv]]]"},                // 66
    {"particle2_start", "[v[v[vvv]]]"},                // 67
    {"particle3_start", "[v[v[vvv]]]"},                // 68
    {"wait_skippable", "[v]"},                         // 69
    {"msgwin_frame_clear", "v"},                       // 70
    {"msgwin_show", "v"},                              // 71
    {"text_clear", ""},                                // 72
    {"msgwin_part_clear", "v"},                        // 73
    {"particle1_stop", "[v]"},                         // 74
    {"particle2_stop", "[v]"},                         // 75
    {"particle3_stop", "[v]"},                         // 76
    {"chara_hide_left", "[A[v]]"},                     // 77
    {"chara_hide_right", "[A[v]]"},                    // 78
    {"chara_hide_center", "[A[v]]"},                   // 79
    {"chara_show_center_at", "vvv[A[v]]"},             // 80
    {"chara_show_left_at", "vvv[A[v]]"},               // 81
    {"chara_show_right_at", "vvv[A[v]]"},              // 82
    {"chara_show_three", "vvv[A[v]]"},                 // 83
    {"skip_auto_cancel", ""},                          // 84
    {"chara_hide_center_alt", "[A[v]]"},               // 85
    {"chara_hide_left_alt", "[A[v]]"},                 // 86
    {"chara_hide_right_alt", "[A[v]]"},                // 87
    {"chara_show_center_narrow", "vv[A[v]]"},          // 88
    {"chara_show_left_narrow", "vv[A[v]]"},            // 89
    {"chara_show_right_narrow", "vv[A[v]]"},           // 90
    {"chara_show_center_wide", "vv[A[v]]"},            // 91
    {"chara_show_left_wide", "vv[A[v]]"},              // 92
    {"chara_show_right_wide", "vv[A[v]]"},             // 93
    {"chara_show_three_narrow", "vvvv[A[v]]"},         // 94
    {"filter_none", ""},                               // 95
    {"filter_gray", ""},                               // 96
    {"filter_sepia", ""},                              // 97
    {"filter_negative", ""},                           // 98
    {"chara_show_center_narrow_at", "vvvv[A[v]]"},     // 99
    {"chara_show_left_narrow_at", "vvvv[A[v]]"},       // 100
    {"chara_show_right_narrow_at", "vvvv[A[v]]"},      // 101
    {"chara_show_center_wide_at", "vvvv[A[v]]"},       // 102
    {"chara_show_left_wide_at", "vvvv[A[v]]"},         // 103
    {"chara_show_right_wide_at", "vvvv[A[v]]"},        // 104
    {"nvl_on", ""},                                    // 105
    {"nvl_off", ""},                                   // 106
    {"nvl_newline", "[v]"},                            // 107
    {"nvl_newpage", ""},                               // 108
    {"nvl_wait_click", "[v]"},                         // 109
    {"nvl_center_on", ""},                             // 110
    {"nvl_center_off", ""},                            // 111
    {"bgm_play_fade", "v[v]"},                         // 112
    {"se_a_play_fade", "vv[A]"},                       // 113
    {"se_a_stop_fade", "[v]"},                         // 114
    {"quake_bg", "[A[v[v]]]"},                         // 115
    {"quake_center", "[A[v[v]]]"},                     // 116
    {"quake_left", "[A[v[v]]]"},                       // 117
    {"quake_right", "[A[v[v]]]"},                      // 118
    {"nop_119", ""},                                   // 119
    {"nop_120", ""},                                   // 120
    {"layer_alpha_fade", "vv[v[vv]]"},                 // 121
    {"layer_alpha_wait", "v[v]"},                      // 122
    {"overlay_hide", "[A[v]]"},                        // 123
    {"overlay_show", "v[v[A[v]]]"},                    // 124
    {"screen_wipe", "vv[v]"},                          // 125
    {"nop_args3", "[v[v[v]]]"},                        // 126
    {"nop_127", ""},                                   // 127
    {"nop_128", ""},                                   // 128
    {"layer_tint_fade", "vvvv[v[vv]]"},                // 129
    {"layer_tint_wait", "v[v]"},                       // 130
    {"layer_alpha_default", "vv"},                     // 131
    {"layer_tint_default", "vvvv"},                    // 132
    {"layer_zoom", "vvv[v[v[v]]]"},                    // 133
    {"layer_zoom_wait", "v[v]"},                       // 134
    {"layer_rotate", "vvv[v[v[v]]]"},                  // 135
    {"layer_rotate_wait", "v[v]"},                     // 136
    {"layer_move", "vvv[v]"},                          // 137
    {"layer_move_wait", "v[v]"},                       // 138
    {"chara_change", "vv"},                            // 139
    {"chara_slide", "vvvv"},                           // 140
    {"chara_exit", "v"},                               // 141
    {"chara_swap", "vv"},                              // 142
    {"se_a_play_vol", "v[v[A]]"},                      // 143
    {"se_b_play_vol", "v[v[A]]"},                      // 144
    {"bgm_play_vol", "v[v]"},                          // 145
    {"nop_146", ""},                                   // 146
    {"nop_147", ""},                                   // 147
    {"nop_148", ""},                                   // 148
    {"nop_149", ""},                                   // 149
    {"mask_trans_0", "v[v[v[v]]]"},                    // 150
    {"mask_trans_1", "v[v[v[v]]]"},                    // 151
    {"se_a_play_repeat", "v[v[v]]"},                   // 152
    {"se_b_play_repeat", "v[v[v]]"},                   // 153
    {"se_a_play_repeat_fade", "v[v[v]]"},              // 154
    {"se_b_play_repeat_fade", "v[v[v]]"},              // 155
    {"bg_movie", "v[x[A]]"},                           // 156
    {"scene_title", "s"},                              // 157
    {"overlay_show_at", "v[v[vv[A[v]]]]"},             // 158
};

// Fits only opcodes with an empty signature: the PC is already past the command's cell when a
// handler runs, so there is nothing left to step over.
void OpNop() {}

namespace {

// Whether the cell kind at the PC can start the item `token` of a signature.
bool Starts(const ScriptCursor& c, char token) {
  // Only a look: the cursor stays where it is, so a group that is not there costs nothing.
  uint8_t kind = PeekKind(c);
  // The signature letters: v an expression, j a jump target, r a variable, L a label, A an effect
  // clause, s a string, x an expression or a literal, * a run of further operands. Brackets
  // enclose an optional group.
  switch (token) {
    case 'v':
    case 'j': return IsExpressionKind(kind) || (token == 'j' && kind == LabelCell);
    // Narrower than v, since the command writes to this operand and so needs a variable, not just
    // a value.
    case 'r': return kind == LocalVarCell || kind == GlobalVarCell;
    case 'L': return kind == LabelCell;
    case 'A': return kind == EffectClause;
    case 's': return kind == StringOperandHead;
    case 'x': return IsExpressionKind(kind) || kind == LiteralCell;
    // These exclusions are what ends a run: without the statement test, the repeat in SkipItem
    // would go on into the next command.
    case '*': return kind != 0 && !IsStatementKind(kind) && kind != LabelCell;
    // An opening bracket would land here as well. No signature in the table has a group that
    // begins with another group, so none is needed for it.
    default: return false;
  }
}

// The end of the bracket group that starts at `p` (which points at '[').
const char* GroupEnd(const char* p) {
  // Counts nesting, so an inner bracket does not end the outer group. In "[A[v]]" the scan from
  // index 0 returns index 5, and the scan from index 2 returns index 4.
  int depth = 0;
  for (; *p; ++p) {
    if (*p == '[') ++depth;
    if (*p == ']' && --depth == 0) return p;
  }
  // An unclosed group ends at the terminating zero. SkipRange then steps one past its end pointer,
  // which is why its loop compares with < and not with !=.
  return p;
}

// Takes an item without asking whether it is there. For the first item of an optional group
// SkipRange has asked already through Starts; other items are required.
void SkipItem(ScriptCursor& c, char token) {
  switch (token) {
    // Called only to move the cursor over the reference; the variable itself is not touched.
    case 'r': GetVarRef(c); break;
    case 's':
      // A string needs its own reader because of its text; where no text operand stands, one
      // ordinary operand is read in its place.
      if (HasTextOperand(c)) {
        TextOperand text;
        ReadTextOperand(c, text);
      } else {
        ReadOperand(c);
      }
      break;
    case 'j':
      // A leading label is the whole target, so one operand is read. Otherwise an expression comes
      // first and a label may follow: an expression and a label take two reads, an expression
      // followed by the next statement takes one.
      if (HasLabelOperand(c)) {
        ReadOperand(c);
      } else {
        ReadOperand(c);
        if (HasLabelOperand(c)) ReadOperand(c);
      }
      break;
    // The run may be empty. The fault test in the loop matters because a failed read need not move
    // the cursor, and the same cell would then be tried forever.
    case '*':
      while (!c.Fault && Starts(c, '*')) ReadOperand(c);
      break;
    // The letters v, L, A and x all come here: whatever the kind, each is one operand to
    // ReadOperand.
    default: ReadOperand(c); break;
  }
}

// Walks the signature and the cells side by side, calling itself for nested groups. For "v[A[v]]"
// over an expression and then a statement head, v is read, the group is passed over and the cursor
// rests on the head. Over expression, effect clause, expression, all three are read.
void SkipRange(ScriptCursor& c, const char* p, const char* end) {
  while (p < end && !c.Fault) {
    if (*p == '[') {
      const char* close = GroupEnd(p);
      // The first item alone decides for the whole group; once it is there, the group's other
      // unbracketed items are required. In "[v[vvv]]" a second expression commits the walk to
      // three more reads. The test p + 1 < close keeps an empty group from being entered.
      if (p + 1 < close && Starts(c, p[1])) SkipRange(c, p + 1, close);
      // Goes on after the bracket whether or not the group was there, so neighbouring groups are
      // independent: "[A][v]" accepts the expression without the effect clause.
      p = close + 1;
      continue;
    }
    SkipItem(c, *p);
    ++p;
  }
}

// A handler takes no arguments, so the opcode is built into the function as a template parameter,
// giving one function for each number.
template <uint32_t N>
void OpSkipOperands() {
  ScriptCursor c = LiveCursor();
  // Without this step the PC would stay on the operands. The fetch would still pass over them, but
  // only cell by cell, with no knowledge of where an operand ends.
  SkipOpcodeOperands(c, N);
  CommitLiveCursor(c);
}

// The built-in handler of each opcode.
constexpr OpcodeHandler BuiltIn(uint32_t n, OpcodeHandler stub) {
  // Must stay constexpr, because the table is built from it at compile time. The cases are the
  // interpreter's own commands, complete without any installation.
  switch (n) {
    case 0: return OpCodeError;
    case 6: return OpCall;
    case 19: return OpElse;
    case 20: case 21: case 30: case 119: case 120: case 127: case 128:
    case 146: case 147: case 148: case 149: return OpNop;
    case 25: return OpWait;
    case 26: return OpIf;
    case 28: return OpJump;
    case 29: return OpWaitClick;
    case 39: return OpEnd;
    case 40: return OpReturn;
    case 45: return OpStateBytesSet;
    // Both numbers share one handler because they behave alike; they remain separate rows with
    // separate names.
    case 46: case 48: return OpSet;
    case 47: return OpAddSigned;
    case 52: return OpNopArg;
    case 53: return OpRandom;
    case 54: return OpAdd;
    case 55: return OpSub;
    case 56: return OpMul;
    case 57: return OpDiv;
    case 58: return OpMod;
    case 69: return OpWaitSkippable;
    case 126: return OpNopArgs3;
    // Commands that other modules supply, such as 3 or 35, keep the skipping stub until a handler
    // is installed, so a script still runs past them.
    default: return stub;
  }
}

template <uint32_t... N>
constexpr std::array<OpcodeHandler, kOpcodeCount> MakeDefaults(std::integer_sequence<uint32_t, N...>) {
  // Expands to one BuiltIn call for each number in the sequence. Entry 20 is offered
  // OpSkipOperands<20> but comes out as OpNop; entry 3 keeps OpSkipOperands<3>.
  return {BuiltIn(N, &OpSkipOperands<N>)...};
}

// The sequence runs from 0 to kOpcodeCount - 1, so a larger count brings further entries with
// their stubs by itself.
constexpr std::array<OpcodeHandler, kOpcodeCount> kDefaults =
    MakeDefaults(std::make_integer_sequence<uint32_t, kOpcodeCount>{});

}  // namespace

// Constant-initialised, so it is complete before any other code runs (also another file's static
// initialiser that installs a handler).
std::array<OpcodeHandler, kOpcodeCount> OpcodeTable = kDefaults;

void SetOpcodeHandler(uint32_t opcode, OpcodeHandler handler) {
  // A number outside the table is ignored without a log line, so a mistyped opcode shows only in
  // the command still being skipped.
  if (opcode >= kOpcodeCount) return;
  // Null restores the default rather than clearing the entry: ScriptRunStatement calls the entry
  // without testing it, so no entry may be null.
  OpcodeTable[opcode] = handler ? handler : kDefaults[opcode];
}

// The built-in handler, even while another one is installed. Null means that the opcode is outside
// the table.
OpcodeHandler DefaultOpcodeHandler(uint32_t opcode) { return opcode < kOpcodeCount ? kDefaults[opcode] : nullptr; }

// Drops every installed handler, so the modules that supply commands must install theirs again
// afterwards.
void ResetOpcodeTable() {
  for (uint32_t i = 0; i < kOpcodeCount; ++i) OpcodeTable[i] = kDefaults[i];
}

// The caller must be ready for null, for instance before printing the name of an opcode read from
// a script.
const char* OpcodeMnemonic(uint32_t opcode) { return opcode < kOpcodeCount ? OpcodeInfos[opcode].Mnemonic : nullptr; }

// The cursor must stand on the first operand, past the command's own cell. An empty or null
// signature leaves it there.
void SkipOperandsBySignature(ScriptCursor& c, const char* signature) {
  if (!signature) return;
  const char* end = signature;
  while (*end) ++end;
  SkipRange(c, signature, end);
}

// An opcode outside the table has no known operands, so the cursor is not moved; the next fetch
// then looks for a statement head from that place.
void SkipOpcodeOperands(ScriptCursor& c, uint32_t opcode) {
  if (opcode < kOpcodeCount) SkipOperandsBySignature(c, OpcodeInfos[opcode].Operands);
}

}  // namespace velmora
