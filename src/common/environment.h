#pragma once
// Everything the program reaches outside its own memory, handed to the main window in one piece:
// the operating-system seams (filled from the running Windows in zerfin.exe, from the simulated
// machine in zerfin-sim and the tests), and the parts of the program that sit beside the main
// window and are reached through small interfaces (the device manager, the port access).

#include <functional>
#include <memory>
#include <string>

#include "common/driver_area.h"
#include "common/os_info.h"
#include "common/run_log.h"
#include "os/aspi.h"
#include "os/channel_device_manager.h"
#include "os/clock.h"
#include "os/collation.h"
#include "os/device_channel.h"
#include "os/device_installer.h"
#include "os/dynamic_library.h"
#include "os/files.h"
#include "os/port_io.h"
#include "os/registry.h"
#include "os/scsi_transport.h"
#include "os/services.h"
#include "os/system_info.h"
#include "os/update_guard.h"

namespace common {

// The device manager of the run (device nodes of the drives and their controllers).
class DeviceManagerService {
public:
    virtual ~DeviceManagerService() = default;
    // Prepares the device manager at start-up, handing `logLine` the lines it has for the run log.
    // May throw: the start-up logs "DEVMGR=0" and goes on.
    virtual void Initialize(const std::function<void(const std::string&)>& logLine) = 0;
    // Removes the device node of the drive at `driveIndex` (the index of the storage stack's
    // drive table, which the device manager's records share) and scans for hardware changes, so
    // that the drive comes back with its new firmware. Its results are ignored.
    virtual void RestartDrive(int driveIndex) = 0;
};

// The port back-end's access to the I/O ports, made when the back-end starts (on Windows the
// port-I/O kit put in place and loaded, on Linux the kernel's port permissions).
class PortAccessService {
public:
    virtual ~PortAccessService() = default;
    // Never null. When the result is not usable, `failure` says why (for the run log); its reads
    // then give 0 and its writes do nothing.
    virtual std::unique_ptr<os::PortIo> CreatePortAccess(std::string& failure) = 0;

    // Makes the port access and hands the run log its outcome: "PORTIO=1", or "PORTIO=0" with the
    // reason, so that a back-end without port I/O never passes unnoticed.
    std::unique_ptr<os::PortIo> Open(const std::function<void(const std::string&)>& logLine) {
        std::string failure;
        std::unique_ptr<os::PortIo> ports = CreatePortAccess(failure);
        if (logLine) logLine(ports->Usable() ? std::string("PORTIO=1") : "PORTIO=0 " + failure);
        return ports;
    }
};

struct Environment {
    os::Clock& clock;
    os::Files& files;
    os::SystemInfo& system;
    os::Registry& registry;
    os::LibraryLoader& libraries;
    os::StorageSystem& storage;
    os::AspiLibrary& aspi;
    const os::Collation& collation;
    // The local date and time for the run log's START line.
    RunLog::DateTimeSource localDateTime;
    // The local date and time for file names ("YYYYMMDD-HHMMSS"); unset: the system's.
    RunLog::DateTimeSource fileStamp;
    // Brings the already running copy's application window (the one titled `title`) to the front,
    // restoring it when minimised. Unset: nothing to bring forward.
    std::function<void(const std::string& title)> bringFirstCopyForward;

    // Parts beside the main window; null where the run has none.
    DeviceManagerService* deviceManager = nullptr;
    // Keeps the machine up from the first flash worker's start to the last one's end; null: nothing.
    os::UpdateGuard* updateGuard = nullptr;

    // The kernel-driver path: the service control manager, devices opened by name and the
    // device-installation interfaces (null where the run has none), and the driver files the
    // program carries (null: the program's own area; a program packed without them finds its
    // driver unavailable).
    os::Services* services = nullptr;
    os::DeviceChannel* devices = nullptr;
    os::DeviceInstaller* installer = nullptr;
    const DriverArea* drivers = nullptr;
    // The port back-end's port access; null where the run has none.
    PortAccessService* portAccess = nullptr;
    // Makes the port back-end's device manager where the run has no device installer (on Linux:
    // sysfs and the kernel's port list); it traces through `logLine`. Unset where the run has none.
    std::function<std::unique_ptr<os::ChannelDeviceManager>(std::function<void(const std::string&)> logLine)>
        channelDeviceManager;

    // Text for the terminal the program runs from (the findings of a check-only run); unset where it
    // has none (zerfin.exe), where such text goes into a message box instead.
    std::function<void(const std::string& text)> printText;

    // Where the run's report ("/REPORT") is written; null: `files`. zerfin-sim writes it to the
    // real machine's files while everything else stays on the simulated one.
    os::Files* reportFiles = nullptr;

    // Drive answers that depend only on a drive's firmware (identity, flash blocks, extended
    // inquiry) are kept for the run instead of being asked again; off: every read goes to the drive.
    bool keepDriveAnswers = true;

    SystemAccess Access() const { return {system, registry, libraries}; }
};

}  // namespace common
