#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// A window handle as the platform hands it out: an opaque 32-bit value, 0 for none.
using WindowHandle = std::uint32_t;

// Result codes of CheckFunction (1 to 8, 5 is not used) and of the later steps that turn a typed
// function into a graph definition.
inline constexpr std::uint16_t kFunctionOk = 1;
inline constexpr std::uint16_t kFunctionParenCount = 2;
inline constexpr std::uint16_t kFunctionBadCharacter = 3;
inline constexpr std::uint16_t kFunctionXNextToX = 4;
inline constexpr std::uint16_t kFunctionAdjacentOperators = 6;
inline constexpr std::uint16_t kFunctionNumberNextToX = 7;
inline constexpr std::uint16_t kFunctionMissingOperand = 8;
// A ")" with no open "(" before it ("X)+(X"): the counts agree, but there is nothing to close.
inline constexpr std::uint16_t kFunctionParenOrder = 9;
// The text, or its compiled form, does not fit the 69 characters of its GraphSpec field.
inline constexpr std::uint16_t kFunctionTextTooLong = 10;
inline constexpr std::uint16_t kFunctionFormTooLong = 11;

// The one-character codes that stand for the six function names.
inline constexpr char kCodeCos = '@';
inline constexpr char kCodeLog = '"';
inline constexpr char kCodeLn = '\'';
inline constexpr char kCodeSin = '#';
inline constexpr char kCodeTan = '$';
inline constexpr char kCodeSqrt = '&';

// Characters the graph dialog reads from its function field.
inline constexpr std::size_t kFunctionInputMax = 89;

// Rewrites COS, LOG, LN, SIN, TAN and SQRT in `text` (already upper-cased) into their codes, in
// place, and checks a blank-free copy against the syntax rules. Returns kFunctionOk or the code of
// the first rule that failed; the rewriting stays in `text` either way. The text ends at its first
// NUL, as the C string it stands for does.
std::uint16_t CheckFunction(std::string& text);

// The message for a failing result code, empty for kFunctionOk and for unknown codes.
std::string_view FunctionErrorText(std::uint16_t code);

// Turns a text that CheckFunction accepted and rewrote into its postfix form (the items are
// numbers, "X", operators and function codes; blanks separate them). Returns kFunctionOk, or
// kFunctionParenOrder when a ")" finds no "(" to close; `form` is complete in both cases.
std::uint16_t CompileFunction(std::string_view text, std::string& form);

// The definition of one graph. Plain data, so that it can travel whole in a block.
inline constexpr std::size_t kGraphTextSize = 70;  // 69 characters and the terminator
using GraphText = std::array<char, kGraphTextSize>;

struct GraphSpec {
  WindowHandle targetWindow = 0;  // receives the new definition when Graph It succeeds
  WindowHandle tapeWindow = 0;    // receives the line "ƒ(x) = " + functionText, if not 0
  GraphText functionText = {};    // as typed, upper-cased, with the function names
  GraphText compiledForm = {};    // the output of CompileFunction
  double start = 0.0;
  double end = 0.0;
  double by = 0.0;
  double zoom = 0.0;
};
static_assert(std::is_trivially_copyable_v<GraphSpec>);

// The definition alone: the same function and numbers, without the windows it was aimed at.
inline GraphSpec DefinitionOf(const GraphSpec& def) {
  GraphSpec copy = def;
  copy.targetWindow = 0;
  copy.tapeWindow = 0;
  return copy;
}

// Stores `text` and its terminator in `field` and returns true, or leaves the field alone and
// returns false when the text has more than 69 characters.
bool SetGraphText(GraphText& field, std::string_view text);
// The text of a field up to its terminator (the whole field if it has none).
std::string_view GetGraphText(const GraphText& field);

// What Graph It does with the typed function: reads at most 89 characters, upper-cases them,
// checks, compiles and stores text and form in `def`. Returns kFunctionOk or the code to show;
// on failure `def` is unchanged.
std::uint16_t PrepareGraphFunction(std::string_view typed, GraphSpec& def);
