// Random scenes written over the opcode table: every command that the look-ahead handles, each in
// every operand form its signature allows (the optional tails present or not), with values drawn
// from what each operand means (negative values, -1 to keep, endless and finite counts, the keep
// forms, pivots and centres), each statement followed at once by the next or by a wait, and timed
// effects also by a new picture in their slot, by another effect of the same kind, or by a stop.
#pragma once
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lookahead/search_script.h"
#include "lookahead/story_writer.h"
#include "script/opcode_table.h"

namespace velmora::test {

// What each value operand of a command means, one letter per `v` or `x` of its signature, in
// order (a missing letter is a small plain value):
//   P picture (0 is no picture, shown by none)   T picture, 0 or -1 (three-slot shows)   Y stage layer   S character slot
//   X place     a alpha          c colour component (-1 keeps)          m time in ms
//   n repeat (-1 endless)        o fade mode             g angle (negative too)
//   z percent   k keep (0 or 1)  q count (-1 endless)    p amplitude     M mask   K mask kind
//   b music or effect number     V volume                w wait in ms    i particle level
//   I particle second operand    W wipe in or out        N variable value B movie number
//   d a small value
inline const std::map<std::string, std::string>& OperandRoles() {
  static const std::map<std::string, std::string> roles = {
      {"bg_show_keep_chara", "Pm"}, {"bg_show", "Pm"}, {"event_cg_show", "Pm"}, {"chara_hide_all", "m"},
      {"chara_show_center", "Pm"}, {"chara_show_left", "Pm"}, {"chara_show_right", "Pm"},
      {"chara_show_center_at", "PXXm"}, {"chara_show_left_at", "PXXm"}, {"chara_show_right_at", "PXXm"},
      {"chara_show_three", "TTTm"}, {"chara_show_three_narrow", "TTTkm"},
      {"chara_hide_left", "m"}, {"chara_hide_right", "m"}, {"chara_hide_center", "m"},
      {"chara_hide_center_alt", "m"}, {"chara_hide_left_alt", "m"}, {"chara_hide_right_alt", "m"},
      {"chara_show_center_narrow", "Pkm"}, {"chara_show_left_narrow", "Pkm"}, {"chara_show_right_narrow", "Pkm"},
      {"chara_show_center_wide", "Pkm"}, {"chara_show_left_wide", "Pkm"}, {"chara_show_right_wide", "Pkm"},
      {"chara_show_center_narrow_at", "PXXkm"}, {"chara_show_left_narrow_at", "PXXkm"},
      {"chara_show_right_narrow_at", "PXXkm"}, {"chara_show_center_wide_at", "PXXkm"},
      {"chara_show_left_wide_at", "PXXkm"}, {"chara_show_right_wide_at", "PXXkm"},
      {"screen_clear", "m"}, {"wait", "w"}, {"wait_skippable", "w"}, {"quake_screen", "qp"},
      {"screen_shake", "qp"}, {"shake_bg", "qp"}, {"shake_center", "qp"}, {"shake_left", "qp"},
      {"shake_right", "qp"}, {"shake_all", "ddddqp"}, {"quake_bg", "qp"}, {"quake_center", "qp"},
      {"quake_left", "qp"}, {"quake_right", "qp"}, {"bg_overlay_show", "PPam"}, {"overlay_show", "Pam"},
      {"overlay_show_at", "PaXXm"}, {"overlay_hide", "m"}, {"bg_movie", "BB"},
      {"bgm_play", "b"}, {"bgm_play_fade", "bm"}, {"bgm_play_vol", "bV"}, {"bgm_stop", "m"},
      {"se_a_play", "b"}, {"se_b_play", "b"}, {"se_a_play_fade", "bm"}, {"se_b_play_fade", "bm"},
      {"se_a_play_vol", "bV"}, {"se_b_play_vol", "bV"}, {"se_a_stop_fade", "m"}, {"se_b_stop_fade", "m"},
      {"se_a_play_repeat", "bdV"}, {"se_b_play_repeat", "bdV"}, {"se_a_play_repeat_fade", "bdm"},
      {"se_b_play_repeat_fade", "bdm"}, {"particle1_start", "iIddd"}, {"particle2_start", "iIddd"},
      {"particle3_start", "iIddd"}, {"particle1_stop", "d"}, {"particle2_stop", "d"}, {"particle3_stop", "d"},
      {"layer_alpha_fade", "Yamno"}, {"layer_alpha_wait", "Yk"}, {"layer_tint_fade", "Ycccmno"},
      {"layer_tint_wait", "Yk"}, {"layer_alpha_default", "Ya"}, {"layer_tint_default", "Yccc"},
      {"layer_zoom", "YzzmXX"}, {"layer_zoom_wait", "Yk"}, {"layer_rotate", "YggmXX"},
      {"layer_rotate_wait", "Yk"}, {"layer_move", "YXXm"}, {"layer_move_wait", "Yk"},
      {"chara_change", "SP"}, {"chara_slide", "SPSP"}, {"chara_exit", "S"}, {"chara_swap", "SS"},
      {"mask_trans_0", "KMmd"}, {"mask_trans_1", "KMmd"}, {"screen_wipe", "Wdm"}, {"motion_path", "Sm"},
      {"motion_wait", "Sk"}, {"set", "N"}, {"add", "N"}, {"add_signed", "N"}, {"set_alt", "N"}, {"sub", "N"},
      {"mul", "N"}, {"div", "N"}, {"mod", "N"}, {"random", "N"}, {"state_bytes_set", "aa"},
  };
  return roles;
}

// The commands the look-ahead handles that these scenes leave to the structure around them: flow
// is the scene's shape (if, else, call and return are written by it), and the story commands are
// the story writer's (each in its forms, counted with the scene's).
inline bool WrittenByTheStructure(const std::string& name) {
  static const char* const kNames[] = {"if", "else", "call", "return", "jump", "end"};
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

// The opcodes a scene draws its statements from: every command the look-ahead handles, and the
// waits of the layer animations (skipped by the look-ahead, but frames pass there live), less the
// structure's.
// The story writer's commands (state_bytes_set is also drawn from the table, as before it).
inline bool WrittenByTheStory(const std::string& name) {
  static const char* const kNames[] = {"choice_menu", "nvl_on", "nvl_off", "nvl_newpage", "nvl_wait_click",
                                       "nvl_center_on", "nvl_center_off", "text_continue", "text_clear",
                                       "voice_queue", "save_caption_set", "scene_title", "bg_movie"};
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}
inline std::vector<uint32_t> WrittenOpcodes() {
  std::vector<uint32_t> ops;
  for (uint32_t op = 0; op < kOpcodeCount; ++op) {
    const std::string name = OpcodeInfos[op].Mnemonic;
    if (WrittenByTheStory(name)) continue;
    const bool animationWait = name == "layer_zoom_wait" || name == "layer_rotate_wait" || name == "layer_move_wait";
    if ((LookaheadHandles(op) || animationWait) && !WrittenByTheStructure(name)) ops.push_back(op);
  }
  return ops;
}

// The number of optional groups (outermost first, then nested) a signature has at most along the
// path the writer takes: a form is how many of them are present.
inline int OptionalDepth(const std::string& signature) {
  int depth = 0, open = 0;
  for (char ch : signature) {
    if (ch == '[') depth = std::max(depth, ++open);
    if (ch == ']') --open;
  }
  // Side-by-side groups ("[A][v]") count one each.
  int groups = 0;
  for (char ch : signature) groups += ch == '[';
  return std::max(depth, groups);
}

class OpcodeSceneWriter {
 public:
  // `story`: the story writer's commands go in beside the statements (the seeds found before it
  // are written without); `pages`: its full-screen pages take their later forms too.
  explicit OpcodeSceneWriter(uint32_t seed, bool story = true, bool pages = true)
      : rng_(seed), story_(seed, pages), with_story_(story) {}

  std::string Write() {
    out_.str("");
    forms_.clear();
    story_.Reset();
    out_ << "bg_show " << Picture() << "\n";
    const int statements = 6 + Below(7);
    bool called = false;
    for (int i = 0; i < statements; ++i) {
      const int shape = Below(20);
      if (!called && shape == 0) {
        out_ << "call sub\n";
        called = true;
      } else if (shape == 1) {
        out_ << "if L" << 1 + Below(3) << " == " << Below(4) << "\n";
        Statement();
        if (Below(2)) {
          out_ << "else\n";
          Statement();
        }
        out_ << "endif\n";
      } else {
        Statement();
      }
    }
    out_ << "end\n";
    out_ << "sub:\n";
    for (int i = 0; i < 1 + Below(3); ++i) Statement();
    out_ << "return\n";
    forms_.insert(forms_.end(), story_.Forms().begin(), story_.Forms().end());
    return out_.str();
  }

  // Each command written, with the number of optional groups it was given (its form).
  const std::vector<std::pair<uint32_t, int>>& Forms() const { return forms_; }
  const std::map<int, int>& MenuSizes() const { return story_.MenuSizes(); }

 private:
  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  template <size_t N>
  int OneOf(const int (&values)[N]) {
    return values[Below(static_cast<int>(N))];
  }
  int Picture() { return 10 + Below(6); }

  std::string Value(char role) {
    static const int kMs[] = {0, 17, 100, 300, 800};
    static const int kRepeat[] = {0, 1, 2, -1};
    static const int kCount[] = {-1, -1, 0, 1, 2, 3};
    static const int kMask[] = {0, 30, 30, 100, 150, -3};
    static const int kAngle[] = {-90, -1, 0, 45, 90, 270, 400, -400};
    static const int kColour[] = {-1, 0, 20, 128, 255, 300};
    int v = 0;
    switch (role) {
      case 'P': v = Picture(); break;
      case 'T': v = Below(4) == 0 ? -1 : Below(4) == 0 ? 0 : Picture(); break;
      case 'Y': v = Below(12) == 0 ? OneOf({-1, 5}) : Below(5); break;
      case 'S': v = Below(10) == 0 ? OneOf({0, 4}) : 1 + Below(3); break;
      case 'X': v = Below(300) - 150; break;
      case 'a': v = Below(8) == 0 ? 300 : Below(256); break;
      case 'c': v = OneOf(kColour); break;
      case 'm': v = OneOf(kMs); break;
      case 'n': v = OneOf(kRepeat); break;
      case 'o': v = Below(4); break;
      case 'g': v = OneOf(kAngle); break;
      case 'z': v = 10 + Below(190); break;
      case 'k': v = Below(2); break;
      case 'q': v = OneOf(kCount); break;
      case 'p': v = Below(6) == 0 ? OneOf({-2, 0, 100}) : 1 + Below(6); break;
      case 'M': v = OneOf(kMask); break;
      case 'K': v = 1 + Below(3); break;
      case 'b': v = 1 + Below(5); break;
      case 'V': v = Below(101); break;
      case 'w': v = 17 * (1 + Below(40)); break;
      case 'i': v = Below(11); break;
      case 'I': v = Below(6); break;
      case 'W': v = Below(2); break;
      case 'N': v = Below(9); break;
      // A movie the fixture's folder does not hold would fail live only: the stop and the wait.
      case 'B': v = OneOf({-1, 0}); break;
      default: v = Below(10);
    }
    return std::to_string(v);
  }

  // The clause of `name`: a transition kind, a quake kind, or a sound's play mode.
  std::string Clause(const std::string& name) {
    static const int kQuakes[] = {2, 220, 221, 222, 223};
    static const int kTransitions[] = {0,   200, 201, 203, 204, 205, 206, 207, 208, 209, 210, 214,
                                       230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241};
    if (name.rfind("se_", 0) == 0 || name.rfind("bgm_", 0) == 0 || name == "bg_movie")
      return "mode(" + std::to_string(Below(4)) + ")";
    const bool quake = name.find("quake") != std::string::npos || name.find("shake") != std::string::npos;
    return "fx(" + std::to_string(quake ? OneOf(kQuakes) : OneOf(kTransitions)) + ")";
  }

  // The operands of `signature` from `at` to the end of its group; optional groups are taken or
  // not at random, and `groups` counts the ones taken.
  void Operands(const std::string& name, const std::string& signature, size_t& at, std::vector<std::string>& out,
                size_t& role, int& groups) {
    const std::string& roles = OperandRoles().count(name) ? OperandRoles().at(name) : std::string();
    while (at < signature.size()) {
      const char ch = signature[at++];
      switch (ch) {
        case ']': return;
        case '[': {
          if (Below(3) != 0) {
            ++groups;
            Operands(name, signature, at, out, role, groups);
          } else {
            // Left out: step over the whole group.
            for (int open = 1; open > 0 && at < signature.size(); ++at)
              open += signature[at] == '[' ? 1 : signature[at] == ']' ? -1 : 0;
            // Nothing after a group left out: a later operand would be read as the group's.
            return;
          }
          break;
        }
        case 'v':
        case 'x': {
          const char r = role < roles.size() ? roles[role] : 'd';
          ++role;
          out.push_back(name == "bg_movie" && ch == 'x' && Below(2) ? "lit(" + Value(r) + ")" : Value(r));
          break;
        }
        case 'r': out.push_back("L" + std::to_string(1 + Below(3))); break;
        case 'A': out.push_back(Clause(name)); break;
        case 's': out.push_back("\"c\""); break;
        case 'L': out.push_back("sub"); break;
        case '*':
          for (int i = 0; i < 1 + Below(3); ++i) {
            out.push_back(std::to_string(Below(200)));
            out.push_back(std::to_string(Below(40)));
          }
          break;
        default: break;
      }
    }
  }

  void Command(uint32_t op) {
    const std::string name = OpcodeInfos[op].Mnemonic;
    const std::string signature = OpcodeInfos[op].Operands;
    std::vector<std::string> ops;
    size_t at = 0, role = 0;
    int groups = 0;
    if (name == "choice_add") {
      // By label, by value and both; the ninth and later are dropped.
      switch (Below(3)) {
        case 0: out_ << "choice_add sub, \"c" << Below(9) << "\"\n"; break;
        case 1: out_ << "choice_add " << Below(9) << ", \"a long item text of more than nineteen\"\n"; break;
        default: out_ << "choice_add L" << 1 + Below(3) << ", \"v\", sub\n"; groups = 1;
      }
      forms_.emplace_back(op, groups);
      return;
    }
    Operands(name, signature, at, ops, role, groups);
    // The assembler wants a path's slot and time; the shorter forms go in unchecked.
    out_ << (name == "motion_path" && groups < 2 ? "op " : "") << name;
    for (size_t i = 0; i < ops.size(); ++i) out_ << (i == 0 ? " " : ", ") << ops[i];
    out_ << "\n";
    forms_.emplace_back(op, groups);
  }

  // What follows a timed effect before it ends: a new picture in its slot, another of its kind, or
  // its stop.
  void FollowUp(const std::string& name, const std::string& line) {
    const int slot = 1 + Below(3);
    static const char* const kShows[] = {"chara_show_center ", "chara_show_left ", "chara_show_right "};
    switch (Below(6)) {
      case 0: out_ << kShows[slot - 1] << Picture() << "\n"; break;
      case 1: out_ << Pick({"bg_show ", "bg_show_keep_chara ", "overlay_show "}) << Picture() << "\n"; break;
      case 2: out_ << line; break;  // the same effect again, over the running one
      case 3:
        if (name.rfind("layer_", 0) == 0) {
          const size_t space = line.find(' ');
          const std::string layer = space == std::string::npos ? "1" : line.substr(space + 1, line.find(',') - space - 1);
          const std::string base = name.substr(0, name.find('_', 6));
          out_ << base << "_wait " << layer << "\n";
        } else if (name.find("quake") != std::string::npos) {
          out_ << name << " fx(2)\n";
        } else if (name.rfind("particle", 0) == 0) {
          out_ << name.substr(0, 9) << "_stop " << Below(2) << "\n";
        } else if (name == "motion_path") {
          out_ << "motion_wait " << slot << "\n";
        }
        break;
      case 4: out_ << "wait " << 17 * (1 + Below(30)) << "\n"; break;
      default: break;
    }
  }
  const char* Pick(std::initializer_list<const char*> names) {
    return names.begin()[Below(static_cast<int>(names.size()))];
  }

  void Statement() {
    if (with_story_) story_.MaybeWrite(out_);
    static const std::vector<uint32_t> ops = WrittenOpcodes();
    const uint32_t op = ops[static_cast<size_t>(Below(static_cast<int>(ops.size())))];
    const std::streampos before = out_.tellp();
    Command(op);
    const std::string name = OpcodeInfos[op].Mnemonic;
    const std::string line = out_.str().substr(static_cast<size_t>(before));
    const bool timed = name.rfind("layer_", 0) == 0 || name.find("quake") != std::string::npos ||
                       name.rfind("particle", 0) == 0 || name == "motion_path";
    if (timed && Below(2)) FollowUp(name, line);
    // Then at once the next statement, or a wait of the script's or the player's.
    switch (Below(8)) {
      case 0: out_ << "wait " << 17 * (1 + Below(40)) << "\n"; break;
      case 1: out_ << "msg #" << ++message_ << " \"m\"\n"; break;
      case 2: out_ << "wait_click\n"; break;
      default: break;
    }
  }

  std::mt19937 rng_;
  std::ostringstream out_;
  std::vector<std::pair<uint32_t, int>> forms_;
  StoryWriter story_;
  bool with_story_;
  int message_ = 0;
};

}  // namespace velmora::test
