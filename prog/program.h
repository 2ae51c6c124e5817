#pragma once

// The program language: a register machine of twenty registers, seventeen instructions and
// labels, one statement a line. The parser turns a program file into a table of instructions;
// the interpreter runs the table. All input, output and message boxes go through ProgIO, which
// the run window implements.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prog/gate.h"
#include "prog/instructions.h"

// One parsed statement: an instruction or a label.
struct ProgInstruction {
  double value = 0.0;  // constant of the immediate forms
  std::int16_t opcode = 0;
  std::uint8_t reg1 = 0;  // register numbers are kept modulo 256
  std::uint8_t reg2 = 0;
  std::optional<std::string> text;  // label name, jump target, or WD output text
  std::int32_t line = 0;  // the line of the file it stands on, from 1 (a cut line is one line)
};

// Limits a program meets.
inline constexpr size_t kMaxProgramEntries = 500;  // instructions and labels of one program
inline constexpr size_t kMaxLineChars = 127;       // longer lines are read as several lines
inline constexpr int kRegisterCount = 20;
inline constexpr size_t kLabelBufferChars = 128;

struct ProgTable {
  std::vector<ProgInstruction> entries;  // in line order
  std::int16_t count() const {
    return static_cast<std::int16_t>(std::min<size_t>(entries.size(), INT16_MAX));
  }
};

struct ProgRegisters {
  std::array<double, kRegisterCount> r{};  // R0 to R19, all 0.0 when a run starts
};

// The name the latest taken jump looked for; empty before the first.
struct LabelBuffer {
  std::string text;
};

// Message box style of every box of a run: one Cancel button, the hand icon, movable
// (MB_CANCEL | MB_ICONHAND | MB_MOVEABLE).
inline constexpr unsigned kProgBoxStyle = 0x4046;

// What a run needs from its window.
class ProgIO {
 public:
  virtual ~ProgIO() = default;
  // Appends the text to the output as a line of its own.
  virtual void Write(std::string text) = 0;
  // Empties the output; later output starts at the top.
  virtual void Clear() = 0;
  // Waits until the user has entered a line and returns it (at most 29 characters).
  virtual std::string Read() = 0;
  // A message box owned by the desktop; returns when it is dismissed.
  virtual void ShowBox(const std::string& text, const std::string& caption, unsigned style) = 0;
  // A run with a gate has paused before `next`, the entry it runs next; the registers are as
  // the instructions before it left them. The run then waits in its gate.
  virtual void Paused(const ProgInstruction& next, const ProgRegisters& registers) {
    (void)next;
    (void)registers;
  }
};

// Results of ExecuteInstruction and RunProgram.
inline constexpr int kRunNormal = 1;
inline constexpr int kRunBadRegister = 6000;
inline constexpr int kRunMissingLabel = 6001;
inline constexpr int kRunStopped = 6002;  // ended from outside, through RunLimits::stop

// The code of an uppercased mnemonic, or -1.
std::int16_t LookupMnemonic(std::string_view token);

// Parses one line (without its line feed) into `record`. Returns 0 for a line that holds no
// instruction (comment, empty, blank), -1 for an unknown instruction name after its box has been
// shown, anything else for an instruction or a label.
std::int16_t ParseProgramLine(std::string_view line, ProgInstruction& record, ProgIO& io);

// Parses a whole program text as read from its file into `table`. Returns the number of entries,
// or -1 when the program can not run (its box has been shown); `error_line` then receives the
// line of the file that failed, counted from 1.
int ParseProgramText(std::string_view contents, ProgTable& table, ProgIO& io,
                     std::int32_t* error_line = nullptr);

// Reads and parses the program file, which is UTF-8 or else code page 437, as the editor reads it;
// a file that can not be read is reported in a box and gives -1 like a parse error, with 0 as its
// `error_line`. `text` receives the program's text as read, in UTF-8.
int LoadProgram(const std::string& file, ProgTable& table, ProgIO& io,
                std::int32_t* error_line = nullptr, std::string* text = nullptr);

// Bounds on a run, for callers that must be able to end one: the run ends normally once
// `max_jumps` jumps have been taken (0: no bound); it ends with kRunStopped at the first jump
// taken, or the first output, clear or read finished, after `stop` has become true. Every loop
// goes through a jump, so either bounds any run. `line_by_line` runs the program one entry
// after the other with the registers in memory, the loop for runs that are watched as they go;
// otherwise the threaded loop runs it, with the registers its loops use held where the
// processor keeps them. Both give the same results.
//
// A gate lets the run's window stop it (as `stop` does), pause it before an instruction, and
// step through it: a run whose gate is watched from the start, and a run once it has paused, go
// one entry at a time with the registers in memory, so that they are true at every pause. A run
// whose gate asks nothing of it keeps the threaded loop.
struct RunLimits {
  std::uint64_t max_jumps = 0;
  const std::atomic<bool>* stop = nullptr;
  bool line_by_line = false;
  RunGate* gate = nullptr;
};

// Runs the table from its first entry. Returns kRunNormal, kRunBadRegister (its box has been
// shown), kRunMissingLabel or, with a stop flag or a gate in the limits, kRunStopped. After
// kRunBadRegister and kRunMissingLabel, `error_line` receives the line of the entry that failed.
int RunProgram(const ProgTable& table, ProgRegisters& registers, ProgIO& io,
               LabelBuffer& label_buffer, const RunLimits* limits = nullptr,
               std::int32_t* error_line = nullptr);

// Carries out the entry at `pc` (a copy of table.entries[pc]); a taken jump sets `pc` to the
// label's index. Returns kRunNormal, kRunBadRegister or kRunMissingLabel.
int ExecuteInstruction(const ProgInstruction& entry, ProgIO& io, ProgRegisters& registers,
                       std::int16_t n, std::int16_t& pc, const ProgTable& table,
                       LabelBuffer& label_buffer);

// The box that closes a run that ended in an error: "Invalid register" or "This label does not
// exist", with the label buffer as its text. Nothing for a normal end.
void ShowRunErrorBox(int result, const LabelBuffer& label_buffer, ProgIO& io);
