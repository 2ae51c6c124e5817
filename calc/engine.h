#pragma once

// The calculator engine: the keypad's command ids turned into changes of `CalcState` and into
// output through `CalcOutput`. No window system: the keypad window implements `CalcOutput` with its
// messages, tests implement it with a recorder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Command ids of the keypad's buttons. `CalcCommand` accepts exactly these and ignores any other.
inline constexpr std::uint16_t CMD_DEC = 1;
inline constexpr std::uint16_t CMD_HEX = 2;
inline constexpr std::uint16_t CMD_HEX_A = 5;  // "A" to "F" are 5 to 10
inline constexpr std::uint16_t CMD_HEX_B = 6;
inline constexpr std::uint16_t CMD_HEX_C = 7;
inline constexpr std::uint16_t CMD_HEX_D = 8;
inline constexpr std::uint16_t CMD_HEX_E = 9;
inline constexpr std::uint16_t CMD_HEX_F = 10;
inline constexpr std::uint16_t CMD_AND = 15;
inline constexpr std::uint16_t CMD_OR = 16;
inline constexpr std::uint16_t CMD_XOR = 17;
inline constexpr std::uint16_t CMD_NOT = 18;
inline constexpr std::uint16_t CMD_SHR = 19;  // "»"
inline constexpr std::uint16_t CMD_SHL = 20;  // "«"
inline constexpr std::uint16_t CMD_COS = 25;
inline constexpr std::uint16_t CMD_SIN = 26;
inline constexpr std::uint16_t CMD_TAN = 27;
inline constexpr std::uint16_t CMD_LOG = 28;
inline constexpr std::uint16_t CMD_LN = 29;
inline constexpr std::uint16_t CMD_PI = 30;
inline constexpr std::uint16_t CMD_SQRT = 31;    // "√X"
inline constexpr std::uint16_t CMD_SQUARE = 32;  // "X²"
inline constexpr std::uint16_t CMD_POWER = 33;   // "Xⁿ"
inline constexpr std::uint16_t CMD_MEM_IN = 34;
inline constexpr std::uint16_t CMD_MEM_OUT = 35;
inline constexpr std::uint16_t CMD_BACKSPACE = 36;  // "◄"
inline constexpr std::uint16_t CMD_DIGIT_0 = 40;    // "0" to "9" are 40 to 49
inline constexpr std::uint16_t CMD_DIGIT_1 = 41;
inline constexpr std::uint16_t CMD_DIGIT_2 = 42;
inline constexpr std::uint16_t CMD_DIGIT_3 = 43;
inline constexpr std::uint16_t CMD_DIGIT_4 = 44;
inline constexpr std::uint16_t CMD_DIGIT_5 = 45;
inline constexpr std::uint16_t CMD_DIGIT_6 = 46;
inline constexpr std::uint16_t CMD_DIGIT_7 = 47;
inline constexpr std::uint16_t CMD_DIGIT_8 = 48;
inline constexpr std::uint16_t CMD_DIGIT_9 = 49;
inline constexpr std::uint16_t CMD_POINT = 55;
inline constexpr std::uint16_t CMD_SIGN = 56;  // "+/-"
inline constexpr std::uint16_t CMD_MULTIPLY = 57;
inline constexpr std::uint16_t CMD_DIVIDE = 58;  // "÷"
inline constexpr std::uint16_t CMD_SUBTRACT = 59;
inline constexpr std::uint16_t CMD_ADD = 60;
inline constexpr std::uint16_t CMD_CLEAR = 65;       // "C" (the clear key; the hex digit "C" is 7)
inline constexpr std::uint16_t CMD_TAPE_CLEAR = 66;  // "TC"
inline constexpr std::uint16_t CMD_MEM_CLEAR = 67;   // "MC"
inline constexpr std::uint16_t CMD_PROG = 70;
inline constexpr std::uint16_t CMD_EQUALS = 71;
inline constexpr std::uint16_t CMD_ASCII = 73;
inline constexpr std::uint16_t CMD_ABOUT = 74;
inline constexpr std::uint16_t CMD_HELP = 11013;
inline constexpr std::uint16_t CMD_GRAPH = 11021;

// Number modes; the same values as the ids of the "DEC" and "HEX" keys.
inline constexpr std::uint16_t MODE_DEC = 1;
inline constexpr std::uint16_t MODE_HEX = 2;

// The refusal beep of a key that does not apply.
inline constexpr unsigned REFUSAL_BEEP_HZ = 500;
inline constexpr unsigned REFUSAL_BEEP_MS = 100;

// Help panels of the "HELP" and "ASCII" keys.
inline constexpr std::uint16_t HELP_PANEL_KEYPAD = 2000;
inline constexpr std::uint16_t HELP_PANEL_ASCII = 2003;

// The entry never holds more than this many characters; a key that would grow it further is
// refused with the beep.
inline constexpr std::size_t CALC_ENTRY_MAX = 99;

// Shown (and logged as "= Error") for a decimal result that is not a finite number: an
// overflow, the logarithm of 0, the root of a negative number. The accumulator is then zero and
// nothing is pending, so the next key starts afresh as after "C".
inline constexpr std::string_view CALC_ERROR_TEXT = "Error";

// The engine's whole state, one per keypad window.
struct CalcState {
  // Kept for the window code (anchor block and partner windows); the engine never reads them.
  std::uint32_t hab = 0;
  std::uint32_t hwndDisplay = 0;
  std::uint32_t hwndTape = 0;
  std::uint32_t hwndMemory = 0;

  double decAcc = 0.0;      // left operand of the pending operator and the last result
  double decOperand = 0.0;  // the entry's value as last converted
  std::int32_t hexAcc = 0;
  std::int32_t hexOperand = 0;
  // Characters of the number being typed; 0 means no number is being entered, though `entry`
  // may still hold a formatted result. Never more than entry.size().
  std::uint16_t entryLen = 0;
  std::uint16_t mode = MODE_DEC;
  std::uint16_t pendingOp = 0;  // command id of the pending binary operator, 0 = none
  std::string entry;            // at most CALC_ENTRY_MAX characters

  // Set when a decimal result was not a finite number ("Error" shown). Cleared before a key
  // completes a pending operation, which then stops there when the completion set it.
  bool resultError = false;

  bool operator==(const CalcState&) const = default;
};

// Every effect of the engine outside its state. Texts passed in are valid only during the call:
// an implementation that delivers later (the posted forms) copies them.
class CalcOutput {
 public:
  virtual ~CalcOutput() = default;

  // Show the entry text in the display: sent (handled before the call returns).
  virtual void ShowText(std::string_view text) = 0;
  // The same, posted: only the "DEC" and "HEX" keys use it.
  virtual void PostText(std::string_view text) = 0;
  // Clear the whole display and show `text` (the "C" key, always "0").
  virtual void ClearDisplay(std::string_view text) = 0;

  // Append one line (without line end) to the ticker tape.
  virtual void TapeAppend(std::string_view line) = 0;
  // Empty the ticker tape (posted).
  virtual void TapeClear() = 0;

  // Hand a value to the memory window, which writes it into the register picked next.
  virtual void MemStore(double value) = 0;
  // Arm recall in the memory window: each register picked from now on comes back through
  // `CalcRecallValue`.
  virtual void MemRecall() = 0;
  // Blank all ten registers (posted).
  virtual void MemClear() = 0;

  // Complete the pending operation: run `CalcCommand(CMD_EQUALS, ...)` on the same state to its
  // end before returning (the keypad window sends itself WM_COMMAND 71).
  virtual void CompletePending() = 0;

  virtual void Beep(unsigned frequency_hz, unsigned duration_ms) = 0;

  // The window keys.
  virtual void OpenProgramDirectory() = 0;              // "Prog"
  virtual void OpenGraphDialog() = 0;                   // "Graph"
  virtual void ShowHelpPanel(std::uint16_t panel) = 0;  // "HELP" and "ASCII"
  virtual void OpenAbout() = 0;                         // "About"
};

// Carries out one key. Returns MODE_DEC after "DEC", MODE_HEX after "HEX", 0 otherwise (also for
// a refused key and for an id outside the set).
std::uint16_t CalcCommand(std::uint16_t id, CalcState& state, CalcOutput& out);

// A register value sent back by the memory window after "MOut": it becomes the entry, as if typed,
// and "<MemIn>" goes to the tape. A value that is not a finite number is refused with the beep.
void CalcRecallValue(CalcState& state, CalcOutput& out, double value);

// Takes up the number a display showed in an earlier run, in `mode` (MODE_DEC or MODE_HEX), as
// "=" with nothing pending leaves it: the number is the accumulator of that mode, the last result
// the next operator continues from; nothing is pending and a digit starts a new number. The other
// state is that of a fresh start. The display is sent the number as "=" formats it; a text that
// is no number of the mode ("Error", say) is taken as 0.
void CalcResume(CalcState& state, CalcOutput& out, std::uint16_t mode, std::string_view shown);

// The keypad label (UTF-8) of a command id, or nullptr for an id outside the set.
const char* CalcKeyLabel(std::uint16_t id);

// Hexadecimal text to a signed 32-bit value: each character from the last one counts with 16 to
// the power of its place from the end, modulo 2^32; 'A'-'F' count 10-15, any other character its
// code minus 48 ('.' as -2, 'a' as 49). "FFFFFFFF" gives -1, digits before the last eight drop out.
std::int32_t HexTextToLong(std::string_view text);

// The 32-bit pattern of v in base 16, upper case, no leading zeros, "0" for 0; at most 8
// characters.
std::string FormatHex(std::int32_t v);

// A double to a 32-bit value: truncated toward zero and reduced to its low 32 bits in two's
// complement (4294967297.9 gives 1, -1.5 gives -1). Beyond 64 bits the exact integer part is
// reduced in the same way; a value that is not a finite number gives 0.
std::int32_t DoubleToLong(double x);
