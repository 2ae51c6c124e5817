#pragma once
// The calculator's four windows: the keypad client ("calc_body"), the display inside it
// ("calc_disp"), the ticker tape ("calc_tape") and the memory registers ("calc_mem").

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "graph/function.h"
#include "platform/pm.h"
#include "shell/shell.h"
#include "shell/subsystem.h"

MRESULT WPCALC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WPDISP(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WPTAPE(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WPMEM(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The four windows start-up opens, which live as long as the application (the display sits
// inside the keypad client, without a title or an icon).
inline constexpr FrameSpec kKeypadFrame{100, "DEVOdid", {170, 15, 297, 450}};
inline constexpr FrameSpec kDisplayFrame{0, nullptr, {45, 257, 200, 156}};
inline constexpr FrameSpec kTapeFrame{200, "DEVOdid Ticker-Tape", {440, 150, 175, 300}};
// One line taller than the registers need: the top line says when a store or recall is armed.
inline constexpr FrameSpec kMemoryFrame{300, "DEVOdid Memory Regs", {10, 170, 200, 296}};

// The four frames, as start-up opened them.
struct CalcFrames {
  HWND keypad = 0;
  HWND display = 0;  // inside the keypad client
  HWND tape = 0;
  HWND memory = 0;
};

// The calculator's row of start-up: its classes, the drop handler of UM_KEYPAD_HANDLES, and the
// four frames it opens (keypad, display, tape, memory, in this order), their handles posted to
// the keypad.
extern const Subsystem kCalcSubsystem;

inline constexpr WindowClass kDisplayClass{"calc_disp", WPDISP, 0, kRecordWords};
inline constexpr WindowClass kKeypadClass{"calc_body", WPCALC, CS_SIZEREDRAW, kRecordWords};
inline constexpr WindowClass kMemoryClass{"calc_mem", WPMEM, CS_SIZEREDRAW, kRecordWords};
inline constexpr WindowClass kTapeClass{"calc_tape", WPTAPE, CS_SIZEREDRAW, kRecordWords};

// Control ids: the register fields and buttons of the memory window (one per register, from
// register 0 up) and the ticker tape's multi-line edit.
inline constexpr ULONG kMemoryFieldId = 8000;
inline constexpr ULONG kMemoryButtonId = 11000;
inline constexpr ULONG kMemoryArmedId = 1;  // the line that says a store or recall is armed
inline constexpr ULONG kTapeEditId = 9000;

// Menu and keyboard commands of the display and the tape (beside the keypad's command ids).
inline constexpr USHORT kDisplayCopyId = 9100;
inline constexpr USHORT kTapeSaveAsId = 9101;
// To the display: a graph window of the mini-graph, where a click on the middle of the display
// would open it; the result is FALSE when the display shows no graph.
inline constexpr USHORT kDisplayGraphWindowId = 9102;

// What the calculator's windows keep from one run to the next, read and put back by the saved
// state. Each takes the client of its window and does nothing for any other window.
// The tape's whole text, lines ending in "\n" (older lines still being put back included), and
// a count that changes whenever the text does (the calculator's lines, TC, the user's typing).
std::string TapeText(HWND tapeClient);
std::uint64_t TapeRevision(HWND tapeClient);
// Puts back a tape: its newest lines within the tape's bound, the newest at once and the older
// ones above them a block at a time from the message loop.
void RestoreTape(HWND tapeClient, std::string text);
// The ten register fields' texts as typed, register 0 first, and putting them back.
std::array<std::string, 10> RegisterTexts(HWND memoryClient);
void RestoreRegisters(HWND memoryClient, const std::array<std::string, 10>& texts);
// The keypad's mode and the number its display shows; false for a window that is no keypad.
// Putting them back is the posted UM_KEYPAD_RESUME (shell/messages.h).
bool KeypadNumber(HWND keypadClient, USHORT& mode, std::string& shown);

// The display shows at most this many characters; of a longer text it keeps the right end,
// where the digits being typed are.
inline constexpr std::size_t kShownTextMax = 69;

// The display's record, in its window word 0.
struct DisplayState {
  HPOINTER dragPointer = 0;  // shown while the mini-graph is dragged out
  // Number mode: the text shown, stored reversed (last character first), as it is drawn from
  // the right edge leftwards.
  std::string shownText;
  // The mini-graph's definition (function text, compiled form, domain, zoom), copied field by
  // field from the last UM_GRAPH_SET; its window handles stay 0. It outlives graph mode, so a drag
  // begun in graph mode always has a definition to carry out.
  GraphSpec graph{};
  USHORT graphMode = 0;  // 1 while a mini-graph is shown
  USHORT dragging = 0;   // 1 from the press that starts a drag until its release
};
