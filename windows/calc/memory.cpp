// The ten memory registers: entry fields that hold the values as text, and a button beside each
// that stores the keypad's value there ("MIn") or sends the register's value back ("MOut").

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "calc/format.h"
#include "platform/pm.h"
#include "shell/blocks.h"
#include "shell/messages.h"
#include "shell/record.h"
#include "shell/shell.h"
#include "windows/calc/windows.h"

namespace {

constexpr int kRegisterCount = 10;
constexpr USHORT kRegisterTextMax = 57;

// The mode values are the numbers of the requests that arm them.
constexpr USHORT kModeIdle = 0;
constexpr USHORT kModeStore = static_cast<USHORT>(UM_MEM_STORE);
constexpr USHORT kModeRecall = static_cast<USHORT>(UM_MEM_RECALL);

struct MemoryRecord {
  double pendingValue = 0.0;
  HWND recallTarget = 0;
  USHORT mode = kModeIdle;
  HWND hwndArmed = 0;  // the line that says what a register button does now
};

using Record = WindowRecord<MemoryRecord>;

// The fields in design units: from x 66, 120 wide, 15 high; and the room left between a field and
// the client's right edge when the window is narrower than designed, as beside the buttons.
constexpr USHORT kFieldX = 66, kFieldWidth = 120, kFieldHeight = 15, kFieldMargin = 4;

void CreateRegisters(HWND hwnd) {
  for (int i = 0; i < kRegisterCount; ++i) {
    const HWND field = CreateEntryField(hwnd, "", kFieldX, static_cast<USHORT>(5 + 25 * i),
                                        kFieldWidth, kFieldHeight, kMemoryFieldId + i, 0);
    // Room for every stored value (the platform's default of 32 would cut the longest ones and
    // so change the number) and for as much typing as a recall reads.
    WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(kRegisterTextMax), 0);
    WinSetAccessibleName(field, ("Register " + std::to_string(i) + " value").c_str());
  }
  for (int i = 0; i < kRegisterCount; ++i) {
    // The number is the button's mnemonic: Alt with it presses the button.
    const std::string label = "Reg ~" + std::to_string(i) + " ->";
    HWND button = CreatePushButton(hwnd, label.c_str(), 4, static_cast<USHORT>(5 + 25 * i), 50, 20,
                                   kMemoryButtonId + i, BS_NOPOINTERFOCUS);
    ApplySmallFont(button);
    WinSetAccessibleName(button, ("Register " + std::to_string(i)).c_str());
  }
}

// The line above the registers, empty while no store or recall is armed.
constexpr USHORT kArmedX = 4, kArmedY = 252, kArmedHeight = 16;

HWND CreateArmedLine(HWND hwnd) {
  const HWND line = WinCreateWindow(hwnd, WC_STATIC, "", WS_VISIBLE | SS_TEXT | DT_VCENTER,
                                    ScaleToX(kArmedX), ScaleToY(kArmedY), 0, ScaleToY(kArmedHeight),
                                    hwnd, HWND_BOTTOM, kMemoryArmedId, nullptr, nullptr);
  ApplySmallFont(line);
  // Screen readers hear the line as the window's value, announced as it changes.
  WinSetAccessibleName(hwnd, "Memory registers");
  return line;
}

void ShowArmed(HWND hwnd, MemoryRecord& rec, USHORT mode) {
  rec.mode = mode;
  const char* text = mode == kModeStore    ? "Choose a register to store into"
                     : mode == kModeRecall ? "Choose a register to recall"
                                           : "";
  if (WindowText(rec.hwndArmed) == text) return;
  WinSetWindowText(rec.hwndArmed, text);
  WinSetWindowText(hwnd, text);
}

// A window narrower than designed (start-up narrows it where the screen has no room beside the
// keypad) keeps its fields inside it.
void FitFields(HWND hwnd, LONG clientWidth) {
  const LONG width = std::clamp<LONG>(clientWidth - ScaleToX(kFieldX) - ScaleToX(kFieldMargin), 0,
                                      ScaleToX(kFieldWidth));
  for (int i = 0; i < kRegisterCount; ++i)
    WinSetWindowPos(WinWindowFromID(hwnd, kMemoryFieldId + i), 0, 0, 0, width,
                    ScaleToY(kFieldHeight), SWP_SIZE);
  WinSetWindowPos(WinWindowFromID(hwnd, kMemoryArmedId), 0, 0, 0,
                  std::max<LONG>(0, clientWidth - 2 * ScaleToX(kArmedX)), ScaleToY(kArmedHeight),
                  SWP_SIZE);
}

void RegisterPressed(HWND hwnd, MemoryRecord& rec, int reg) {
  HWND field = WinWindowFromID(hwnd, kMemoryFieldId + reg);
  if (rec.mode == kModeStore) {
    WinSetWindowText(field, FormatGeneral(rec.pendingValue, 45).c_str());
    ShowArmed(hwnd, rec, kModeIdle);
  } else if (rec.mode == kModeRecall) {
    // The whole text is read, however long the user typed it, so a long number recalls as shown.
    Block<double>(DecimalTextToDouble(WindowText(field))).Send(rec.recallTarget, UM_MEM_RECALL);
  }
}

}  // namespace

std::array<std::string, 10> RegisterTexts(HWND memoryClient) {
  std::array<std::string, 10> texts;
  if (!IsOfClass(memoryClient, kMemoryClass.name)) return texts;
  for (int i = 0; i < kRegisterCount; ++i)
    texts[i] = WindowText(WinWindowFromID(memoryClient, kMemoryFieldId + i));
  return texts;
}

void RestoreRegisters(HWND memoryClient, const std::array<std::string, 10>& texts) {
  if (!IsOfClass(memoryClient, kMemoryClass.name)) return;
  for (int i = 0; i < kRegisterCount; ++i)
    WinSetWindowText(WinWindowFromID(memoryClient, kMemoryFieldId + i), texts[i].c_str());
}

MRESULT WPMEM(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      CreateRegisters(hwnd);
      Record::Create(hwnd).hwndArmed = CreateArmedLine(hwnd);
      return 0;
    case WM_PAINT:
      PaintClientFilled(hwnd, CLR_PALEGRAY);
      return 0;
    case WM_SIZE:
      FitFields(hwnd, SHORT1FROMMP(mp2));
      return 0;
    case UM_MEM_STORE: {
      const std::optional<double> value = TakeBlock<double>(mp1);
      MemoryRecord* rec = Record::Get(hwnd);
      if (value && rec) {
        rec->pendingValue = *value;
        ShowArmed(hwnd, *rec, kModeStore);
      }
      return 0;
    }
    case UM_MEM_RECALL:
      if (MemoryRecord* rec = Record::Get(hwnd)) {
        rec->recallTarget = HWNDFROMMP(mp1);
        ShowArmed(hwnd, *rec, kModeRecall);
      }
      return 0;
    case UM_MEM_CLEAR:
      for (int i = 0; i < kRegisterCount; ++i)
        WinSetWindowText(WinWindowFromID(hwnd, kMemoryFieldId + i), " ");
      return 0;
    case WM_COMMAND: {
      const USHORT id = SHORT1FROMMP(mp1);
      MemoryRecord* rec = Record::Get(hwnd);
      if (rec && id >= kMemoryButtonId && id < kMemoryButtonId + kRegisterCount)
        RegisterPressed(hwnd, *rec, id - kMemoryButtonId);
      return 0;
    }
    case WM_DESTROY:
      Record::Free(hwnd);
      return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
