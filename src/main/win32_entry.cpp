/*
 * Answers the main window's power broadcasts through the Win32 backend, brings an earlier copy's
 * window to the front by its title, and narrows wide text with the shared UTF helpers.
 */
#include "main/win32_entry.h"

#include "app/zerfin_main.h"
#include "os/win32/utf.h"

namespace entry {

void InstallPowerBroadcastRule(ui::win32::Win32Backend& backend, const app::Application& application) {
    backend.powerBroadcast = [&application](ui::Form& form, std::uint32_t event) -> LRESULT {
        app::TZerfinMain* window = application.Window();
        // Before the application has a window, or for any other form, TRUE is returned without
        // consulting the application.
        if (window == nullptr || window != &form) return TRUE;
        return static_cast<LRESULT>(window->OnPowerBroadcast(event));
    };
}

void BringWindowForward(const std::string& title) {
    HWND window = FindWindowW(nullptr, os::win32::Widen(title).c_str());
    if (window == nullptr) return;
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

std::string Narrow(std::wstring_view text) { return os::win32::Narrow(text); }

}  // namespace entry
