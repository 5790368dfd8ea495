// The assembler: text form to bytecode, in two passes (layout with label offsets, then the cells)
// over every input file together, so labels resolve across scripts.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>
#include <set>
#include <sstream>

#include "asm/asm_internal.h"
#include "asm/assembler.h"

namespace velmora::assembler {

// Turns script text into bytecode, with the input files handled together so that labels can point
// across scripts. Run parses each file into Items, gives them offsets from their sizes, builds the
// label tables and then emits the bytes, looking labels up on the way. A label may therefore be
// used before it is defined, while a .define must come before its use. The sizes of the first pass
// must equal the bytes of the second, or label offsets would be wrong. Errors gather in one list,
// and the result is Ok just when it is empty.
std::string AssembleResult::ErrorText() const {
  std::string out;
  for (const auto& e : Errors) out += e + "\n";
  return out;
}

// Uses the first run of digits in the base name: scripts2/TAK00012.txt gives 12 and a1_2.txt gives
// 1. The directory part is cut off first so that its digits do not count. Reading stops once the
// value reaches 100000, which prevents overflow, and a value above 65535 or a name without digits
// gives -1.
int ScriptNoFromName(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  long value = -1;
  for (size_t i = 0; i < base.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(base[i]))) continue;
    size_t j = i;
    long v = 0;
    while (j < base.size() && std::isdigit(static_cast<unsigned char>(base[j])) && v < 100000) v = v * 10 + (base[j++] - '0');
    value = v;
    break;
  }
  return (value >= 0 && value <= 65535) ? static_cast<int>(value) : -1;
}

namespace {

// A label as written, looked up in pass 2. A numeric one uses Offset and skips the lookup;
// otherwise Name is searched in the script that Scope selects.
struct LabelRef {
  int Scope = -1;  // -1 the file's own script, else a script number
  std::string Name;
  bool Numeric = false;
  uint32_t Offset = 0;
};

// One parsed operand, with just the fields of its kind filled. Expr cells have passed CheckGrammar
// and may lose outer brackets in CheckAdjacency, while RawExpr cells are emitted as written. The
// source text is kept for error messages.
struct Operand {
  enum Kind { Expr, RawExpr, Label, Clause, Literal, String, RawCell } kind = Expr;
  std::vector<uint32_t> cells;  // Expr, RawExpr, Clause, Literal, RawCell
  std::u16string text;          // String
  LabelRef label;               // Label
  bool bare_label = false;      // written without "@" or a script: may take a jump's script
  std::string source;
};

// One piece of output, in source order. The size is set during layout and the offset counts bytes
// from the start of the script. An empty Bytes item takes no room and marks the position of a
// label.
struct Item {
  enum Kind { Instr, Text, Bytes } kind = Instr;
  int line = 0;
  uint8_t opcode = 0;
  uint16_t id = 0;
  std::vector<Operand> ops;
  uint8_t head = 0;  // Text: 0xA8 or 0xAA
  std::u16string text;
  std::vector<uint8_t> bytes;  // Bytes
  uint32_t offset = 0;
  uint32_t size = 0;
};

// What is known about one input file while it is parsed. Constants and id counters belong to the
// file, so other inputs do not see them. The labels map is filled after the layout, when offsets
// are known.
struct FileState {
  const SourceFile* src = nullptr;
  int script_no = -1;
  std::vector<Item> items;
  std::map<std::string, uint32_t> labels;
  std::map<std::string, int32_t> defines;
  // Wider than the 16-bit ids, so that 65536 can show that the ids are used up after 65535.
  uint32_t next_msg = 0;
  uint32_t next_choice = 0;
};

// The parse functions that return false have already recorded the error, while the static helpers
// and MatchWords leave that to their caller. After an error ParseLine drops the statement and the
// next line is still parsed, so one run can report several mistakes.
class Assembler {
 public:
  std::vector<std::string> errors;

  void Error(const FileState& f, int line, const std::string& msg) {
    errors.push_back(f.src->Name + ":" + std::to_string(line) + ": " + msg);
  }

  // ---- lexical helpers ----
  static std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
  }
  static bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
  static bool IsIdent(const std::string& s) {
    if (s.empty() || !IsIdentStart(s[0])) return false;
    for (char c : s)
      if (!IsIdentChar(c)) return false;
    return true;
  }
  // "L12" / "G3": the variable form (index not range-checked here).
  static bool VariableName(const std::string& s, uint8_t* kind, uint32_t* index) {
    if (s.size() < 2 || (s[0] != 'L' && s[0] != 'G')) return false;
    uint32_t v = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
      v = v * 10 + static_cast<uint32_t>(s[i] - '0');
      // The bound keeps v from overflowing. A longer number, as in L99999999, makes the name an
      // ordinary identifier; the real index limits are applied in Tokenize.
      if (v > 0xFFFFFF) return false;
    }
    *kind = s[0] == 'L' ? kLocal : kGlobal;
    *index = v;
    return true;
  }

  // Removes a comment (";" or "//" outside a string).
  static std::string StripComment(const std::string& line) {
    bool quote = false;
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (quote) {
        // The character after a backslash is skipped, so an escaped quote does not end the string
        // and a semicolon behind it remains text.
        if (c == '\\') ++i;
        else if (c == '"') quote = false;
        continue;
      }
      if (c == '"') quote = true;
      else if (c == ';') return line.substr(0, i);
      else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') return line.substr(0, i);
    }
    return line;
  }

  // Splits operands at top-level commas.
  static std::vector<std::string> SplitOperands(const std::string& s, bool* ok) {
    // Commas within quotes, round brackets or braces do not split: L1, cell(1, 2, 3), "a,b" gives
    // three operands. The pieces keep their quotes and brackets, by which ParseOperand tells the
    // kinds apart.
    std::vector<std::string> out;
    *ok = true;
    int depth = 0, braces = 0;
    bool quote = false;
    std::string cur;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (quote) {
        cur += c;
        if (c == '\\' && i + 1 < s.size()) cur += s[++i];
        else if (c == '"') quote = false;
        continue;
      }
      if (c == '"') quote = true;
      // Brackets inside a raw expression need not balance.
      if (c == '{') ++braces;
      else if (c == '}') --braces;
      else if (braces == 0 && c == '(') ++depth;
      else if (braces == 0 && c == ')') --depth;
      if (c == ',' && depth == 0 && braces == 0) {
        out.push_back(Trim(cur));
        cur.clear();
        continue;
      }
      cur += c;
    }
    if (quote) *ok = false;
    std::string last = Trim(cur);
    // Empty input gives no operands and is fine. After a comma an empty piece is still added, so
    // that L1, with nothing behind the comma fails in the loop below.
    if (!last.empty() || !out.empty()) out.push_back(last);
    for (const auto& o : out)
      if (o.empty()) *ok = false;
    return out;
  }

  // A number: decimal, 0x hex, an optional "u" suffix, an optional leading "-".
  static bool ParseInteger(const std::string& s, int64_t* value, bool* hex, bool* unsigned_suffix) {
    // The magnitude is held to 0xFFFFFFFF after each digit, so v cannot overflow and can be
    // negated. The whole text must be used up, and *value is written just on success.
    size_t i = 0;
    bool neg = false;
    *hex = false;
    *unsigned_suffix = false;
    if (i < s.size() && s[i] == '-') {
      neg = true;
      ++i;
    }
    if (i >= s.size()) return false;
    int64_t v = 0;
    size_t digits = 0;
    // At least one character must follow the prefix. A bare 0x is read as the decimal 0 and then
    // fails on the x that is left.
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
      *hex = true;
      i += 2;
      for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i, ++digits) {
        v = v * 16 + (std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0' : (std::tolower(s[i]) - 'a' + 10));
        if (v > 0xFFFFFFFFLL) return false;
      }
    } else {
      for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++digits) {
        v = v * 10 + (s[i] - '0');
        if (v > 0xFFFFFFFFLL) return false;
      }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'u' || s[i] == 'U')) {
      *unsigned_suffix = true;
      ++i;
    }
    if (i != s.size()) return false;
    *value = neg ? -v : v;
    return true;
  }

  // A 16-bit immediate with the range rules: decimal -32768..32767; hex or "u" 0..65535 (the
  // bit pattern); raw: -32768..65535.
  bool Immediate(const FileState& f, int line, const std::string& s, bool raw, int32_t* out) {
    int64_t v;
    bool hex, u;
    if (!ParseInteger(s, &v, &hex, &u)) {
      Error(f, line, "not a number: " + s);
      return false;
    }
    // The notation decides the upper limit: 40000 is refused, 40000u and 0x9C40 pass, and so does
    // 40000 inside braces. A minus goes with hex but not with the suffix, so -0x1 passes and -1u
    // does not. The accepted value may exceed 32767; Imm keeps its low 16 bits, so 40000u and
    // -25536 give the same cell.
    bool ok = raw ? (v >= -32768 && v <= 65535)
                  : (hex || u) ? (v >= -32768 && v <= 65535 && !(u && v < 0))
                               : (v >= -32768 && v <= 32767);
    if (!ok) {
      Error(f, line, "value " + s + " is outside the 16-bit range" +
                         std::string(hex || u || raw ? "" : " (-32768..32767; write 40000u or 0x9C40 for an unsigned 16-bit value)"));
      return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
  }

  // Any integer up to 32 bits (raw cells, directives).
  bool Word(const FileState& f, int line, const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
    int64_t v;
    bool hex, u;
    if (!ParseInteger(s, &v, &hex, &u) || v < lo || v > hi) {
      Error(f, line, "expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ": " + s);
      return false;
    }
    *out = v;
    return true;
  }

  // ---- expressions ----
  // Tokenises an expression into cells. Raw mode allows any 16-bit value, any variable index
  // and cell(...) tokens, and does not check the grammar.
  bool Tokenize(FileState& f, int line, const std::string& s, bool raw, std::vector<uint32_t>* cells) {
    size_t i = 0;
    // Tells the sign of a literal from a subtraction. It is true at the start and after an
    // operator or an opening bracket, and false after a value or a closing one. So L1 -1 becomes
    // three cells with a subtraction, while L1 * -1 ends in the literal -1.
    bool expect_value = true;
    while (i < s.size()) {
      char c = s[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      auto starts = [&](const char* t) { return s.compare(i, std::strlen(t), t) == 0; };
      // Negative literal where a value is expected.
      bool negative = c == '-' && expect_value && i + 1 < s.size() &&
                      (std::isdigit(static_cast<unsigned char>(s[i + 1])) || IsIdentStart(s[i + 1]));
      if (std::isdigit(static_cast<unsigned char>(c)) || negative) {
        size_t j = i + 1;
        if (negative && IsIdentStart(s[i + 1])) {
          // "-NAME" of a defined constant.
          while (j < s.size() && IsIdentChar(s[j])) ++j;
          std::string name = s.substr(i + 1, j - i - 1);
          auto d = f.defines.find(name);
          if (d == f.defines.end()) {
            Error(f, line, "there is no unary minus: write (0 - " + name + ")");
            return false;
          }
          // A constant can be as large as 65535, so its negation needs its own range test: 40000
          // would give -40000, which does not fit in 16 bits. Negating -32768 gives 32768,
          // accepted as a bit pattern.
          int32_t v = -d->second;
          if (v < -32768 || v > 65535) {
            Error(f, line, "value -" + name + " is outside the 16-bit range");
            return false;
          }
          cells->push_back(Imm(v));
        } else {
          while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])))) ++j;
          // The whole run of letters and digits goes to Immediate, so 0x1F and 40000u stay in one
          // piece and 12ab is refused instead of being split into a number and a name.
          int32_t v;
          if (!Immediate(f, line, s.substr(i, j - i), raw, &v)) return false;
          cells->push_back(Imm(v));
        }
        i = j;
        expect_value = false;
        continue;
      }
      if (IsIdentStart(c)) {
        size_t j = i;
        while (j < s.size() && IsIdentChar(s[j])) ++j;
        std::string name = s.substr(i, j - i);
        if (raw && name == "cell" && j < s.size() && s[j] == '(') {
          // The arguments are plain numbers, so the first closing bracket ends them.
          size_t close = s.find(')', j);
          if (close == std::string::npos) {
            Error(f, line, "cell( without )");
            return false;
          }
          uint32_t cell;
          if (!RawCellArgs(f, line, s.substr(j + 1, close - j - 1), &cell)) return false;
          cells->push_back(cell);
          i = close + 1;
          expect_value = false;
          continue;
        }
        uint8_t kind;
        uint32_t index;
        if (VariableName(name, &kind, &index)) {
          // A raw expression may use any index that fits the upper 16 bits of the cell. Otherwise
          // a local must be below 256 and a global below 96.
          uint32_t limit = raw ? 65536 : (kind == kLocal ? 256 : 96);
          if (index >= limit) {
            Error(f, line, "variable " + name + " is out of range (L0-L255, G0-G95)");
            return false;
          }
          cells->push_back(kind | (index << 16));
        } else if (auto d = f.defines.find(name); d != f.defines.end()) {
          cells->push_back(Imm(d->second));
        } else {
          Error(f, line, "unknown name in an expression: " + name);
          return false;
        }
        i = j;
        expect_value = false;
        continue;
      }
      // The first match wins, so operators of two characters stand before those of one. With >
      // ahead of >=, the text L1 >= 2 would give a kGt cell and then fail on the equals sign.
      static const struct {
        const char* text;
        uint8_t kind;
      } ops[] = {{"&&", kAnd}, {"||", kOr}, {">=", kGe}, {"<=", kLe}, {"==", kEq}, {"!=", kNe},
                 {">", kGt},   {"<", kLt},  {"+", kAdd}, {"-", kSub}, {"*", kMul}, {"/", kDiv},
                 {"(", kOpen}, {")", kClose}};
      bool matched = false;
      for (const auto& op : ops) {
        if (starts(op.text)) {
          cells->push_back(op.kind);
          i += std::strlen(op.text);
          expect_value = op.kind != kClose;
          matched = true;
          break;
        }
      }
      if (!matched) {
        Error(f, line, std::string("unexpected character '") + c + "' in an expression");
        return false;
      }
    }
    // Braces with nothing but blanks between them get this far without a cell.
    if (cells->empty()) {
      Error(f, line, "empty expression");
      return false;
    }
    return true;
  }

  // Builds a cell from one 32-bit word, or from the kind in bits 0 to 7, a byte in bits 8 to 15
  // and a value in bits 16 to 31. The arguments 0xAD, 0, 5 give 0x000500AD, the same cell as the
  // immediate 5. A negative value is stored as its low 16 bits, so -1 becomes 0xFFFF.
  bool RawCellArgs(FileState& f, int line, const std::string& args, uint32_t* cell) {
    bool ok;
    auto parts = SplitOperands(args, &ok);
    if (!ok || (parts.size() != 1 && parts.size() != 3)) {
      Error(f, line, "cell() takes a 32-bit word or kind, byte 1, 16-bit value");
      return false;
    }
    if (parts.size() == 1) {
      int64_t w;
      if (!Word(f, line, parts[0], 0, 0xFFFFFFFFLL, &w)) return false;
      *cell = static_cast<uint32_t>(w);
      return true;
    }
    int64_t k, b, v;
    if (!Word(f, line, parts[0], 0, 255, &k) || !Word(f, line, parts[1], 0, 255, &b) ||
        !Word(f, line, parts[2], -32768, 65535, &v))
      return false;
    *cell = static_cast<uint32_t>(k) | (static_cast<uint32_t>(b) << 8) | (static_cast<uint32_t>(v & 0xFFFF) << 16);
    return true;
  }

  // ---- operands ----
  bool ParseString(FileState& f, int line, const std::string& s, std::u16string* out) {
    // Text ending in an escaped quote passes this test, but its body then ends in a lone
    // backslash, which DecodeString refuses.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') {
      Error(f, line, "a string must be written in double quotes: " + s);
      return false;
    }
    if (!DecodeString(s.substr(1, s.size() - 2), out)) {
      Error(f, line, "bad escape or UTF-8 in the string " + s);
      return false;
    }
    for (char16_t u : *out) {
      if (u == 0) {
        Error(f, line, "a string cannot hold a zero unit (it would end the text)");
        return false;
      }
    }
    return true;
  }

  // Reads an offset such as @0x40, a name, or a script and a name such as @5:start. Offsets stop
  // at 24 bits because the label cell shares its 32 bits with the kind byte. The text must not be
  // empty, since its first character is read at once; whether a name exists is found out in pass
  // 2.
  bool ParseLabel(FileState& f, int line, const std::string& s, LabelRef* ref) {
    std::string t = s[0] == '@' ? s.substr(1) : s;
    int64_t v;
    bool hex, u;
    if (ParseInteger(t, &v, &hex, &u)) {
      if (v < 0 || v > 0xFFFFFF || u) {
        Error(f, line, "a label offset must lie within 24 bits: " + s);
        return false;
      }
      ref->Numeric = true;
      ref->Offset = static_cast<uint32_t>(v);
      return true;
    }
    size_t colon = t.find(':');
    if (colon != std::string::npos) {
      int64_t script;
      if (!Word(f, line, t.substr(0, colon), 0, 65535, &script)) return false;
      ref->Scope = static_cast<int>(script);
      t = t.substr(colon + 1);
    }
    if (!IsIdent(t)) {
      Error(f, line, "not a label: " + s);
      return false;
    }
    ref->Name = t;
    return true;
  }

  // Tries the forms in a fixed order: those known by their first character, then the call-like
  // ones, then labels, and the remainder as an expression. Reading s[0] relies on SplitOperands,
  // which reports failure for a list with an empty piece.
  bool ParseOperand(FileState& f, int line, const std::string& s, Operand* op) {
    op->source = s;
    auto call = [&](const char* name) -> std::optional<std::string> {
      size_t n = std::strlen(name);
      if (s.size() > n + 1 && s.compare(0, n, name) == 0 && s[n] == '(' && s.back() == ')')
        return s.substr(n + 1, s.size() - n - 2);
      return std::nullopt;
    };
    if (s[0] == '"') {
      op->kind = Operand::String;
      return ParseString(f, line, s, &op->text);
    }
    if (s[0] == '{') {
      if (s.back() != '}') {
        Error(f, line, "{ without }");
        return false;
      }
      op->kind = Operand::RawExpr;
      return Tokenize(f, line, s.substr(1, s.size() - 2), true, &op->cells);
    }
    if (s[0] == '@') {
      op->kind = Operand::Label;
      return ParseLabel(f, line, s, &op->label);
    }
    // Both spellings give the same clause cell.
    if (auto a = call("fx"); a || (a = call("mode"))) {
      int64_t k;
      if (!Word(f, line, Trim(*a), 0, 65535, &k)) return false;
      op->kind = Operand::Clause;
      op->cells.push_back(kClause | (static_cast<uint32_t>(k) << 16));
      return true;
    }
    if (auto a = call("lit")) {
      int64_t k;
      if (!Word(f, line, Trim(*a), -32768, 65535, &k)) return false;
      op->kind = Operand::Literal;
      op->cells.push_back(kLiteral | (static_cast<uint32_t>(k & 0xFFFF) << 16));
      return true;
    }
    if (auto a = call("cell")) {
      uint32_t cell;
      if (!RawCellArgs(f, line, *a, &cell)) return false;
      op->kind = Operand::RawCell;
      op->cells.push_back(cell);
      return true;
    }
    // "5:name": a label of script 5.
    size_t colon = s.find(':');
    if (colon != std::string::npos && colon > 0 && std::isdigit(static_cast<unsigned char>(s[0]))) {
      op->kind = Operand::Label;
      return ParseLabel(f, line, s, &op->label);
    }
    uint8_t vk;
    uint32_t vi;
    // A lone identifier is a label unless it has the form of a variable or is a constant defined
    // further up. A constant used before its .define is therefore taken for a label here, and pass
    // 2 reports it as unknown if no label has that name.
    if (IsIdent(s) && !VariableName(s, &vk, &vi) && !f.defines.count(s)) {
      op->kind = Operand::Label;
      op->bare_label = true;
      op->label.Name = s;
      return true;
    }
    op->kind = Operand::Expr;
    if (!Tokenize(f, line, s, false, &op->cells)) return false;
    if (!CheckGrammar(op->cells)) {
      Error(f, line, "malformed expression: " + s + " (write it in braces { } to emit it as it stands)");
      return false;
    }
    return true;
  }

  // ---- statements ----
  void ParseLine(FileState& f, int line, const std::string& raw_line) {
    // Leading labels come off first, then the line is a directive or a command with an optional id
    // and operands. Apart from label marks, an item is added just when its whole statement has
    // been accepted.
    std::string s = Trim(StripComment(raw_line));
    if (s.empty()) return;
    // Label definitions at the start of the line.
    for (;;) {
      // Each turn takes one label, so several may stand before a command, as in a: b: end. The
      // colon must follow the name directly, which leaves colons inside operands alone.
      size_t j = 0;
      while (j < s.size() && IsIdentChar(s[j])) ++j;
      if (j == 0 || !IsIdentStart(s[0]) || j >= s.size() || s[j] != ':') break;
      std::string name = s.substr(0, j);
      uint8_t vk;
      uint32_t vi;
      if (VariableName(name, &vk, &vi)) {
        Error(f, line, "a label cannot be named like a variable: " + name);
      } else {
        // The mark has size 0 and so gets the offset of whatever comes next, or the end of the
        // script when nothing does. Its index is kept because the offset is not known yet.
        Item mark;
        mark.kind = Item::Bytes;
        mark.line = line;
        f.items.push_back(mark);
        pending_labels_[&f].push_back({name, line, f.items.size() - 1});
      }
      s = Trim(s.substr(j + 1));
      if (s.empty()) return;
    }
    size_t sp = 0;
    while (sp < s.size() && !std::isspace(static_cast<unsigned char>(s[sp]))) ++sp;
    std::string word = s.substr(0, sp);
    std::string rest = Trim(s.substr(sp));

    if (word[0] == '.') {
      Directive(f, line, word, rest);
      return;
    }
    // Optional "#id" after the mnemonic.
    std::optional<uint16_t> id;
    // Takes an id and an optional comma off the front of rest: #7, L1 leaves L1 and sets id to 7.
    // A missing id is no failure; the result is false just when the number is bad.
    auto take_id = [&]() -> bool {
      if (rest.empty() || rest[0] != '#') return true;
      size_t e = 1;
      while (e < rest.size() && !std::isspace(static_cast<unsigned char>(rest[e])) && rest[e] != ',') ++e;
      int64_t v;
      if (!Word(f, line, rest.substr(1, e - 1), 0, 65535, &v)) return false;
      id = static_cast<uint16_t>(v);
      rest = Trim(rest.substr(e));
      if (!rest.empty() && rest[0] == ',') rest = Trim(rest.substr(1));
      return true;
    };

    if (word == "name" || word == "msg") {
      if (!take_id()) return;
      Item item;
      item.kind = Item::Text;
      item.line = line;
      item.head = word == "name" ? kNameHead : kMessageHead;
      if (!ParseString(f, line, rest, &item.text)) return;
      // A message without an id gets the next number, and a given id moves the counter: after #20
      // the next one gets 21. A name line leaves the counter alone and has id 0 unless one is
      // written.
      if (word == "msg") {
        if (!id) {
          if (f.next_msg > 65535) {
            Error(f, line, "no message ids left (they count up from .msgbase)");
            return;
          }
          id = static_cast<uint16_t>(f.next_msg);
        }
        f.next_msg = *id + 1u;
      }
      item.id = id.value_or(0);
      f.items.push_back(std::move(item));
      return;
    }

    bool unchecked = false;
    int opcode = -1;
    // This form skips CheckSignature, so operands that do not fit the command table can be
    // emitted, but CheckAdjacency still applies.
    if (word == "op") {
      unchecked = true;
      size_t e = 0;
      while (e < rest.size() && !std::isspace(static_cast<unsigned char>(rest[e])) && rest[e] != '#') ++e;
      std::string which = rest.substr(0, e);
      rest = Trim(rest.substr(e));
      int64_t v;
      bool hex, u;
      if (ParseInteger(which, &v, &hex, &u) && v >= 0 && v <= 255) opcode = static_cast<int>(v);
      else opcode = FindCommand(which);
      if (opcode < 0) {
        Error(f, line, "op needs an opcode number 0-255 or a mnemonic: " + which);
        return;
      }
    } else {
      opcode = FindCommand(word);
      if (opcode < 0) {
        Error(f, line, "unknown command: " + word);
        return;
      }
    }
    if (!take_id()) return;
    Item item;
    item.kind = Item::Instr;
    item.line = line;
    item.opcode = static_cast<uint8_t>(opcode);
    // Opcode 2 numbers itself from the choice counter in the way messages do: a missing id takes
    // the next number and a given id moves the counter on.
    if (opcode == 2 && !id) {
      if (f.next_choice > 65535) {
        Error(f, line, "no choice ids left");
        return;
      }
      id = static_cast<uint16_t>(f.next_choice);
    }
    if (opcode == 2) f.next_choice = *id + 1u;
    item.id = id.value_or(0);
    if (!rest.empty()) {
      bool ok;
      auto parts = SplitOperands(rest, &ok);
      if (!ok) {
        Error(f, line, "malformed operand list: " + rest);
        return;
      }
      for (const auto& p : parts) {
        Operand op;
        if (!ParseOperand(f, line, p, &op)) return;
        item.ops.push_back(std::move(op));
      }
    }
    // The signature is matched against the operands as written, before CheckAdjacency removes
    // brackets. In the other order a bracketed variable could lose its brackets first and then
    // pass as a plain variable.
    if (!unchecked && !CheckSignature(f, line, item)) return;
    if (!CheckAdjacency(f, line, item)) return;
    f.items.push_back(std::move(item));
  }

  // The directives for numbers and constants change the file's state and emit nothing; .word,
  // .cell and .bytes each add one Bytes item. Nothing is padded here, so the item is exactly as
  // long as the data written.
  void Directive(FileState& f, int line, const std::string& word, const std::string& rest) {
    if (word == ".script") {
      int64_t v;
      if (Word(f, line, rest, 0, 65535, &v)) {
        if (f.src->ScriptNo >= 0 && f.src->ScriptNo != v)
          Error(f, line, ".script " + rest + " differs from the number given for the file");
        f.script_no = static_cast<int>(v);
      }
    } else if (word == ".msgbase" || word == ".choicebase") {
      int64_t v;
      // The base is the next id to hand out: after .msgbase 100 the first message without an id
      // gets 100.
      if (Word(f, line, rest, 0, 65535, &v)) (word == ".msgbase" ? f.next_msg : f.next_choice) = static_cast<uint32_t>(v);
    } else if (word == ".define") {
      size_t sp = 0;
      while (sp < rest.size() && !std::isspace(static_cast<unsigned char>(rest[sp]))) ++sp;
      std::string name = rest.substr(0, sp);
      std::string value = Trim(rest.substr(sp));
      uint8_t vk;
      uint32_t vi;
      if (!IsIdent(name) || VariableName(name, &vk, &vi)) {
        Error(f, line, ".define needs a name (not a variable name): " + name);
        return;
      }
      int32_t v;
      // Expressions become cells as their line is read, so defining a name again changes the value
      // for later lines and not for earlier ones.
      if (Immediate(f, line, value, false, &v)) f.defines[name] = v;
    } else if (word == ".word") {
      Item item;
      item.kind = Item::Bytes;
      item.line = line;
      std::istringstream in(rest);
      std::string w;
      while (in >> w) {
        int64_t v;
        if (!Word(f, line, w, 0, 0xFFFFFFFFLL, &v)) return;
        // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
        for (int k = 0; k < 4; ++k) item.bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
      }
      f.items.push_back(std::move(item));
    } else if (word == ".cell") {
      uint32_t cell;
      if (!RawCellArgs(f, line, rest, &cell)) return;
      Item item;
      item.kind = Item::Bytes;
      item.line = line;
      for (int k = 0; k < 4; ++k) item.bytes.push_back(static_cast<uint8_t>(cell >> (8 * k)));
      f.items.push_back(std::move(item));
    } else if (word == ".bytes") {
      Item item;
      item.kind = Item::Bytes;
      item.line = line;
      std::istringstream in(rest);
      std::string w;
      while (in >> w) {
        int64_t v;
        // Values without a prefix are hex as well, so 10 gives the byte 16. Adding the prefix lets
        // Word do the reading and the range test.
        std::string hexw = (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) ? w : "0x" + w;
        if (!Word(f, line, hexw, 0, 255, &v)) return;
        item.bytes.push_back(static_cast<uint8_t>(v));
      }
      f.items.push_back(std::move(item));
    } else {
      Error(f, line, "unknown directive: " + word);
    }
  }

  // ---- checks ----
  static bool IsValueOperand(const Operand& o) { return o.kind == Operand::Expr || o.kind == Operand::RawExpr; }

  // Tells whether one operand fits one signature word. A raw cell fits whatever the word is, as
  // its content is left to the writer. The word var needs a single variable cell, so L1 fits but
  // L1 + 0 does not. A word not listed here fits no operand other than a raw cell.
  static bool Matches(const std::string& w, const Operand& o) {
    if (o.kind == Operand::RawCell) return true;
    if (w == "any") return true;
    if (w == "v") return IsValueOperand(o);
    if (w == "var")
      return (o.kind == Operand::Expr || o.kind == Operand::RawExpr) && o.cells.size() == 1 &&
             (CellKind(o.cells[0]) == kLocal || CellKind(o.cells[0]) == kGlobal);
    if (w == "L") return o.kind == Operand::Label;
    if (w == "Lv" || w == "target") return o.kind == Operand::Label || IsValueOperand(o);
    if (w == "s") return o.kind == Operand::String;
    if (w == "fx") return o.kind == Operand::Clause;
    if (w == "vlit") return IsValueOperand(o) || o.kind == Operand::Literal;
    if (w == "pts") return IsValueOperand(o);
    return false;
  }

  // Matches words[from, to) against the operands from `*i`; false with `*why` on a mismatch.
  bool MatchWords(const std::vector<std::string>& words, size_t from, size_t to, Item& item, size_t* i,
                  std::string* why) {
    // Walks words and operands side by side, with *i moving past operands that were accepted.
    // Operands left over are not an error here; CheckSignature tests for them. The item is not
    // const because a label after a script number may get its scope filled in.
    auto& ops = item.ops;
    for (size_t w = from; w < to; ++w) {
      const std::string& word = words[w];
      if (word == "[") {
        // Finds the bracket that closes this optional group, counting nested ones. The group's
        // first word alone decides whether it is used, and there is no way back: with the words v
        // [ v s ], two values enter the group and then fail for want of a string.
        int depth = 0;
        size_t close = w;
        for (; close < to; ++close) {
          if (words[close] == "[") ++depth;
          if (words[close] == "]" && --depth == 0) break;
        }
        if (*i < ops.size() && Matches(words[w + 1], ops[*i])) {
          if (!MatchWords(words, w + 1, close, item, i, why)) return false;
        }
        w = close;
        continue;
      }
      // Takes as many value operands as follow, possibly none, so a value word placed after it
      // would find none left.
      if (word == "pts") {
        while (*i < ops.size() && Matches("pts", ops[*i])) ++*i;
        continue;
      }
      if (*i >= ops.size()) {
        *why = "missing operand (" + word + ")";
        return false;
      }
      if (!Matches(word, ops[*i])) {
        *why = "operand " + std::to_string(*i + 1) + " '" + ops[*i].source + "' is not a " + WordName(word);
        return false;
      }
      ++*i;
      if (word == "target" && ops[*i - 1].kind != Operand::Label) {
        // A value (script number) may be followed by a label of that script.
        if (*i < ops.size() && ops[*i].kind == Operand::Label) {
          Operand& script = ops[*i - 1];
          Operand& label = ops[*i];
          // A bare label takes the script number before it: the operands 5, start mean the same
          // label as 5:start. That needs a plain immediate, since a number computed at run time is
          // not known when labels are looked up.
          if (label.bare_label) {
            if (script.kind == Operand::Expr && script.cells.size() == 1 && CellKind(script.cells[0]) == kImmediate) {
              label.label.Scope = static_cast<uint16_t>(script.cells[0] >> 16);
            } else {
              *why = "the label after a computed script number must name its script, as N:" + label.label.Name;
              return false;
            }
          }
          ++*i;
        }
      }
    }
    return true;
  }

  static std::string WordName(const std::string& w) {
    if (w == "v") return "value";
    if (w == "var") return "variable (L0-L255, G0-G95)";
    if (w == "L") return "label";
    if (w == "Lv") return "label or value";
    if (w == "target") return "label or script number";
    if (w == "s") return "string";
    if (w == "fx") return "clause fx(N)";
    if (w == "vlit") return "value or lit(N)";
    return w;
  }

  // Splits the command's signature into words with each bracket on its own, so v [s] becomes the
  // four words v, [, s and ]. MatchWords must then accept the operands and use them up. ParseLine
  // skips this for the op form, so the opcode used as the table index has come from FindCommand.
  bool CheckSignature(FileState& f, int line, Item& item) {
    std::vector<std::string> words;
    std::istringstream in(kCommands[item.opcode].Signature);
    std::string w;
    while (in >> w) {
      // "[v" style is not used; brackets are separate words or glued to words.
      size_t a = 0;
      while (a < w.size() && w[a] == '[') {
        words.push_back("[");
        ++a;
      }
      size_t b = w.size();
      size_t closes = 0;
      while (b > a && w[b - 1] == ']') {
        --b;
        ++closes;
      }
      if (b > a) words.push_back(w.substr(a, b - a));
      for (size_t k = 0; k < closes; ++k) words.push_back("]");
    }
    size_t i = 0;
    std::string why;
    if (!MatchWords(words, 0, words.size(), item, &i, &why)) {
      Error(f, line, std::string(kCommands[item.opcode].Mnemonic) + ": " + why + " (operands: " +
                         kCommands[item.opcode].Signature + ")");
      return false;
    }
    if (i != item.ops.size()) {
      Error(f, line, std::string(kCommands[item.opcode].Mnemonic) + ": too many operands (operands: " +
                         kCommands[item.opcode].Signature + "; write \"op " + kCommands[item.opcode].Mnemonic +
                         " ...\" to emit them anyway)");
      return false;
    }
    return true;
  }

  // The interpreter reads a run of expression cells as one operand: an operand that starts with
  // "(" right after a value operand would be read as part of it. A wholly bracketed operand
  // loses its outer brackets; any other is refused.
  bool CheckAdjacency(FileState& f, int line, Item& item) {
    for (size_t k = 1; k < item.ops.size(); ++k) {
      Operand& prev = item.ops[k - 1];
      Operand& cur = item.ops[k];
      // A raw operand is emitted as written, even when it opens with a bracket.
      if (!IsValueOperand(prev) || cur.kind != Operand::Expr) continue;
      if (prev.kind == Operand::Expr && prev.cells.size() == 1 &&
          (CellKind(prev.cells[0]) == kLocal || CellKind(prev.cells[0]) == kGlobal) && k == 1 &&
          IsVariableFirst(item.opcode))
        continue;  // the variable of set/add/... is read as one cell
      // Removing a pair that encloses the whole operand does not change its value, and nested
      // pairs go one per turn: ((L1 + 2)) becomes L1 + 2. In (L1 + 1) * 2 the first bracket closes
      // early, so the operand is refused, and ((L1 + 1) * 2) is refused after losing one pair.
      while (!cur.cells.empty() && CellKind(cur.cells[0]) == kOpen) {
        if (!WhollyBracketed(cur.cells)) {
          Error(f, line, "operand " + std::to_string(k + 1) + " '" + cur.source +
                             "' starts with '(' right after a value and would be read as part of it; "
                             "reorder it or put it in a variable");
          return false;
        }
        cur.cells.erase(cur.cells.begin());
        cur.cells.pop_back();
      }
    }
    return true;
  }

  // For these opcodes the first operand is read as one cell, so a bracket that opens the second
  // operand cannot be taken as part of it. CheckAdjacency then leaves that operand's brackets in
  // place.
  static bool IsVariableFirst(uint8_t opcode) {
    return opcode == 46 || opcode == 47 || opcode == 48 || (opcode >= 53 && opcode <= 58);
  }

  // Looking at both ends is not enough: (1) + (2) starts and ends with brackets, but the depth is
  // back at 0 after the third cell, before the end, so no single pair encloses it.
  static bool WhollyBracketed(const std::vector<uint32_t>& cells) {
    if (cells.size() < 2 || CellKind(cells.front()) != kOpen || CellKind(cells.back()) != kClose) return false;
    int depth = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
      uint8_t k = CellKind(cells[i]);
      if (k == kOpen) ++depth;
      if (k == kClose && --depth == 0 && i + 1 != cells.size()) return false;
    }
    return depth == 0;
  }

  // ---- layout and emission ----
  static uint32_t TextSize(size_t units) { return 4 + ((static_cast<uint32_t>(units + 1) * 2 + 3) & ~3u) + 4; }

  // The bytes this operand takes in pass 2. For a string, TextSize adds the head cell, the units
  // with their zero unit rounded up to a multiple of 4, and the end cell: 3 units need 4 + 8 + 4 =
  // 16 bytes, 4 units need 4 + 12 + 4 = 20.
  static uint32_t OperandSize(const Operand& o) {
    switch (o.kind) {
      case Operand::Label: return 4;
      case Operand::String: return TextSize(o.text.size());
      default: return static_cast<uint32_t>(o.cells.size()) * 4;
    }
  }

  // Writes the head byte, a zero byte, the id, the units and a zero unit, low bytes first, then
  // padding and the end cell. The padding goes by the position in the whole output, so it agrees
  // with TextSize for text that begins at a multiple of 4.
  static void EmitText(std::vector<uint8_t>& out, uint8_t head, uint16_t id, const std::u16string& text) {
    out.push_back(head);
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(id));
    out.push_back(static_cast<uint8_t>(id >> 8));
    for (char16_t u : text) {
      out.push_back(static_cast<uint8_t>(u));
      out.push_back(static_cast<uint8_t>(u >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    while (out.size() % 4) out.push_back(0);
    out.push_back(TextEnd(head));
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
  }

  // The lowest byte goes first, which puts a cell's kind ahead of its value: 0x000500AD becomes AD
  // 00 05 00.
  static void Emit32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }

  // Labels waiting for an offset, each with its name, line and the index of its mark in items. An
  // index stays right while items grows, where a pointer to the mark would not.
  std::map<const FileState*, std::vector<std::tuple<std::string, int, size_t>>> pending_labels_;

  // The scripts are returned even when there were errors, so callers have to look at Ok first. The
  // error list and the pending labels are not cleared here, so another run needs a new Assembler.
  AssembleResult Run(const std::vector<SourceFile>& inputs) {
    // Sized once and not grown later, because pending_labels_ and by_script hold the addresses of
    // its elements.
    std::vector<FileState> files(inputs.size());
    // Pass 1: parse and lay out.
    for (size_t n = 0; n < inputs.size(); ++n) {
      FileState& f = files[n];
      f.src = &inputs[n];
      f.script_no = inputs[n].ScriptNo;
      std::istringstream in(inputs[n].Text);
      std::string line_text;
      int line = 0;
      while (std::getline(in, line_text)) ParseLine(f, ++line, line_text);
      // The name is the last resort, after .script and the number that came with the input. It
      // waits until the lines are parsed because .script may stand anywhere in the file.
      if (f.script_no < 0) f.script_no = ScriptNoFromName(inputs[n].Name);
      uint32_t offset = 0;
      for (auto& item : f.items) {
        // The offset is the sum of the sizes before it. A label operand takes 4 bytes whatever it
        // points to, so one pass settles the layout before any target is known.
        item.offset = offset;
        if (item.kind == Item::Text) item.size = TextSize(item.text.size());
        else if (item.kind == Item::Bytes) item.size = static_cast<uint32_t>(item.bytes.size());
        else {
          item.size = 4;
          for (const auto& o : item.ops) item.size += OperandSize(o);
        }
        for (const auto& o : item.ops)
          if (o.kind == Operand::String && o.text.size() > 255)
            Error(f, item.line, "a string operand holds at most 255 units");
        offset += item.size;
      }
      // Runs after the layout because the marks have no offsets before it. A label defined twice
      // is an error, and the table then holds the later position.
      for (auto& [name, line_no, index] : pending_labels_[&f]) {
        if (f.labels.count(name)) Error(f, line_no, "label defined twice: " + name);
        f.labels[name] = f.items[index].offset;
        if (f.items[index].offset > 0xFFFFFF) Error(f, line_no, "label " + name + " lies beyond 24 bits");
      }
    }
    std::map<int, FileState*> by_script;
    for (auto& f : files) {
      // A file without a number is still assembled and can use its own labels, but other scripts
      // have no number by which to name it.
      if (f.script_no < 0) continue;
      if (by_script.count(f.script_no))
        Error(f, 0, "script " + std::to_string(f.script_no) + " is given by two files");
      by_script[f.script_no] = &f;
    }
    // Pass 2: the cells.
    AssembleResult result;
    for (auto& f : files) {
      AssembledScript script;
      script.Name = f.src->Name;
      script.ScriptNo = f.script_no;
      script.Emit = f.src->Emit;
      script.Labels = f.labels;
      std::vector<uint8_t>& out = script.Bytes;
      for (const auto& item : f.items) {
        if (item.kind == Item::Bytes) {
          out.insert(out.end(), item.bytes.begin(), item.bytes.end());
          continue;
        }
        if (item.kind == Item::Text) {
          EmitText(out, item.head, item.id, item.text);
          continue;
        }
        // The kind is in the low byte, the opcode in the next and the id in the upper half: opcode
        // 2 with id 3 gives 0x000302A1.
        Emit32(out, kInstruction | (static_cast<uint32_t>(item.opcode) << 8) | (static_cast<uint32_t>(item.id) << 16));
        for (const auto& o : item.ops) {
          switch (o.kind) {
            case Operand::Label: {
              // If the lookup fails the cell is still emitted with offset 0, so later errors can
              // be found in the same run. The recorded error keeps the result from being Ok.
              uint32_t offset = 0;
              if (o.label.Numeric) {
                offset = o.label.Offset;
              } else {
                // The search starts in the file itself, and a scope equal to its own number stays
                // there. A null owner means that the named script was not given.
                const FileState* owner = &f;
                if (o.label.Scope >= 0 && o.label.Scope != f.script_no) {
                  auto it = by_script.find(o.label.Scope);
                  owner = it == by_script.end() ? nullptr : it->second;
                }
                if (!owner) {
                  Error(f, item.line, "label " + o.label.Name + " of script " + std::to_string(o.label.Scope) +
                                          ": that script is not among the inputs (pass its file too)");
                } else if (auto l = owner->labels.find(o.label.Name); l == owner->labels.end()) {
                  Error(f, item.line, "unknown label " + o.label.Name +
                                          (owner == &f ? "" : " in script " + std::to_string(o.label.Scope)));
                } else {
                  offset = l->second;
                }
              }
              // The offset fills the upper 24 bits: 0x40 gives 0x000040AC.
              Emit32(out, kLabel | (offset << 8));
              break;
            }
            case Operand::String: EmitText(out, kStringHead, 0, o.text); break;
            default:
              for (uint32_t c : o.cells) Emit32(out, c);
              break;
          }
        }
      }
      result.Scripts.push_back(std::move(script));
    }
    result.Errors = errors;
    result.Ok = errors.empty();
    return result;
  }
};

}  // namespace

// Follows the cells by recursive descent, with pos at the next unread one. L1 + 2 * 3 passes, L1 +
// fails because no value follows, and two values in a row fail because pos stops before the end.
bool CheckGrammar(const std::vector<uint32_t>& cells) {
  // Precedence climbing over the cell kinds, only to tell well-formed runs from others: the
  // interpreter evaluates the cells as they stand.
  size_t pos = 0;
  // A std::function, so that primary can call it before it is assigned its body and the body can
  // call itself.
  std::function<bool(int)> level;
  auto primary = [&]() -> bool {
    if (pos >= cells.size()) return false;
    uint8_t k = CellKind(cells[pos]);
    if (k == kImmediate || k == kLocal || k == kGlobal) {
      ++pos;
      return true;
    }
    if (k == kOpen) {
      ++pos;
      if (!level(5)) return false;
      if (pos >= cells.size() || CellKind(cells[pos]) != kClose) return false;
      ++pos;
      return true;
    }
    return false;
  };
  // Lower numbers bind tighter. Values, brackets and unknown kinds give -1, which ends the loop in
  // level, since that loop runs with classes from 0 up.
  auto class_of = [](uint8_t k) {
    switch (k) {
      case kMul: case kDiv: return 0;
      case kAdd: case kSub: return 1;
      case kGt: case kGe: case kLt: case kLe: return 2;
      case kEq: case kNe: return 3;
      case kAnd: return 4;
      case kOr: return 5;
      default: return -1;
    }
  };
  level = [&](int cls) -> bool {
    if (cls < 0) return primary();
    if (!level(cls - 1)) return false;
    // Operators of one class are taken in a loop, so a chain such as 1 + 2 - 3 passes without
    // brackets.
    while (pos < cells.size() && class_of(CellKind(cells[pos])) == cls) {
      ++pos;
      if (!level(cls - 1)) return false;
    }
    return true;
  };
  return level(5) && pos == cells.size();
}

// Stops at the first bad escape or malformed sequence, and *out then holds the units decoded
// before it.
bool DecodeString(const std::string& body, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < body.size();) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == '\\') {
      if (i + 1 >= body.size()) return false;
      char e = body[i + 1];
      i += 2;
      switch (e) {
        case 'n': out->push_back(u'\n'); break;
        case 't': out->push_back(u'\t'); break;
        case 'r': out->push_back(u'\r'); break;
        case '"': out->push_back(u'"'); break;
        case '\\': out->push_back(u'\\'); break;
        case 'u': {
          // The index already stands behind the u, so the four digits lie at i to i + 3 and must
          // fit in the body.
          if (i + 4 > body.size()) return false;
          uint32_t v = 0;
          for (int k = 0; k < 4; ++k) {
            char h = body[i + k];
            if (!std::isxdigit(static_cast<unsigned char>(h))) return false;
            v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::tolower(h) - 'a' + 10);
          }
          i += 4;
          out->push_back(static_cast<char16_t>(v));
          break;
        }
        default: return false;
      }
      continue;
    }
    uint32_t cp;
    size_t n;
    // The lead byte tells the length: top bits 110 mean two bytes, 1110 three and 11110 four. A
    // continuation byte without a lead fits none of these and is refused.
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c >> 5) == 0x6) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c >> 4) == 0xE) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c >> 3) == 0x1E) {
      cp = c & 0x07;
      n = 4;
    } else {
      return false;
    }
    if (i + n > body.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(body[i + k]);
      // Each further byte must start with the bits 10 and adds six bits to the value: E3 81 82
      // gives 0x3042.
      if ((cc >> 6) != 0x2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    i += n;
    // Above 0xFFFF the character becomes a surrogate pair: 0x1F600 leaves 0xF600, whose upper ten
    // bits give D83D and lower ten DE00. It counts as two units towards the limit for string
    // operands.
    if (cp >= 0x10000) {
      if (cp > 0x10FFFF) return false;
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      // Surrogates have no valid form in UTF-8, so they are refused here, although an escape may
      // produce one.
      if (cp >= 0xD800 && cp <= 0xDFFF) return false;
      out->push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

AssembleResult Assemble(const std::vector<SourceFile>& files) {
  Assembler a;
  return a.Run(files);
}

// Assembles one script on its own, so a named label of another script cannot be found. A negative
// script_no leaves the number to a .script line or to the digits in the name.
AssembleResult AssembleText(const std::string& text, int script_no, const std::string& name) {
  SourceFile f;
  f.Name = name;
  f.Text = text;
  f.ScriptNo = script_no;
  return Assemble({f});
}

}  // namespace velmora::assembler
