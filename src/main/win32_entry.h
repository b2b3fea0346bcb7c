#pragma once
// What the Windows entry points of zerfin.exe and zerfin-sim.exe share around the application:
// the power broadcast rule on the application's main window and bringing the first copy's window forward.

#include <windows.h>

#include <string>
#include <string_view>

#include "app/application.h"
#include "ui/win32/win32_backend.h"

namespace entry {

// WM_POWERBROADCAST at the application's main window is answered by the main window's rule.
void InstallPowerBroadcastRule(ui::win32::Win32Backend& backend, const app::Application& application);

// Brings the top-level window titled `title` to the front, restoring it when minimised.
void BringWindowForward(const std::string& title);

std::string Narrow(std::wstring_view text);

}  // namespace entry
