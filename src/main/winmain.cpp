// Entry point of zerfin.exe: the process's library search narrowed to the system directory, then
// the running Windows behind every seam of the program (SCSI pass-through and ASPI, registry,
// system facts, files, collation, clock, libraries, the service control manager, devices opened
// by name and the device-installation interfaces), the device manager, the forms in real windows,
// and the whole run from start-up to the exit code the caller receives.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/zerfin_main.h"
#include "bootflash/boot_hand_off.h"
#include "common/environment.h"
#include "lowlevel/device_manager_service.h"
#include "lowlevel/nt_port_access.h"
#include "main/embedded_regions.h"
#include "main/win32_entry.h"
#include "os/aspi.h"
#include "os/clock.h"
#include "os/collation.h"
#include "os/device_channel.h"
#include "os/device_installer.h"
#include "os/dynamic_library.h"
#include "os/files.h"
#include "os/local_time.h"
#include "os/registry.h"
#include "os/scsi_transport.h"
#include "os/services.h"
#include "os/system_info.h"
#include "os/win32/system_library.h"
#include "ui/win32/update_guard_win32.h"
#include "ui/win32/win32_backend.h"

namespace {

// Any failure of the entry point itself: never a success code without the work done.
constexpr int kEntryFailure = 1;

std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(entry::Narrow(words[i]));
    LocalFree(words);
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Before anything can load a library: the elevated program never takes one from its own
    // folder (a download folder any process of the user can write) or the current directory.
    os::win32::RestrictLibrarySearch();
    try {
        ui::win32::Win32Backend backend(instance);
        // The run, once it is made: the update guard keeps the machine up on its main window's behalf.
        const app::Application* run = nullptr;
        ui::win32::Win32UpdateGuard updateGuard([&backend, &run]() -> HWND {
            const app::TZerfinMain* window = run != nullptr ? run->Window() : nullptr;
            return window != nullptr ? backend.WindowOf(*window) : nullptr;
        });
        lowlevel::DeviceManagerService deviceManager(
            lowlevel::DevMgrEnvironment{os::SystemFiles(), os::System(), os::SystemLibraries(),
                                        os::SystemDeviceInstaller(), os::SystemStorage(), os::SystemRegistry(),
                                        [&backend] { backend.ProcessMessages(); }},
            os::SystemClock());
        lowlevel::NtPortAccess portAccess(
            {os::System(), os::SystemRegistry(), os::SystemFiles(), os::SystemServices(), os::SystemPortIoLibrary()});
        const common::Environment environment{
            .clock = os::SystemClock(),
            .files = os::SystemFiles(),
            .system = os::System(),
            .registry = os::SystemRegistry(),
            .libraries = os::SystemLibraries(),
            .storage = os::SystemStorage(),
            .aspi = os::SystemAspi(),
            .collation = os::SystemCollation(),
            .localDateTime = [] { return os::LocalDateTimeText(); },
            .bringFirstCopyForward = entry::BringWindowForward,
            .deviceManager = &deviceManager,
            .updateGuard = &updateGuard,
            .services = &os::SystemServices(),
            .devices = &os::SystemDeviceChannel(),
            .installer = &os::SystemDeviceInstaller(),
            .portAccess = &portAccess,
        };
        app::Application application(backend, environment, g_EmbeddedRegions, Arguments(), bootflash::HandOffToBootTime);
        run = &application;
        entry::InstallPowerBroadcastRule(backend, application);
        return application.Run();
    } catch (...) {
        return kEntryFailure;
    }
}
