#pragma once
// A message box whose text ends in columns padded with spaces for a fixed-pitch font (a drive
// list). The system's box draws its text in a proportional font, where such columns go ragged:
// the box shows the text before the columns as usual and the columns below it in a fixed-pitch
// font of the same height, the box grown to hold them. Private to the Win32 back-end.

#include <windows.h>

#include <string>

namespace ui::win32 {

// MessageBoxW with the last `columnLines` lines of `text` shown as columns (none: the plain box).
int MessageBoxWithColumns(HWND owner, const std::wstring& text, int columnLines, const std::wstring& caption,
                          UINT style);

}  // namespace ui::win32
