#pragma once
// Every control window carries its designer name ("cboDrives", "imgCheck") as a window property,
// so that tools outside the process (accessibility and test tools such as zerfin-winprobe) can
// tell apart controls that show no text, such as two pictures in the same place. The property
// holds a global atom of the name, readable from any process of the session.

#include <windows.h>

#include <string>

namespace ui::win32 {

// The property that holds the atom of the control's designer name.
inline constexpr wchar_t kControlNameProperty[] = L"ZerfinControlName";

// Tags `control` with `name`.
void TagControlName(HWND control, const std::string& name);

// Takes the tag off `control` again (before the window is destroyed).
void ReleaseControlName(HWND control);

// Takes the tags off every child window of `parent` (before the parent is destroyed).
void ReleaseControlNames(HWND parent);

}  // namespace ui::win32
