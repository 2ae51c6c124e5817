// The calculator's row of start-up.
#include "shell/subsystem.h"
#include "shell/blocks.h"
#include "shell/messages.h"
#include "windows/calc/windows.h"

namespace {

const WindowClass kClasses[] = {kDisplayClass, kKeypadClass, kMemoryClass, kTapeClass};
const DropHandler kDrops[] = {{UM_KEYPAD_HANDLES, DropBlock<PeerHandles>}};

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
