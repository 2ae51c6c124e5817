#pragma once

// The instruction set, one row an instruction. The opcode enum, the parser's mnemonic table and
// the interpreter's forms are all made from these rows; the operations themselves are written
// in interpreter.cpp, where the hot loop needs them.
//
// A row: X(Name, "MNEMONIC", code, shape, reads, writes, jumps, register form, immediate form,
//          "meaning")
// - Name gives the opcode kOp<Name>; code is the number programs are parsed to.
// - shape says what follows the mnemonic on a line (ProgShape below). A shape with an immediate
//   form (a constant, or WD's text, in place of the second register) takes code + kImmediate.
// - reads and writes say which registers the instruction uses: a is reg1, b reg2 in the
//   register form; kAllRegs is every register. They are checked by the interpreter's tests.
// - jumps: it may jump to a label.
// - register form, immediate form: the interpreter's operations for the two codes (kNothing
//   where the shape has no immediate form).
//
// Adding an instruction: a row here, an operation in interpreter.cpp's DEVODID_OPERATIONS, of
// the kind that says how the loops run it (arithmetic or a comparison on registers, which the
// fast loop carries out itself, or a call out, which it leaves to the plain loop's Step).

#include <cstdint>

// What follows the mnemonic on a line.
enum class ProgShape : std::uint8_t {
  kNone,        // nothing; further tokens are ignored
  kLabel,       // a label name
  kRegister,    // a register, with or without its R
  kOutput,      // a register token, or a text reaching to the end of the line
  kArithmetic,  // a register, then a register or a real constant
  kComparison,  // a register, then a register or an integer constant, then a label name
};

// Registers an instruction reads or writes.
enum ProgRegs : std::uint8_t {
  kNoRegs = 0,
  kRegA = 1,  // reg1
  kRegB = 2,  // reg2, register form only
  kAllRegs = 4,
};

// clang-format off
#define DEVODID_INSTRUCTIONS(X)                                                                                                              \
  /* Name  mnemonic code shape                   reads          writes    jumps  register form immediate form  meaning */                    \
  X(Clrm, "CLRM",  1, ProgShape::kNone,       kNoRegs,       kAllRegs, false, kClrm,       kNothing, "R0 to R19 := 0")                      \
  X(Clrs, "CLRS",  2, ProgShape::kNone,       kNoRegs,       kNoRegs,  false, kClrs,       kNothing, "empty the run window's output")       \
  X(J,    "J",     4, ProgShape::kLabel,      kNoRegs,       kNoRegs,  true,  kJump,       kNothing, "go on after the label")               \
  X(Halt, "HALT",  5, ProgShape::kNone,       kNoRegs,       kNoRegs,  false, kHalt,       kNothing, "end the run")                         \
  X(Ln,   "LN",    8, ProgShape::kRegister,   kRegA,         kRegA,    false, kLn,         kNothing, "R[a] := ln R[a]")                     \
  X(Log,  "LOG",   9, ProgShape::kRegister,   kRegA,         kRegA,    false, kLog,        kNothing, "R[a] := log10 R[a]")                  \
  X(Wd,   "WD",   10, ProgShape::kOutput,     kRegA,         kNoRegs,  false, kWdRegister, kWdText,  "write R[a], or the text, as a line")  \
  X(Rd,   "RD",   11, ProgShape::kRegister,   kNoRegs,       kRegA,    false, kRd,         kNothing, "R[a] := what the user types")         \
  X(Add,  "ADD",  13, ProgShape::kArithmetic, kRegA | kRegB, kRegA,    false, kAddR,       kAddI,    "R[a] := R[a] + b")                    \
  X(Div,  "DIV",  14, ProgShape::kArithmetic, kRegA | kRegB, kRegA,    false, kDivR,       kDivI,    "R[a] := R[a] / b, unless b is 0")     \
  X(Je,   "JE",   15, ProgShape::kComparison, kRegA | kRegB, kNoRegs,  true,  kJeR,        kJeI,     "go on after the label if R[a] = b")   \
  X(Jg,   "JG",   16, ProgShape::kComparison, kRegA | kRegB, kNoRegs,  true,  kJgR,        kJgI,     "go on after the label if R[a] > b")   \
  X(Jl,   "JL",   17, ProgShape::kComparison, kRegA | kRegB, kNoRegs,  true,  kJlR,        kJlI,     "go on after the label if R[a] < b")   \
  X(Mov,  "MOV",  18, ProgShape::kArithmetic, kRegB,         kRegA,    false, kMovR,       kMovI,    "R[a] := b")                           \
  X(Mul,  "MUL",  19, ProgShape::kArithmetic, kRegA | kRegB, kRegA,    false, kMulR,       kMulI,    "R[a] := R[a] * b")                    \
  X(Pow,  "POW",  20, ProgShape::kArithmetic, kRegA | kRegB, kRegA,    false, kPowR,       kPowI,    "R[a] := R[a] raised to b")            \
  X(Sub,  "SUB",  21, ProgShape::kArithmetic, kRegA | kRegB, kRegA,    false, kSubR,       kSubI,    "R[a] := R[a] - b")
// clang-format on

// Instruction codes, and the two codes that only the parser and the table know.
enum ProgOpcode : std::int16_t {
#define DEVODID_OPCODE(name, mnemonic, code, ...) kOp##name = code,
  DEVODID_INSTRUCTIONS(DEVODID_OPCODE)
#undef DEVODID_OPCODE
      kOpComment = 3,  // a comment line takes no table entry
  kOpLabel = 6,
};
inline constexpr std::int16_t kImmediate = 1024;
inline constexpr std::int16_t kOpWdText = kOpWd + kImmediate;

// Whether a shape has a form with code + kImmediate.
constexpr bool HasImmediateForm(ProgShape shape) {
  return shape == ProgShape::kOutput || shape == ProgShape::kArithmetic ||
         shape == ProgShape::kComparison;
}

// The register operands the interpreter checks (0 none, 1 reg1, 2 both) for a form of a shape.
constexpr int CheckedRegisters(ProgShape shape, bool immediate) {
  switch (shape) {
    case ProgShape::kRegister:
      return 1;
    case ProgShape::kOutput:
      return immediate ? 0 : 1;
    case ProgShape::kArithmetic:
    case ProgShape::kComparison:
      return immediate ? 1 : 2;
    default:
      return 0;
  }
}

// One row as data, for the parser, the tests and anyone listing the instruction set.
struct ProgInstructionInfo {
  const char* mnemonic;
  std::int16_t code;
  ProgShape shape;
  std::uint8_t reads;
  std::uint8_t writes;
  bool jumps;
  const char* meaning;
};

inline constexpr ProgInstructionInfo kProgInstructions[] = {
#define DEVODID_INFO(name, mnemonic, code, shape, reads, writes, jumps, regForm, immForm, meaning) \
  {mnemonic, code, shape, reads, writes, jumps, meaning},
    DEVODID_INSTRUCTIONS(DEVODID_INFO)
#undef DEVODID_INFO
};
