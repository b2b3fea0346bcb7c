/*
 * Shows a short text notice in a small topmost tool window at the lower right of the work area,
 * without taking the focus. The constructor registers the window class and creates the hidden
 * window once, and stores `this` in the window's user data so the static Procedure can reach the
 * object. Show copies the notice into the object, places and shows the window, and arms a one-shot
 * timer. Procedure then paints through Paint and hides the window on that timer or, when
 * clickHides_ is set, on a left click.
 */
#include "ui/win32/popup_window.h"

#include "os/win32/utf.h"
#include "ui/win32/dpi.h"

namespace ui::win32 {
namespace {

constexpr wchar_t kPopupClass[] = L"ZerfinNotice";
constexpr UINT_PTR kHideTimer = 1;
constexpr int kWidth = 260;
constexpr int kHeight = 96;
constexpr int kMargin = 8;

}  // namespace

PopupWindow::PopupWindow(HINSTANCE instance, FontCache& fonts) : fonts_(fonts) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    windowClass.lpszClassName = kPopupClass;
    // If the class is missing for any other reason, CreateWindowExW fails, hwnd_ stays null and
    // Show does nothing.
    RegisterClassExW(&windowClass);  // fails harmlessly when already registered
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPopupClass, L"",
                            WS_POPUP | WS_BORDER, 0, 0, kWidth, kHeight, nullptr, nullptr, instance, nullptr);
    // Messages sent during CreateWindowExW arrive before this line, find null user data and go to
    // DefWindowProcW.
    if (hwnd_ != nullptr) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

PopupWindow::~PopupWindow() {
    if (hwnd_ != nullptr) {
        // Clearing the pointer first sends messages raised while the window is destroyed to
        // DefWindowProcW instead of into this half-destroyed object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void PopupWindow::Show(const PopupNotice& notice) {
    if (hwnd_ == nullptr) return;
    text_ = os::win32::Widen(notice.text);
    // Drawn by the window; also its window text, for whatever reads windows (a screen reader).
    SetWindowTextW(hwnd_, text_.c_str());
    clickHides_ = notice.clickHides;
    const int dpi = WindowDpi(hwnd_);
    // The cache keeps the font; the popup never deletes it, and Paint falls back to the stock GUI
    // font when it is null.
    font_ = fonts_.Get(notice.font, dpi);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = ScaleToDpi(kWidth, dpi);
    const int height = ScaleToDpi(kHeight, dpi);
    // The window is pinned to the work area's right and bottom edges. The size is scaled to the
    // DPI, but kMargin stays at 8 physical pixels.
    SetWindowPos(hwnd_, HWND_TOPMOST, work.right - width - kMargin, work.bottom - height - kMargin, width, height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(hwnd_, nullptr, TRUE);
    // The stay covers both animation phases plus the stay. For example, 250 ms animations with a
    // 4000 ms stay give 250*2+4000 = 4500 ms before WM_TIMER hides it. Calling SetTimer again with
    // the same id restarts the period.
    SetTimer(hwnd_, kHideTimer, notice.animationMs * 2 + notice.stayMs, nullptr);
}

void PopupWindow::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    RECT area;
    GetClientRect(hwnd_, &area);
    // A negative inflate shrinks the rectangle, so the text keeps kMargin pixels clear on every
    // side.
    InflateRect(&area, -kMargin, -kMargin);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    HGDIOBJ old = SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    // DT_NOPREFIX shows '&' literally instead of underlining the next character.
    DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &area, DT_WORDBREAK | DT_NOPREFIX);
    // The previous font goes back into the paint DC before EndPaint releases it.
    SelectObject(dc, old);
    EndPaint(hwnd_, &paint);
}

LRESULT CALLBACK PopupWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<PopupWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_PAINT: self->Paint(); return 0;
        case WM_TIMER:
            // Killing the timer makes it one-shot; the next Show arms it again.
            KillTimer(hwnd, kHideTimer);
            ShowWindow(hwnd, SW_HIDE);
            return 0;
        case WM_LBUTTONDOWN:
            if (self->clickHides_) {
                KillTimer(hwnd, kHideTimer);
                ShowWindow(hwnd, SW_HIDE);
            }
            return 0;
        // A click on the popup must not pull the focus away from the window the user is working
        // in.
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace ui::win32
