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
  const HWND keypad = CreateFrameWithClient(HWND_DESKTOP, kKeypadFrameId, kFlagsKeypad,
                                            kKeypadFrameId, kKeypadClass.name, &hab);
  WinSetWindowText(keypad, kKeypadTitle);
  PlaceFrame(keypad, kKeypadPlace);

  Block<PeerHandles> peers(PeerHandles{});

  const HWND keypadClient = WinWindowFromID(keypad, FID_CLIENT);
  const HWND display = CreateFrameWithClient(keypadClient, kDisplayFrameId, kFlagsThinBorder,
                                             kDisplayFrameId, kDisplayClass.name, nullptr);
  PlaceFrame(display, kDisplayPlace);

  const HWND tape = CreateFrameWithClient(HWND_DESKTOP, kTapeFrameId, kFlagsSizable, kTapeFrameId,
                                          kTapeClass.name, nullptr);
  WinSetWindowText(tape, kTapeTitle);
  PlaceFrame(tape, kTapePlace);

  const HWND memory = CreateFrameWithClient(HWND_DESKTOP, kMemoryFrameId, kFlagsFixed,
                                            kMemoryFrameId, kMemoryClass.name, nullptr);
  WinSetWindowText(memory, kMemoryTitle);
  PlaceFrame(memory, kMemoryPlace);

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
