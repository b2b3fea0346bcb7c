#pragma once
// The windows of one form: its top-level window, the child window of each control, and the
// state the back-end keeps about them. Private to the Win32 back-end.

#include <windows.h>

#include <map>

#include "ui/control.h"
#include "ui/form.h"
#include "ui/win32/font_cache.h"
#include "ui/win32/win32_backend.h"

namespace ui::win32 {

struct Win32Backend::FormWindow {
    Win32Backend* backend = nullptr;
    Form* form = nullptr;
    HWND hwnd = nullptr;
    int dpi = 96;
    bool closeItemRemoved = false;
    bool modalLoop = false;
    HWND focus = nullptr;  // the control that had the keyboard focus when the window was left
    std::map<const Control*, HWND> controls;
    std::map<HWND, Control*> byWindow;
};

using FormWindow = Win32Backend::FormWindow;

// The keyboard of a form's window (ui/win32/form_input.cpp): the first focus as a dialog gives
// it; the focused control kept while the form is inactive and given back when it is active again;
// the button Enter (or Escape, `cancel`) presses, null when none shows enabled.
void FocusFirstControl(FormWindow& window);
void Activated(FormWindow& window, bool active);
Button* KeyButton(const FormWindow& window, bool cancel);
// Draws a button of its own face colour (owner-drawn).
void DrawOwnButton(const FormWindow& window, const DRAWITEMSTRUCT& item, FontCache& fonts,
                   BrushCache& brushes);

// The window class of the forms.
inline constexpr wchar_t kFormClass[] = L"ZerfinForm";
// The message that wakes the helper window to run posted tasks.
inline constexpr UINT kRunTasksMessage = WM_APP + 1;

}  // namespace ui::win32
