// The main window's port path: the serial-flash engine made at start-up behind the "Please
// wait..." banner, the worker of the selected unit, the outcome the engine reports, and the
// units detected again after the update.
#include <cstdio>

#include "app/zerfin_main.h"
#include "dialogs/frm_short_msg.h"
#include "drives/drive_list.h"
#include "lowlevel/dev_mgr_channels.h"
#include "lowlevel/serial_backend.h"
#include "lowlevel/serial_driver.h"
#include "lowlevel/wait_timings.h"

namespace app {

using common::ImageSlotAt;

// The drive access of the port path. False when the port access or the device manager cannot be
// made or the ports cannot be reached (a program packed without the port-I/O kit): no drive can
// be reached, and the run ends as a failed creation of the drive access does.
bool TZerfinMain::CreatePortAccess() {
    dialogs::TShortMsg wait(GetBackend(), this);
    wait.Show();
    GetBackend().ProcessMessages();
    serial_ = std::make_unique<lowlevel::TSerialDriver>(lowlevel::TSerialDriver::Seams{
        .clock = environment_.clock,
        .createPortAccess = [this](std::string& failure) -> std::unique_ptr<os::PortIo> {
            if (environment_.portAccess == nullptr) {
                LogLine("PORTIO=0 no port access on this system");
                failure = "no port access on this system";
                return nullptr;
            }
            std::unique_ptr<os::PortIo> ports = environment_.portAccess->Open([this](const std::string& line) { LogLine(line); });
            if (!ports->Usable()) failure = "the port access is unusable";
            return ports;
        },
        .createDeviceManager = [this]() -> std::unique_ptr<os::ChannelDeviceManager> {
            if (environment_.installer == nullptr) {
                if (!environment_.channelDeviceManager) return nullptr;
                return environment_.channelDeviceManager([this](const std::string& line) { LogLine(line); });
            }
            return std::make_unique<lowlevel::DevMgrChannels>(lowlevel::DevMgrEnvironment{
                environment_.files, environment_.system, environment_.libraries, *environment_.installer,
                environment_.storage, environment_.registry, [this] { GetBackend().ProcessMessages(); },
                [this](const std::string& line) { LogLine(line); }});
        },
    });
    const bool usable = serial_->CreatePortAccess() && serial_->PortAccessUsable();
    if (usable) serial_->DetectDrives(true);
    wait.Hide();
    if (!usable) {
        // No unit can be reached: the run ends as a failed drive access, never with a success code.
        serial_.reset();
        return false;
    }
    LogLine("SF:UNITS=" + std::to_string(serial_->DriveCount()));
    backend_ = std::make_unique<lowlevel::SerialBackend>(*serial_);
    CreateDriveList();
    return true;
}

// The update of the selected unit: its image, the window's progress and status callbacks, and the
// worker. The unit is reached through the engine alone.
bool TZerfinMain::StartPortDrive() {
    const lowlevel::PortDriveRecord* record = serial_->SelectedDrive();
    if (record == nullptr) return false;
    atapi::_STRUCT_THREAD_PARAMETER& p = PrepareSingleWorker(ImageSlotAt(Block(), record->info.slotIndex + 1));
    p.port = serial_.get();
    p.viaPort = true;
    StartWorker();
    return true;
}

// The engine's result code tells the outcome; a failed unit is named in the failure message and
// the run log like a drive of the storage stack.
void TZerfinMain::CollectPortOutcome(std::string& failedDrives) {
    const std::int32_t result = serial_->ResultCode();
    LogLine("SF:RC=" + std::to_string(result) + " " + lowlevel::SerialResultText(result));
    if (result != 0) {
        allSucceeded = false;
        const lowlevel::PortDriveRecord* record = serial_->SelectedDrive();
        char line[96];
        std::snprintf(line, sizeof line, "%04X-%d %8s%16s%8s\n", record ? record->basePort : 0,
                      record ? record->info.lun : 0, record ? record->info.vendor : "", record ? record->info.product : "",
                      record ? record->info.revision : "");
        failedDrives += line;
        LogLine("TD:E=1," + failedDrives);
    }
    slots_[0] = UpdateSlot{};
}

// The units are detected again (without taking CD-ROM devices out once more) after a pause; the
// remembered line is selected again unless the run updates by itself.
void TZerfinMain::ReidentifyPortDrives() {
    if (!driveList_) return;
    const int line = cboDrives.ItemIndex();
    WaitResponsive(lowlevel::kRedetectPauseSeconds);
    serial_->DetectDrives(false);
    driveList_->BuildDriveList();
    if (!options_.AutoStart) cboDrives.SetItemIndex(line);
}

}  // namespace app
