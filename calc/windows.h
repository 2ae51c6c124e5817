#pragma once
// The window procedures of the calculator's four windows: the keypad client ("calc_body"), the
// display inside it ("calc_disp"), the ticker tape ("calc_tape") and the memory registers
// ("calc_mem").

#include "platform/pm.h"

MRESULT WPCALC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WPDISP(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WPTAPE(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WPMEM(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
