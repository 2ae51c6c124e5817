// The calculator's row of start-up.
#include "shell/subsystem.h"

#include <algorithm>

#include "shell/blocks.h"
#include "shell/messages.h"
#include "windows/calc/windows.h"

namespace {

const WindowClass kClasses[] = {kDisplayClass, kKeypadClass, kMemoryClass, kTapeClass};
const DropHandler kDrops[] = {{UM_KEYPAD_HANDLES, DropBlock<PeerHandles>},
                              {UM_KEYPAD_RESUME, DropBlock<KeypadResume>}};

// The keypad stands where it belongs, and at their designed places it covers the tape's left edge,
// where the tape's lines begin, and the right ends of the register fields: the two are moved,
// and narrowed where the screen has no room for them, by the least that shows all their text.
void KeepTextClearOfKeypad(HWND keypad, HWND tape, HWND memory) {
  // Pels between a register field and the keypad: the field's frame lies just outside it.
  constexpr LONG kClearance = 4;
  SWP k{}, t{}, m{}, field{};
  RECTL area{};
  const HWND memoryClient = WinWindowFromID(memory, FID_CLIENT);
  if (!WinQueryWindowPos(keypad, &k) || !WinQueryWindowPos(tape, &t) ||
      !WinQueryWindowPos(memory, &m) ||
      !WinQueryWindowPos(WinWindowFromID(memoryClient, kMemoryFieldId), &field) ||
      !WinQueryDesktopWorkArea(HWND_DESKTOP, &area))
    return;
  if (const LONG keypadRight = k.x + k.cx; t.x < keypadRight)
    WinSetWindowPos(tape, 0, keypadRight, t.y, std::min<LONG>(t.cx, area.xRight - keypadRight),
                    t.cy, SWP_MOVE | SWP_SIZE);
  POINTL fieldEnd{field.x + field.cx, 0};
  WinMapWindowPoints(memoryClient, HWND_DESKTOP, &fieldEnd, 1);
  LONG over = fieldEnd.x + kClearance - k.x;
  if (over <= 0) return;
  const LONG x = std::max(area.xLeft, m.x - over);
  over -= m.x - x;
  // Still under the keypad: the window ends where the keypad begins, its fields inside it.
  WinSetWindowPos(memory, 0, x, m.y, over > 0 ? k.x - x : m.cx, m.cy, SWP_MOVE | SWP_SIZE);
}

std::vector<HWND> OpenCalcWindows() {
  // The keypad copies the anchor block from here while it is created.
  HAB hab = WinQueryAnchorBlock(HWND_DESKTOP);
  const HWND keypad = OpenFrame(HWND_DESKTOP, kKeypadFrame, kFlagsKeypad, kKeypadClass.name, &hab);

  Block<PeerHandles> peers(PeerHandles{});

  const HWND keypadClient = WinWindowFromID(keypad, FID_CLIENT);
  const HWND display =
      OpenFrame(keypadClient, kDisplayFrame, kFlagsThinBorder, kDisplayClass.name, nullptr);
  const HWND tape = OpenFrame(HWND_DESKTOP, kTapeFrame, kFlagsSizable, kTapeClass.name, nullptr);
  const HWND memory =
      OpenFrame(HWND_DESKTOP, kMemoryFrame, kFlagsFixed, kMemoryClass.name, nullptr);

  KeepTextClearOfKeypad(keypad, tape, memory);

  if (PeerHandles* p = peers.get()) {
    p->tapeClient = WinWindowFromID(tape, FID_CLIENT);
    p->displayFrame = display;
    p->memoryClient = WinWindowFromID(memory, FID_CLIENT);
  }
  // Posted, so that the keypad handles it from the loop, after its own creation.
  peers.Post(keypadClient, UM_KEYPAD_HANDLES);
  // The keypad takes the keyboard first, so that it has it again once About is closed.
  WinSetFocus(HWND_DESKTOP, keypadClient);
  return {keypad, display, tape, memory};
}

}  // namespace

const Subsystem kCalcSubsystem{
    .name = "calc", .classes = kClasses, .drops = kDrops, .open = OpenCalcWindows};
