// The keyboard of the forms, as a dialog has it: the first focus when a form opens, the focus
// kept while another window is active, Enter and Escape pressing the default and the cancel
// button; and the buttons of a face colour of their own, which the back-end draws itself.
#include <windows.h>

#include "os/win32/utf.h"
#include "ui/win32/dpi.h"
#include "ui/win32/form_window.h"
#include "ui/win32/win32_backend.h"

namespace ui::win32 {

// The first focus of a form, as a dialog gives it: the default button, else the first control
// that takes input (in the design's order), else the form itself.
void FocusFirstControl(FormWindow& window) {
    if (IsIconic(window.hwnd) || GetActiveWindow() != window.hwnd) return;  // never taken from another window
    HWND first = nullptr;
    for (Control* control : window.form->Controls()) {
        const auto it = window.controls.find(control);
        if (it == window.controls.end() || !control->Showing() || !control->Enabled()) continue;
        auto* button = dynamic_cast<Button*>(control);
        if (button != nullptr && button->Default()) {
            first = it->second;
            break;
        }
        if (first == nullptr && (GetWindowLongPtrW(it->second, GWL_STYLE) & WS_TABSTOP) != 0) first = it->second;
    }
    SetFocus(first != nullptr ? first : window.hwnd);
}

// Leaving a form keeps its focused control; coming back gives it the focus again (or the first
// focus, when that control is gone, hidden or disabled meanwhile).
void Activated(FormWindow& window, bool active) {
    if (!active) {
        HWND focus = GetFocus();
        window.focus = focus != nullptr && IsChild(window.hwnd, focus) ? focus : nullptr;
        return;
    }
    if (window.focus != nullptr && IsWindowVisible(window.focus) && IsWindowEnabled(window.focus)) {
        SetFocus(window.focus);
    } else {
        FocusFirstControl(window);
    }
}

// Enter and Escape as a dialog takes them: the default button, or the cancel button. Null when
// the form has none showing and enabled.
Button* KeyButton(const FormWindow& window, bool cancel) {
    for (Control* control : window.form->Controls()) {
        auto* button = dynamic_cast<Button*>(control);
        if (button == nullptr || !button->Showing() || !button->Enabled()) continue;
        if (cancel ? button->Cancel() : button->Default()) return button;
    }
    return nullptr;
}

bool Win32Backend::PressButton(FormWindow& window, bool cancel) {
    Button* button = KeyButton(window, cancel);
    if (button == nullptr) return false;
    Guard([button] { button->Click(); });
    return true;
}

// A button of its own face colour: the face, a single border (a raised edge when not flat), the
// caption in the font's colour, sunk by a pixel while pressed, and the focus rectangle.
void DrawOwnButton(const FormWindow& window, const DRAWITEMSTRUCT& item, FontCache& fonts, BrushCache& brushes) {
    const auto found = window.byWindow.find(item.hwndItem);
    if (found == window.byWindow.end()) return;
    const auto* button = dynamic_cast<const Button*>(found->second);
    if (button == nullptr) return;
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const COLORREF face = ToColorRef(button->GetColor());
    FillRect(dc, &area, brushes.Get(face));
    if (button->Flat()) {
        FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    } else {
        DrawEdge(dc, &area, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    const std::wstring caption = os::win32::Widen(button->Caption());
    RECT text = area;
    if (pressed) OffsetRect(&text, 1, 1);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, (item.itemState & ODS_DISABLED) != 0 ? GetSysColor(COLOR_GRAYTEXT)
                                                                                 : ToColorRef(button->GetFont().color));
    HGDIOBJ oldFont = SelectObject(dc, fonts.Get(button->GetFont(), window.dpi));
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if ((item.itemState & ODS_NOACCEL) != 0) format |= DT_HIDEPREFIX;
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, format);
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    if ((item.itemState & ODS_FOCUS) != 0) {
        const int inset = ScaleToDpi(3, window.dpi);
        InflateRect(&area, -inset, -inset);
        SetTextColor(dc, RGB(0, 0, 0));  // the focus rectangle is drawn by XOR against the face
        DrawFocusRect(dc, &area);
    }
}

}  // namespace ui::win32
