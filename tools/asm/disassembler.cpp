// The disassembler: bytecode to the assembler's text form. Every line it writes is checked by
// assembling it again; what does not come back byte for byte is written as raw cells instead.
#include <algorithm>
#include <cstdio>
#include <set>

#include "asm/asm_internal.h"
#include "asm/assembler.h"

namespace velmora::assembler {
namespace {

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Quote(const std::u16string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u == '"') {
      out += "\\\"";
    } else if (u == '\\') {
      out += "\\\\";
    } else if (u == '\n') {
      out += "\\n";
    } else if (u == '\t') {
      out += "\\t";
    } else if (u == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFEFF) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(u));
      out += buf;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out + "\"";
}

struct Text {
  bool ok = false;
  uint16_t id = 0;
  std::u16string units;
  uint32_t size = 0;  // head to the end of the end cell
};

// A text block in its one canonical form: zero bytes where nothing is read, zero padding up to
// the end cell on the next cell boundary.
Text ReadCanonicalText(const uint8_t* d, size_t size, size_t pos) {
  Text t;
  uint8_t head = d[pos];
  if (d[pos + 1] != 0) return t;
  if (head == kStringHead && (d[pos + 2] != 0 || d[pos + 3] != 0)) return t;
  t.id = static_cast<uint16_t>(d[pos + 2] | (d[pos + 3] << 8));
  size_t p = pos + 4;
  for (;;) {
    if (p + 2 > size) return t;
    char16_t u = static_cast<char16_t>(d[p] | (d[p + 1] << 8));
    p += 2;
    if (u == 0) break;
    t.units.push_back(u);
  }
  while (p % 4) {
    if (p >= size || d[p] != 0) return t;
    ++p;
  }
  if (p + 4 > size || d[p] != TextEnd(head) || d[p + 1] || d[p + 2] || d[p + 3]) return t;
  t.size = static_cast<uint32_t>(p + 4 - pos);
  t.ok = true;
  return t;
}

struct Operand {
  enum Kind { Run, Label, Clause, Literal, String, Raw } kind = Raw;
  std::vector<uint32_t> cells;
  std::u16string text;
  uint32_t offset = 0;  // Label
};

struct Line {
  enum Kind { Instr, Name, Message, Words, Bytes } kind = Words;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint8_t opcode = 0;
  uint16_t id = 0;
  std::vector<Operand> ops;
  std::u16string text;
};

bool CanonicalExprCell(uint32_t c) {
  uint8_t k = CellKind(c);
  uint8_t b1 = static_cast<uint8_t>(c >> 8);
  uint16_t v = static_cast<uint16_t>(c >> 16);
  if (k == kImmediate) return b1 == 0;
  if (k == kLocal) return b1 == 0 && v < 256;
  if (k == kGlobal) return b1 == 0 && v < 96;
  return (c >> 8) == 0;
}

std::string ExprToken(uint32_t c, bool raw) {
  uint8_t k = CellKind(c);
  if (raw && !CanonicalExprCell(c)) return "cell(" + Hex(c, 8) + ")";
  switch (k) {
    case kImmediate: return std::to_string(static_cast<int16_t>(static_cast<uint16_t>(c >> 16)));
    case kLocal: return std::string(1, 'L').append(std::to_string(c >> 16));
    case kGlobal: return std::string(1, 'G').append(std::to_string(c >> 16));
    case kOpen: return "(";
    case kClose: return ")";
    case kAdd: return "+";
    case kSub: return "-";
    case kMul: return "*";
    case kDiv: return "/";
    case kAnd: return "&&";
    case kOr: return "||";
    case kGe: return ">=";
    case kGt: return ">";
    case kLe: return "<=";
    case kLt: return "<";
    case kEq: return "==";
    case kNe: return "!=";
    default: return "cell(" + Hex(c, 8) + ")";
  }
}

std::string RunText(const std::vector<uint32_t>& cells) {
  bool canonical = CheckGrammar(cells);
  for (uint32_t c : cells) canonical = canonical && CanonicalExprCell(c);
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    std::string t = ExprToken(cells[i], !canonical);
    if (!out.empty() && !(out.back() == '(' ) && t != ")") out += ' ';
    out += t;
  }
  return canonical ? out : "{ " + out + " }";
}

class Disassembler {
 public:
  Disassembler(const uint8_t* d, size_t size, std::vector<std::string>* warnings)
      : d_(d), size_(size), warnings_(warnings) {}

  std::string Run(int script_no) {
    Decode();
    // Label definitions at line starts.
    std::set<uint32_t> starts;
    for (const auto& l : lines_) starts.insert(l.offset);
    std::set<uint32_t> targets;
    for (const auto& l : lines_)
      for (size_t k = 0; k < l.ops.size(); ++k)
        if (l.ops[k].kind == Operand::Label && !ForeignLabel(l, k) && starts.count(l.ops[k].offset))
          targets.insert(l.ops[k].offset);

    std::string out = "; " + std::to_string(size_) + " bytes\n";
    if (script_no >= 0) out += ".script " + std::to_string(script_no) + "\n";
    for (const auto& l : lines_) {
      if (targets.count(l.offset)) out += LabelName(l.offset) + ":\n";
      std::string text = Print(l, targets);
      // Statements indented under their labels, one per line (raw cells may take several).
      size_t start = 0;
      while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += "  " + text.substr(start, end - start) + "\n";
        start = end + 1;
      }
    }
    return out;
  }

 private:
  static std::string LabelName(uint32_t offset) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "at_%04X", offset);
    return buf;
  }

  // The label after a script number of jump or call belongs to that script.
  static bool ForeignLabel(const Line& l, size_t k) {
    return l.kind == Line::Instr && (l.opcode == 6 || l.opcode == 28) && k == 1 && l.ops[0].kind != Operand::Label;
  }

  void Warn(uint32_t offset, const std::string& what) {
    if (warnings_) warnings_->push_back("offset " + Hex(offset, 4) + ": " + what);
  }

  void Decode() {
    size_t pos = 0;
    while (pos < size_) {
      if (size_ - pos < 4) {
        Line l;
        l.kind = Line::Bytes;
        l.offset = static_cast<uint32_t>(pos);
        l.size = static_cast<uint32_t>(size_ - pos);
        Warn(l.offset, "the file ends inside a cell");
        lines_.push_back(l);
        break;
      }
      uint8_t kind = d_[pos];
      if (kind == kInstruction) {
        pos = DecodeInstruction(pos);
      } else if (kind == kNameHead || kind == kMessageHead) {
        Text t = ReadCanonicalText(d_, size_, pos);
        if (t.ok) {
          Line l;
          l.kind = kind == kNameHead ? Line::Name : Line::Message;
          l.offset = static_cast<uint32_t>(pos);
          l.size = t.size;
          l.id = t.id;
          l.text = t.units;
          lines_.push_back(l);
          pos += t.size;
        } else {
          Warn(static_cast<uint32_t>(pos), "malformed text block, shown as raw cells");
          pos = RawWord(pos);
        }
      } else {
        pos = RawWord(pos);
      }
    }
  }

  size_t RawWord(size_t pos) {
    Line l;
    l.kind = Line::Words;
    l.offset = static_cast<uint32_t>(pos);
    l.size = 4;
    lines_.push_back(l);
    return pos + 4;
  }

  size_t DecodeInstruction(size_t pos) {
    Line l;
    l.kind = Line::Instr;
    l.offset = static_cast<uint32_t>(pos);
    uint32_t head = U32(d_ + pos);
    l.opcode = static_cast<uint8_t>(head >> 8);
    l.id = static_cast<uint16_t>(head >> 16);
    size_t p = pos + 4;
    while (p + 4 <= size_) {
      uint8_t k = d_[p];
      if (k == kInstruction || k == kNameHead || k == kMessageHead) break;
      Operand op;
      uint32_t cell = U32(d_ + p);
      if (IsExprKind(k)) {
        // The run rule: expression cells, a value after a value or a closing bracket starts anew.
        op.kind = Operand::Run;
        uint8_t prev = 0;
        while (p + 4 <= size_) {
          uint8_t kk = d_[p];
          if (!op.cells.empty()) {
            if (!IsExprKind(kk)) break;
            if (IsValueCellKind(kk) && (IsValueCellKind(prev) || prev == kClose)) break;
          }
          op.cells.push_back(U32(d_ + p));
          prev = kk;
          p += 4;
        }
      } else if (k == kStringHead) {
        Text t = ReadCanonicalText(d_, size_, p);
        if (t.ok) {
          op.kind = Operand::String;
          op.text = t.units;
          p += t.size;
        } else {
          Warn(static_cast<uint32_t>(p), "malformed string operand, shown as raw cells");
          op.cells.push_back(cell);
          p += 4;
        }
      } else if (k == kLabel) {
        op.kind = Operand::Label;
        op.offset = cell >> 8;
        p += 4;
      } else if (k == kClause && ((cell >> 8) & 0xFF) == 0) {
        op.kind = Operand::Clause;
        op.offset = cell >> 16;
        p += 4;
      } else if (k == kLiteral && ((cell >> 8) & 0xFF) == 0) {
        op.kind = Operand::Literal;
        op.offset = cell >> 16;
        p += 4;
      } else {
        op.cells.push_back(cell);
        p += 4;
      }
      l.ops.push_back(op);
    }
    l.size = static_cast<uint32_t>(p - pos);
    lines_.push_back(l);
    return p;
  }

  std::string OperandText(const Line& l, size_t k, const std::set<uint32_t>* targets) const {
    const Operand& o = l.ops[k];
    switch (o.kind) {
      case Operand::Run: return RunText(o.cells);
      case Operand::Label:
        if (targets && !ForeignLabel(l, k) && targets->count(o.offset)) return LabelName(o.offset);
        return "@" + Hex(o.offset, 4);
      case Operand::Clause: return "fx(" + std::to_string(o.offset) + ")";
      case Operand::Literal: return "lit(" + std::to_string(o.offset) + ")";
      case Operand::String: return Quote(o.text);
      default: return "cell(" + Hex(o.cells[0], 8) + ")";
    }
  }

  std::string InstrText(const Line& l, bool unchecked, const std::set<uint32_t>* targets) const {
    std::string out;
    const char* name = l.opcode < 159 ? kCommands[l.opcode].Mnemonic : nullptr;
    if (unchecked) out = std::string("op ") + (name ? name : std::to_string(l.opcode));
    else out = name;
    if (l.id != 0 || l.opcode == 2) out += " #" + std::to_string(l.id);
    for (size_t k = 0; k < l.ops.size(); ++k) out += (k ? ", " : " ") + OperandText(l, k, targets);
    return out;
  }

  // Whether `text` assembles to exactly the bytes of the line.
  bool Reassembles(const Line& l, const std::string& text) const {
    AssembleResult r = AssembleText(text, -1, "line");
    if (!r.Ok || r.Scripts.size() != 1) return false;
    const auto& b = r.Scripts[0].Bytes;
    return b.size() == l.size && std::equal(b.begin(), b.end(), d_ + l.offset);
  }

  std::string RawLines(const Line& l) const {
    std::string out;
    for (uint32_t p = l.offset; p + 4 <= l.offset + l.size; p += 4) {
      if (!out.empty()) out += "\n";
      out += ".word " + Hex(U32(d_ + p), 8);
    }
    return out;
  }

  std::string Print(const Line& l, const std::set<uint32_t>& targets) {
    switch (l.kind) {
      case Line::Bytes: {
        std::string out = ".bytes";
        char buf[8];
        for (uint32_t i = 0; i < l.size; ++i) {
          std::snprintf(buf, sizeof buf, " %02X", d_[l.offset + i]);
          out += buf;
        }
        return out;
      }
      case Line::Words: return RawLines(l);
      case Line::Name:
      case Line::Message: {
        std::string text = std::string(l.kind == Line::Name ? "name" : "msg") + " #" + std::to_string(l.id) + " " +
                           Quote(l.text);
        if (Reassembles(l, text)) return text;
        Warn(l.offset, "text block that does not assemble back, shown as raw cells");
        return RawLines(l);
      }
      case Line::Instr: {
        if (l.opcode < 159) {
          std::string check = InstrText(l, false, nullptr);
          if (Reassembles(l, check)) return InstrText(l, false, &targets);
        }
        std::string check = InstrText(l, true, nullptr);
        if (Reassembles(l, check)) return InstrText(l, true, &targets);
        Warn(l.offset, "instruction that does not assemble back, shown as raw cells");
        return RawLines(l);
      }
    }
    return RawLines(l);
  }

  const uint8_t* d_;
  size_t size_;
  std::vector<std::string>* warnings_;
  std::vector<Line> lines_;
};

}  // namespace

std::string Disassemble(const uint8_t* data, size_t size, int script_no, std::vector<std::string>* warnings) {
  Disassembler d(data, size, warnings);
  return d.Run(script_no);
}

}  // namespace velmora::assembler
