#pragma once
// The slide-in notice as a real window: a small topmost tool window at the lower right of the
// work area, shown without taking the focus, gone after its stay time or, when allowed, at a click.

#include <windows.h>

#include <string>

#include "ui/popup_notice.h"
#include "ui/win32/font_cache.h"

namespace ui::win32 {

class PopupWindow {
public:
    PopupWindow(HINSTANCE instance, FontCache& fonts);
    ~PopupWindow();
    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;

    void Show(const PopupNotice& notice);
    HWND Handle() const { return hwnd_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void Paint();

    HWND hwnd_ = nullptr;
    FontCache& fonts_;
    std::wstring text_;
    HFONT font_ = nullptr;
    bool clickHides_ = true;
};

}  // namespace ui::win32
