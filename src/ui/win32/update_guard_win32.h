#pragma once
// The update guard on Windows: PowerCreateRequest/PowerSetRequest (Windows 7 and later, system
// required; SetThreadExecutionState before that) and ShutdownBlockReasonCreate on the window the
// caller names (Windows Vista and later). Entry points are bound at run time, so the program
// still starts on systems without them.

#include <windows.h>

#include <functional>

#include "os/update_guard.h"

namespace ui::win32 {

class Win32UpdateGuard final : public os::UpdateGuard {
public:
    // `mainWindow` gives the window that blocks shutdown (null: none yet).
    explicit Win32UpdateGuard(std::function<HWND()> mainWindow) : mainWindow_(std::move(mainWindow)) {}
    ~Win32UpdateGuard() override { End(); }

    void Begin(const std::string& reason) override;
    void End() override;

private:
    std::function<HWND()> mainWindow_;
    bool held_ = false;
    HANDLE powerRequest_ = nullptr;
    bool executionState_ = false;
    HWND blockedWindow_ = nullptr;
};

}  // namespace ui::win32
