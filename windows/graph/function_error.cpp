/*
 * Looks up a code's text and blocks in a modal box, so callers set focus after dismissal.
 */
#include "windows/graph/function_error.h"

#include <string>

#include "graph/function.h"
#include "platform/pm.h"

void ShowFunctionError(std::uint16_t code) {
  // Held as a std::string because the box takes a C string.
  const std::string text(FunctionErrorText(code));
  if (text.empty()) return;
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), "Function Error", 0,
                MB_ENTER | MB_ICONEXCLAMATION);
}
