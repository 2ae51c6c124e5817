#pragma once

#include <cstdint>

// Shows the message of a failing function result code (CheckFunction's, or the later refusals of
// a text or form too long, or a ")" with nothing open) in a box captioned "Function Error", owned
// by the desktop, with an Enter button and the exclamation icon; returns when the user has
// dismissed it. A code without a message shows nothing.
void ShowFunctionError(std::uint16_t code);
