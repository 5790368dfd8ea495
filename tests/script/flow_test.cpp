// Flow, variables and waits, run headless from assembled scripts.
#include <climits>

#include "script/flow.h"
#include "script/script_fixture.h"

namespace velmora::test {
namespace {

// Assembles short scripts, runs them through the interpreter without a window and checks what they
// leave in the variables, the log and the title request. Each script normally finishes with an end
// command, which raises TitleReturnRequest and stops the run; several error paths raise the same
// flag. VmState, SystemData, TitleReturnRequest, SkipMode and the fixture's host and log are
// shared, so loops over cases put back what they changed before the next script. The wait tests
// also feed input by frame number and count the frames that pass.
struct BranchCase {
  const char* name;
  const char* body;  // sets L1..L3 as it runs
  // Expected values after the run. A 0 means the line that sets the variable must not have run,
  // because the locals are zeroed first.
  int32_t l1, l2, l3;
};

// The scripts set a different variable in each region, so the three results together show which
// regions ran. In the condition case 256 * 256 is 65536, whose low 16 bits are all zero, so the if
// is false.
const BranchCase kBranches[] = {
    {"true if without else", "if 1\nset L1, 1\nendif\nset L2, 2", 1, 2, 0},
    {"false if without else runs nothing up to its endif", "if 0\nset L1, 1\nendif\nset L2, 2", 0, 2, 0},
    {"false if runs the else branch", "if 0\nset L1, 1\nelse\nset L2, 2\nendif\nset L3, 3", 0, 2, 3},
    {"a taken branch skips the else branch", "if 1\nset L1, 1\nelse\nset L2, 2\nendif\nset L3, 3", 1, 0, 3},
    {"nested ifs in a skipped branch are skipped whole",
     "if 0\nif 1\nset L1, 1\nelse\nset L1, 5\nendif\nset L2, 9\nelse\nset L2, 2\nendif\nset L3, 3", 0, 2, 3},
    {"nested if inside a taken branch",
     "if 1\nif 0\nset L1, 1\nelse\nset L1, 4\nendif\nelse\nset L2, 2\nendif\nset L3, 3", 4, 0, 3},
    {"an else of a nested if inside the skipped else branch",
     "if 1\nset L1, 1\nelse\nif 1\nset L2, 2\nelse\nset L2, 5\nendif\nendif\nset L3, 3", 1, 0, 3},
    {"the condition is the 16-bit value", "if 256 * 256\nset L1, 1\nendif", 0, 0, 0},
    {"a variable whose low 16 bits are zero is false", "if L9\nset L1, 1\nendif", 0, 0, 0},
};

TEST_F(ScriptTest, IfElseAndEndifChooseTheBranches) {
  for (const auto& c : kBranches) {
    SCOPED_TRACE(c.name);
    Load(std::string(c.body) + "\nend");
    // Cleared for each case, so a value left by the script before cannot pass for a branch that
    // ran.
    std::memset(VmState.Locals, 0, sizeof VmState.Locals);
    // L9 is nonzero as a 32-bit value but zero in its low 16 bits, which the last case needs to
    // show that an if tests only those bits.
    VmState.Locals[9] = 0x10000;
    Run();
    EXPECT_EQ(VmState.Locals[1], c.l1);
    EXPECT_EQ(VmState.Locals[2], c.l2);
    EXPECT_EQ(VmState.Locals[3], c.l3);
    EXPECT_EQ(TitleReturnRequest.load(), 1);
    // Lowered by hand, so the check for 1 in the next case proves that its own script reached the
    // end.
    TitleReturnRequest = 0;
  }
}

// The false if makes the scan for its endif cross three kinds of text. Taking 1AA1 for an if would
// nest one level too deep and leave L1 unset; taking 14A1 for an endif would stop the scan early
// and let L2 be set.
TEST_F(ScriptTest, SkipScansStepOverTextBlocksWhole) {
  // A unit 0x1AA1 puts "A1 1A" (an if) and 0x14A1 "A1 14" (an endif) on a cell boundary inside a
  // text; the scans must not take them for commands.
  std::vector<uint8_t> bytes = Assemble(
      "if 0\n"
      "msg #1 \"\\u1AA1\"\n"
      "name #0 \"\\u14A1\"\n"
      "save_caption_set \"\\u1AA1\"\n"
      "set L2, 2\n"
      "endif\n"
      "set L1, 1\nend");
  UseBytes(bytes);
  Run();
  EXPECT_EQ(VmState.Locals[2], 0);
  EXPECT_EQ(VmState.Locals[1], 1);
  EXPECT_FALSE(log.Contains(u"ScriptIf")) << log.Dump();
}

// The two texts fail in different scans. In the first the false if looks for an else or endif; in
// the second the taken branch reaches its else, which looks for the endif. Neither may fall
// through to the set that follows.
TEST_F(ScriptTest, AMissingEndifReturnsToTheTitle) {
  for (const char* text : {"if 0\nset L1, 1\nend", "if 1\nelse\nset L1, 1\nend"}) {
    SCOPED_TRACE(text);
    Load(text);
    Run();
    EXPECT_EQ(VmState.Locals[1], 0);
    EXPECT_EQ(TitleReturnRequest.load(), 1);
    TitleReturnRequest = 0;
  }
  EXPECT_TRUE(log.Contains(u"no matching"));
}

struct VarCase {
  const char* command;
  // The variable holds a full 32-bit value before and after, while the operand is assembler text
  // whose result is cut to a signed 16-bit number.
  int32_t before;
  const char* operand;
  int32_t after;
};

// For set, 200 * 200 is 40000, which reads as -25536 in 16 bits. add, sub, mul, div and mod leave
// the variable alone when the operand is negative, and div and mod also when it is zero; only
// add_signed applies a negative amount. Results wrap in 32 bits, and division truncates toward
// zero, so -7 / 2 is -3 and -7 mod 3 is -1.
const VarCase kVariables[] = {
    {"set", 7, "-3", -3},
    {"set", 7, "200 * 200", -25536},
    {"set_alt", 7, "-3", -3},
    {"add_signed", 7, "-10", -3},
    {"add_signed", INT32_MAX, "1", INT32_MIN},
    {"add", 7, "5", 12},
    {"add", 7, "-5", 7},
    {"add", INT32_MAX, "1", INT32_MIN},
    {"sub", 7, "5", 2},
    {"sub", 7, "-5", 7},
    {"sub", INT32_MIN, "1", INT32_MAX},
    {"mul", 7, "3", 21},
    {"mul", 7, "-3", 7},
    {"mul", 0x40000000, "4", 0},
    {"mul", 100000, "30000", static_cast<int32_t>(100000u * 30000u)},
    {"div", 7, "2", 3},
    {"div", -7, "2", -3},
    {"div", 7, "0", 7},
    {"div", 7, "-2", 7},
    {"mod", 7, "3", 1},
    {"mod", -7, "3", -1},
    {"mod", 7, "0", 7},
    {"mod", 7, "-3", 7},
    {"mod", INT32_MIN, "1", 0},
};

TEST_F(ScriptTest, VariableCommandsOnLocalsAndGlobals) {
  for (const auto& c : kVariables) {
    for (const char* var : {"L4", "G4"}) {
      SCOPED_TRACE(std::string(c.command) + " " + var + ", " + c.operand);
      Load(std::string(c.command) + " " + var + ", " + c.operand + "\nend");
      // Refers to the live variable itself, so the starting value is planted and the result read
      // in the same place for both stores.
      int32_t& slot = var[0] == 'L' ? VmState.Locals[4] : SystemData.Globals[4];
      slot = c.before;
      Run();
      EXPECT_EQ(slot, c.after);
      slot = 0;
      TitleReturnRequest = 0;
    }
  }
}

// The operand counts as an unsigned 16-bit number and is then held between 2 and 32767: 0 and 1
// become 2, while -1, read as 65535, becomes 32767.
TEST_F(ScriptTest, RandomDrawsFromTheGeneratorWithAModulusOfTwoToMaxShort) {
  struct Case {
    const char* operand;
    uint32_t modulus;
  } cases[] = {{"100", 100}, {"0", 2}, {"1", 2}, {"2", 2}, {"-1", 32767}, {"40000u", 32767}, {"32767", 32767}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operand);
    // Reseeds for each case, because the expected draws are the first two from the starting seed.
    // With operand 100 they give 41 and 18467 % 100 = 67.
    ResetScriptRandom();
    Load(std::string("random L1, ") + c.operand + "\nrandom L2, " + c.operand + "\nend");
    Run();
    EXPECT_EQ(static_cast<uint32_t>(VmState.Locals[1]), 41u % c.modulus);
    EXPECT_EQ(static_cast<uint32_t>(VmState.Locals[2]), 18467u % c.modulus);
    TitleReturnRequest = 0;
  }
}

// Each operand is cut to one byte: 0x1234 keeps 0x34, and -1, with every bit set, keeps 0xFF.
TEST_F(ScriptTest, StateBytesTakeTheLowBytes) {
  Load("state_bytes_set 0x1234, -1\nend");
  Run();
  EXPECT_EQ(VmState.ScriptByte0, 0x34);
  EXPECT_EQ(VmState.ScriptByte1, 0xFF);
}

TEST_F(ScriptTest, EmptyAndArgumentEatingCommandsReadTheirOperands) {
  Load("nop_arg \"\\u2EA1\"\n"  // a string whose unit would read as a set command
       "nop_arg 5\n"
       "nop_args3 1, 2, L3\n"
       "nop_args3\n"
       "nop_21\nnop_30\nnop_119\nnop_120\nnop_127\nnop_128\nnop_146\nnop_147\nnop_148\nnop_149\nendif\n"
       "code_error\n"
       "set L1, 1\nend");
  Run();
  EXPECT_EQ(VmState.Locals[1], 1);
  EXPECT_TRUE(log.Contains(u"コードエラー"));
  // The one line comes from code_error, so neither nop_args3 without operands nor an endif without
  // an if may log anything.
  EXPECT_EQ(log.Lines().size(), 1u) << log.Dump();
}

// Opcode 255 carries two operands, so the set after it runs only if they are passed over along
// with the unknown command.
TEST_F(ScriptTest, OpcodesWithoutACommandAreLoggedAndStepped) {
  Load("op 159\nop 255 1, 2\nset L1, 1\nend");
  Run();
  EXPECT_EQ(VmState.Locals[1], 1);
  EXPECT_TRUE(log.Contains(u"unknown opcode 159"));
  EXPECT_TRUE(log.Contains(u"unknown opcode 255"));
}

// The jump passes over the first set, the call runs sub, and return resumes behind the call, where
// L3 becomes 5 + 1. The end in front of sub keeps the script from running into it a second time.
TEST_F(ScriptTest, JumpsAndCallsWithinAScript) {
  Load("jump over\nset L1, 1\nover:\ncall sub\nset L3, L2 + 1\nend\nsub:\nset L2, 5\nreturn");
  Run();
  EXPECT_EQ(VmState.Locals[1], 0);
  EXPECT_EQ(VmState.Locals[2], 5);
  EXPECT_EQ(VmState.Locals[3], 6);
  EXPECT_EQ(VmState.ReturnDepth, 0);
}

TEST_F(ScriptTest, BadLabelsInTheCurrentScriptAreLoggedAndIgnored) {
  // Cells are 4 bytes, so 0x0006 lies inside the script but in the middle of a cell; the other two
  // targets are past its end.
  for (const char* target : {"@0x1002", "@0x0006", "@0xFFFFFF"}) {
    for (const char* command : {"jump", "call"}) {
      SCOPED_TRACE(std::string(command) + " " + target);
      Load(std::string(command) + " " + target + "\nset L1, 1\nend");
      VmState.Locals[1] = 0;
      Run();
      EXPECT_EQ(VmState.Locals[1], 1);
      // A refused call must not leave a return point behind, or a later return would come back to
      // a place that was never called from.
      EXPECT_EQ(VmState.ReturnDepth, 0);
      TitleReturnRequest = 0;
    }
  }
  EXPECT_TRUE(log.Contains(u"outside the script or off a cell boundary"));
}

TEST_F(ScriptTest, ReturnOnAnEmptyStackAndCallOnAFullOneReturnToTheTitle) {
  struct Case {
    const char* text;
    // The depth is planted directly. 16 is a full stack, and 200 is a depth no run of calls can
    // reach, which return must refuse before using it as an index.
    uint16_t depth;
  } cases[] = {{"return\nset L1, 1", 0}, {"call sub\nset L1, 1\nsub:\nset L1, 2", 16}, {"return\nset L1, 1", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Load(std::string(c.text) + "\nend");
    VmState.ReturnDepth = c.depth;
    // Taken after the depth is planted and before the run, so the comparisons below show what the
    // refused command itself changed.
    VmStateBlock before = VmState;
    Run();
    EXPECT_EQ(VmState.Locals[1], 0);
    EXPECT_EQ(TitleReturnRequest.load(), 1);
    EXPECT_EQ(VmState.ReturnDepth, c.depth);
    // A call on a full stack must not overwrite an existing return point.
    EXPECT_EQ(std::memcmp(VmState.ReturnPc, before.ReturnPc, sizeof before.ReturnPc), 0);
    EXPECT_EQ(std::memcmp(VmState.Locals, before.Locals, sizeof before.Locals), 0);
    TitleReturnRequest = 0;
  }
}

// Each of f1 to f16 adds 1 and calls the next, and f16 only returns, so the sixteenth call is made
// at depth 15 and must still fit. All sixteen returns then bring the depth back to 0.
TEST_F(ScriptTest, CallsNestSixteenDeep) {
  std::string text = "call f1\nend\n";
  for (int i = 1; i <= 16; ++i) {
    text += "f" + std::to_string(i) + ":\nadd L1, 1\n";
    if (i < 16) text += "call f" + std::to_string(i + 1) + "\n";
    text += "return\n";
  }
  Load(text);
  Run();
  EXPECT_EQ(VmState.Locals[1], 16);
  EXPECT_EQ(VmState.ReturnDepth, 0);
  EXPECT_FALSE(log.Contains(u"full"));
}

TEST_F(ScriptTest, JumpsCallsAndReturnsBetweenScriptFiles) {
  // Script 2 opens with end, so a jump or call that lost its label and started at the top would
  // request the title instead of setting L2.
  WriteScripts({{1, "set L1, 1\ncall 2, entry\nset L3, L2\njump 3\n"},
                {2, "end\nentry:\nset L2, 22\nreturn\n"},
                {3, "set L4, 4\njump 2, entry\n"}});
  ASSERT_EQ(LoadScriptFile(1), 0);
  VmState.Pc = 0;
  // Eight statements are just enough: set L1, call, set L2, return, set L3, jump 3, set L4 and
  // jump 2. The run stops with the PC on entry, before its set and return.
  Run(8);
  EXPECT_EQ(VmState.Locals[1], 1);
  EXPECT_EQ(VmState.Locals[2], 22);
  EXPECT_EQ(VmState.Locals[3], 22);
  EXPECT_EQ(VmState.Locals[4], 4);
  EXPECT_EQ(VmState.ScriptNo, 2);
  // jump 2, entry landed on entry; its return has no return point.
  Run();
  EXPECT_EQ(TitleReturnRequest.load(), 1);
  EXPECT_TRUE(log.Contains(u"no return point"));
}

// The file is rewritten after loading, so the values show whether a command took its bytes from
// disk or from memory. Without a reload, the jump would start the old script again and never meet
// an end.
TEST_F(ScriptTest, JumpAlwaysReloadsAndCallToTheCurrentScriptDoesNot) {
  WriteScripts({{5, "set L1, 1\njump 5\n"}});
  ASSERT_EQ(LoadScriptFile(5), 0);
  VmState.Pc = 0;
  // The file changes on disk: only the jump sees the new bytes.
  WriteScripts({{5, "set L1, 2\nend\n"}});
  Run();
  EXPECT_EQ(VmState.Locals[1], 2);
  TitleReturnRequest = 0;

  WriteScripts({{5, "set L1, 1\ncall 5, sub\nend\nsub:\nset L2, 1\nreturn\n"}});
  ASSERT_EQ(LoadScriptFile(5), 0);
  VmState.Pc = 0;
  WriteScripts({{5, "set L1, 3\ncall 5, sub\nend\nsub:\nset L2, 3\nreturn\n"}});
  Run();
  // Both values come from the old bytes; a call that reloaded the current script would have left 3
  // in L2.
  EXPECT_EQ(VmState.Locals[1], 1);
  EXPECT_EQ(VmState.Locals[2], 1);
}

TEST_F(ScriptTest, AScriptThatCannotBeLoadedRunsEmptyAndReturnsToTheTitle) {
  WriteScripts({{1, "set L1, 1\njump 9\nset L1, 2\n"}});
  ASSERT_EQ(LoadScriptFile(1), 0);
  VmState.Pc = 0;
  Run();
  EXPECT_EQ(TitleReturnRequest.load(), 1);
  // The script number already names the script that failed, while the code is empty with a pointer
  // that is still not null.
  EXPECT_EQ(VmState.ScriptNo, 9);
  EXPECT_EQ(ScriptCodeSize, 0u);
  ASSERT_NE(ScriptCode, nullptr);
  EXPECT_TRUE(log.Contains(u"LoadScriptFile"));
  // Going on from here reads nothing (the old bytes are gone) and ends again.
  TitleReturnRequest = 0;
  // Run returns the number of statements stepped, so even with no code the attempt counts as one
  // and raises the request again.
  EXPECT_EQ(Run(), 1u);
  EXPECT_EQ(TitleReturnRequest.load(), 1);
}

TEST_F(ScriptTest, ABadTargetInAnotherScriptReturnsToTheTitle) {
  // The target is on a cell boundary but far past the one-cell script 2. Unlike a bad label in the
  // current script, which is logged and passed over, this ends the run.
  WriteScripts({{1, "jump 2, @0x1000\n"}, {2, "end\n"}});
  ASSERT_EQ(LoadScriptFile(1), 0);
  VmState.Pc = 0;
  Run();
  EXPECT_EQ(TitleReturnRequest.load(), 1);
  EXPECT_TRUE(log.Contains(u"outside script 2"));
}

TEST_F(ScriptTest, AnUnusablePcReturnsToTheTitle) {
  // 2 falls inside the first cell, and 0x100000 is on a boundary but past the end. Both must be
  // refused before a statement is read.
  for (uint32_t pc : {2u, 0x100000u}) {
    Load("set L1, 1\nend");
    VmState.Pc = pc;
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(VmState.Locals[1], 0);
    EXPECT_EQ(TitleReturnRequest.load(), 1);
    TitleReturnRequest = 0;
  }
}

// ---- waits ----

struct WaitCase {
  const char* name;
  const char* command;
  // Keyed by the number of frames already waited: key 0 is the input present before the first
  // frame passes, and key 5 is seen once five have passed.
  std::map<uint32_t, FrameInput> input;
  uint8_t skip_mode;
  // Expected frames at 60 a second: 1000 ms gives 60, 100 ms gives 6 and 40000 ms gives 2400.
  uint32_t frames;
};

TEST_F(ScriptTest, WaitsLastTheirFramesAndEndOnTheirInputs) {
  // The cases use action 9 in the first set for decide and action 23 in the second for the held
  // skip. The last number is the wheel, 2 for backward and 1 for forward.
  FrameInput decide{{9}, {}, false, false, 0};
  FrameInput skip_hold{{}, {23}, false, false, 0};
  FrameInput click{{}, {}, true, false, 0};
  FrameInput button{{}, {}, false, true, 0};
  FrameInput wheel_back{{}, {}, false, false, 2};
  FrameInput wheel_forward{{}, {}, false, false, 1};
  // Ends wait_click, which takes any action, but must leave wait_skippable running.
  FrameInput other_key{{15}, {15}, false, false, 0};
  const WaitCase cases[] = {
      {"wait without operand: 500 ms", "wait", {}, 0, 30},
      {"wait 0 waits one frame", "wait 0", {}, 0, 1},
      {"wait 16 is raised to 17 ms", "wait 16", {}, 0, 1},
      {"wait 1000", "wait 1000", {}, 0, 60},
      {"wait 40000u (unsigned)", "wait 40000u", {}, 0, 2400},
      {"wait ignores input", "wait 100", {{2, decide}, {3, click}}, 0, 6},
      {"wait ignores skip mode", "wait 100", {}, 1, 6},
      {"wait ignores the skip-while-held action", "wait 100", {{0, skip_hold}}, 0, 6},
      {"wait_skippable runs its time", "wait_skippable 1000", {}, 0, 60},
      {"wait_skippable returns at once in skip mode", "wait_skippable 1000", {}, 1, 0},
      {"wait_skippable returns at once while skip is held", "wait_skippable 1000", {{0, skip_hold}}, 0, 0},
      {"wait_skippable ends on decide", "wait_skippable 1000", {{5, decide}}, 0, 5},
      {"wait_skippable ends on a left click", "wait_skippable 1000", {{7, click}}, 0, 7},
      {"wait_skippable ends on the wheel turned backward", "wait_skippable", {{4, wheel_back}}, 0, 4},
      {"wait_skippable goes on when the wheel turns forward", "wait_skippable", {{4, wheel_forward}}, 0, 30},
      {"wait_skippable ends when skip is held later", "wait_skippable", {{9, skip_hold}}, 0, 9},
      {"wait_skippable goes on for other keys", "wait_skippable 100", {{2, other_key}}, 0, 6},
      {"wait_click ends on any action", "wait_click", {{12, other_key}}, 0, 12},
      {"wait_click ends on a mouse button", "wait_click", {{3, button}}, 0, 3},
      {"wait_click ends on the wheel", "wait_click", {{8, wheel_forward}}, 0, 8},
      {"wait_click waits one frame first", "wait_click", {{0, decide}, {1, decide}}, 0, 1},
      {"wait_click is not shortened by skip mode", "wait_click", {{20, decide}}, 1, 20},
      {"wait_click is not shortened by the held skip action", "wait_click",
       {{1, skip_hold}, {2, skip_hold}, {3, decide}}, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(std::string(c.command) + "\nset L1, 1\nend");
    // Restarted for each case, because the input keys count from here and the total is compared
    // below.
    host.frames = 0;
    host.input = c.input;
    SkipMode = c.skip_mode;
    Run();
    EXPECT_EQ(host.frames, c.frames);
    EXPECT_EQ(VmState.Locals[1], 1);
    VmState.Locals[1] = 0;
    TitleReturnRequest = 0;
    // Left on, skip mode would make a later wait_skippable return without waiting a frame.
    SkipMode = 0;
  }
}

// When the frame step reports the end, the wait gives up after four frames, but the script goes on
// to the next statement.
TEST_F(ScriptTest, WaitsEndWhenTheFrameStepReportsTheEnd) {
  for (const char* command : {"wait 1000", "wait_skippable 1000", "wait_click"}) {
    SCOPED_TRACE(command);
    Load(std::string(command) + "\nset L1, 1\nend");
    host.frames = 0;
    host.end_at = 4;
    Run();
    EXPECT_EQ(host.frames, 4u);
    EXPECT_EQ(VmState.Locals[1], 1);
    VmState.Locals[1] = 0;
    TitleReturnRequest = 0;
  }
  // Without a host every wait returns at once.
  SetScriptHost(nullptr);
  Load("wait_click\nwait 1000\nset L1, 1\nend");
  Run();
  EXPECT_EQ(VmState.Locals[1], 1);
}

TEST_F(ScriptTest, EndRequestsTheTitleAndTheStepperStopsThere) {
  Load("set L1, 1\nend\nset L1, 2\nend");
  // Counts the set and the end; the statements behind the end are not stepped.
  EXPECT_EQ(Run(), 2u);
  EXPECT_EQ(VmState.Locals[1], 1);
  EXPECT_EQ(TitleReturnRequest.load(), 1);
}

}  // namespace
}  // namespace velmora::test
