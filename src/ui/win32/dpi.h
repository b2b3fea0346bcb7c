#pragma once
// The DPI of windows, with the entry points of newer systems bound at run time: the window's own
// DPI where the system tracks it per monitor (Windows 10 1607 and later), the system DPI
// otherwise.

#include <windows.h>

namespace ui::win32 {

inline constexpr int kDesignDpi = 96;

// Makes the process aware of per-monitor DPI when the manifest has not (a program without it,
// such as a test), falling back to system awareness on older systems.
void DeclareDpiAwareness();

int SystemDpi();
int WindowDpi(HWND window);

// AdjustWindowRectEx at `dpi` (the frame of that DPI where the system can tell).
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi);

inline int ScaleToDpi(int value, int dpi) { return MulDiv(value, dpi, kDesignDpi); }

}  // namespace ui::win32
