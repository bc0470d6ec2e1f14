// Message boxes: a window when there is a display; headless, the text goes to
// standard error and the answer is the one closing the box gives.
#pragma once

#include "platform/win32/win32.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_SETFOREGROUND = 0x10000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows the box and waits for the answer. Headless (no video subsystem, or
// the offscreen or dummy driver) it writes "caption: text" and a line feed
// to standard error and answers IDCANCEL when the box has a Cancel button,
// else IDOK (IDNO for a yes/no box, which cannot be closed otherwise).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
