/*
 * Builds the run's drive back-end from the options. The kernel driver is tried when UseMtkDriver
 * is set, the port engine when UseSerialFlash is set, and the storage stack otherwise. Each
 * builder turns its own failure into a null back-end, so the caller has one sign that no drive can
 * be reached. The port builder shows a wait banner for the whole detection and hands the driver
 * two factories, which build port access and a device manager from the environment when the driver
 * calls them.
 */
#include "app/backend_factory.h"

#include <cstdio>
#include <exception>

#include "common/driver_area.h"
#include "dialogs/frm_short_msg.h"
#include "drives/storage_backend.h"
#include "lowlevel/dev_mgr_channels.h"
#include "lowlevel/mtk_backend.h"
#include "lowlevel/serial_backend.h"
#include "ui/backend.h"

namespace app {
namespace {

// The drive object of the storage stack; creating it enumerates the drives.
std::unique_ptr<drives::UpdateBackend> CreateStorageBackend(const common::FlashOptions& options,
                                                            const BackendSeams& seams) {
    // Constructing the back-end enumerates the drives, so a throw during enumeration also ends in
    // null.
    try {
        return std::make_unique<drives::StorageBackend>(
            seams.drives, atapi::DeviceSettings{.extendedRevisions = options.ExtendedRevisions});
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The kernel driver, unavailable when the program was packed without it or it cannot be
// installed, opened or loaded.
std::unique_ptr<drives::UpdateBackend> CreateKernelDriverBackend(const BackendSeams& seams) {
    const common::Environment& environment = seams.environment;
    if (environment.services == nullptr || environment.devices == nullptr || environment.installer == nullptr) {
        seams.log("MTKDRV=0");
        return nullptr;
    }
    // A driver area given by the environment takes precedence over the global one.
    const common::DriverArea& drivers = environment.drivers != nullptr ? *environment.drivers : common::g_DriverArea;
    // Copied so that the driver's callbacks hold their own sink rather than referring back into
    // seams.
    const drives::LogSink log = seams.log;
    auto driver = std::make_unique<lowlevel::MtkDriver>(lowlevel::MtkEnvironment{
        .clock = environment.clock,
        .files = environment.files,
        .system = environment.system,
        .services = *environment.services,
        .devices = *environment.devices,
        .installer = *environment.installer,
        .libraries = environment.libraries,
        .ntFamily = seams.ntFamily,
        .ntDriverImage = common::DriverImage(drivers, true),
        .vxdDriverImage = common::DriverImage(drivers, false),
        .diagnostics = [](const char* line) { std::fputs(line, stdout); },
        .log = [log](const std::string& line) { log(line); },
    });
    // Initialize runs before DriverOpen. When the open fails, the driver is destroyed as the
    // unique_ptr leaves scope.
    driver->Initialize();
    if (!driver->DriverOpen()) return nullptr;
    return std::make_unique<lowlevel::MtkBackend>(std::move(driver), seams.log);
}

// The serial-flash engine behind the "Please wait..." banner: its port access, its device manager
// and, when the ports can be reached, the units detected with the CD-ROM devices taken out.
std::unique_ptr<drives::UpdateBackend> CreatePortBackend(const BackendSeams& seams) {
    const common::Environment& environment = seams.environment;
    ui::Backend& ui = seams.owner.GetBackend();
    const drives::LogSink log = seams.log;
    const auto logLine = [log](const std::string& line) { log(line); };
    // The banner is shown and messages are pumped once so that it is drawn before the slow
    // detection starts.
    dialogs::TShortMsg wait(ui, &seams.owner);
    wait.Show();
    ui.ProcessMessages();
    auto driver = std::make_unique<lowlevel::TSerialDriver>(lowlevel::TSerialDriver::Seams{
        .clock = environment.clock,
        .createPortAccess = [&environment, log, logLine](std::string& failure) -> std::unique_ptr<os::PortIo> {
            if (environment.portAccess == nullptr) {
                log("PORTIO=0 no port access on this system");
                failure = "no port access on this system";
                return nullptr;
            }
            // The opened access is returned even when unusable, with the failure text set; whether
            // to go on is left to the driver.
            std::unique_ptr<os::PortIo> ports = environment.portAccess->Open(logLine);
            if (!ports->Usable()) failure = "the port access is unusable";
            return ports;
        },
        .createDeviceManager = [&environment, &ui, logLine]() -> std::unique_ptr<os::ChannelDeviceManager> {
            // With no installer, the environment's own device-manager factory is used, and when it
            // has none there is no device manager.
            if (environment.installer == nullptr) {
                if (!environment.channelDeviceManager) return nullptr;
                return environment.channelDeviceManager(logLine);
            }
            return std::make_unique<lowlevel::DevMgrChannels>(lowlevel::DevMgrEnvironment{
                environment.files, environment.system, environment.libraries, *environment.installer,
                environment.storage, environment.registry, [&ui] { ui.ProcessMessages(); }, logLine});
        },
    });
    // PortAccessUsable is asked only when CreatePortAccess succeeded, and drives are detected only
    // when both hold.
    const bool usable = driver->CreatePortAccess() && driver->PortAccessUsable();
    if (usable) driver->DetectDrives(true);
    // Hidden on both paths, before the possible null return.
    wait.Hide();
    // No unit can be reached: the run ends as a failed drive access, never with a success code.
    if (!usable) return nullptr;
    // Logs the detected count, for example "SF:UNITS=2".
    log("SF:UNITS=" + std::to_string(driver->DriveCount()));
    return std::make_unique<lowlevel::SerialBackend>(std::move(driver), environment.clock, seams.log);
}

}  // namespace

std::unique_ptr<drives::UpdateBackend> CreateUpdateBackend(const common::FlashOptions& options,
                                                           const BackendSeams& seams) {
    // The order sets precedence: with both options set, the kernel driver is used, and its failure
    // does not fall back to the ports.
    if (options.UseMtkDriver) return CreateKernelDriverBackend(seams);
    if (options.UseSerialFlash) return CreatePortBackend(seams);
    return CreateStorageBackend(options, seams);
}

}  // namespace app
