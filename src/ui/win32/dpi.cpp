/*
 * Declares the process DPI-aware and reads DPI values. Each newer system function is bound at run
 * time, and an older path is used when it is missing or fails. DeclareDpiAwareness tries
 * per-monitor v2, then per-monitor, then the shcore call, then system awareness. WindowDpi and
 * AdjustWindowRectForDpi fall back to system-wide metrics.
 */
#include "ui/win32/dpi.h"

#include "ui/win32/entry_point.h"

namespace ui::win32 {
namespace {

using SetAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
using SetAwarenessFn = HRESULT(WINAPI*)(int);
using SetAwareFn = BOOL(WINAPI*)();
using DpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE, as the system defines them.
const HANDLE kPerMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const HANDLE kPerMonitor = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
// PROCESS_PER_MONITOR_DPI_AWARE, the argument of SetProcessDpiAwareness.
constexpr int kProcessPerMonitorAware = 2;

}  // namespace

void DeclareDpiAwareness() {
    if (auto set = BindEntryPoint<SetAwarenessContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        if (set(kPerMonitorV2) || set(kPerMonitor)) return;
        if (GetLastError() == ERROR_ACCESS_DENIED) return;  // already declared (manifest)
    }
    // Any other failure of the context call ends up here; the result of this call is ignored.
    if (auto set = BindEntryPoint<SetAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
        set(kProcessPerMonitorAware);
        return;
    }
    if (auto set = BindEntryPoint<SetAwareFn>(L"user32.dll", "SetProcessDPIAware")) set();
}

int SystemDpi() {
    HDC screen = GetDC(nullptr);
    // No screen DC, or a non-positive value, gives kDesignDpi.
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

int WindowDpi(HWND window) {
    // Bound once, on first use. A window that the call reports as 0 falls back to the system DPI.
    static const auto forWindow = BindEntryPoint<DpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    if (forWindow != nullptr && window != nullptr) {
        const UINT dpi = forWindow(window);
        if (dpi != 0) return static_cast<int>(dpi);
    }
    return SystemDpi();
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi) {
    static const auto adjust = BindEntryPoint<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (adjust != nullptr && adjust(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi))) return;
    // The fallback ignores dpi and uses the system's metrics.
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

}  // namespace ui::win32
