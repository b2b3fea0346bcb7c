// The main window's kernel-driver path: the back-end made at start-up, the worker of the selected
// position with its flash parameters, the outcome the driver object reports, and the positions
// probed again after the update.
#include <cstdio>

#include "app/update_choice.h"
#include "app/zerfin_main.h"
#include "drives/drive_list.h"
#include "lowlevel/mtk_backend.h"
#include "lowlevel/mtk_driver.h"

namespace app {

using common::DriverArea;
using common::DriverImage;
using common::ImageSlot;
using common::ImageSlotAt;
using common::g_DriverArea;

// The drive access of the kernel-driver path. False when the driver is unavailable (the program was packed
// without it, or it cannot be installed, opened or loaded): no drive can be reached, and the run ends as a
// failed creation of the drive access does, with the failure code rather than the no-match report,
// since no drive was looked at.
bool TZerfinMain::CreateKernelDriverAccess() {
    if (environment_.services == nullptr || environment_.devices == nullptr || environment_.installer == nullptr) {
        LogLine("MTKDRV=0");
        return false;
    }
    const DriverArea& drivers = environment_.drivers != nullptr ? *environment_.drivers : g_DriverArea;
    mtk_ = std::make_unique<lowlevel::MtkDriver>(lowlevel::MtkEnvironment{
        .clock = environment_.clock,
        .files = environment_.files,
        .system = environment_.system,
        .services = *environment_.services,
        .devices = *environment_.devices,
        .installer = *environment_.installer,
        .libraries = environment_.libraries,
        .ntFamily = osInfo_.IsNT,
        .ntDriverImage = DriverImage(drivers, true),
        .vxdDriverImage = DriverImage(drivers, false),
        .diagnostics = [](const char* line) { std::fputs(line, stdout); },
        .log = [this](const std::string& line) { LogLine(line); },
    });
    mtk_->Initialize();
    if (!mtk_->DriverOpen()) {
        mtk_.reset();
        return false;
    }
    backend_ = std::make_unique<lowlevel::MtkBackend>(*mtk_);
    CreateDriveList();
    return true;
}

// The update of the selected position: its image, the flash parameters with the window's
// progress and status callbacks, and the worker. The drive is reached through the driver alone:
// there is no drive object to prepare or to read a boot version from.
bool TZerfinMain::StartKernelDriverDrive() {
    const atapi::DriveInfo* drive = mtk_->SelectedDrive();
    if (drive == nullptr) return false;
    const ImageSlot image = ImageSlotAt(Block(), drive->slotIndex + 1);
    atapi::_STRUCT_THREAD_PARAMETER& p = PrepareSingleWorker(image);
    p.mtk = mtk_.get();
    p.viaMtk = true;
    p.mtkParameter.length = image.size;
    p.mtkParameter.write = true;
    StartWorker();
    return true;
}

// The one worker of the kernel-driver and port paths: the image copy in slot 0 and the parameters
// both share (the window's progress and status callbacks among them).
atapi::_STRUCT_THREAD_PARAMETER& TZerfinMain::PrepareSingleWorker(const ImageSlot& image) {
    UpdateSlot& slot = slots_[0];
    TakeImage(slot, image);
    atapi::_STRUCT_THREAD_PARAMETER& p = parameter_;
    p.image = slot.image.data();
    p.slotBlock = image.slotBlock.data();
    p.mtkParameter.progress = &TZerfinMain::ProgressCallback;
    p.mtkParameter.status = &TZerfinMain::StatusCallback;
    p.newRevision = slot.newRevision.c_str();
    p.logCommands = options_.LogEnabled;
    p.logFile = runLog_.File();
    return p;
}

// The driver object's result code tells the outcome; a failed drive is named in the failure
// message and the run log like a drive of the storage stack.
void TZerfinMain::CollectKernelDriverOutcome(std::string& failedDrives) {
    const std::uint8_t result = mtk_->ResultCode();
    LogLine("MTK:RC=" + std::to_string(result));
    if (result != lowlevel::kMtkOk) {
        allSucceeded = false;
        const atapi::DriveInfo* drive = mtk_->SelectedDrive();
        char line[96];
        std::snprintf(line, sizeof line, "%2d-%d-%d-%d %8s%16s%8s\n", drive->port, drive->pathId, drive->target,
                      drive->lun, drive->vendor, drive->product, drive->revision);
        failedDrives += line;
        LogLine("TD:E=1," + failedDrives);
    }
    slots_[0] = UpdateSlot{};
}

// All positions again in automatic runs; otherwise the selected line's position, which is
// selected again afterwards.
void TZerfinMain::ReidentifyKernelDriverDrives() {
    if (!driveList_) return;
    if (options_.AutoStart) {
        mtk_->ScanAllPositions();
        driveList_->BuildDriveList();
        return;
    }
    const int line = cboDrives.ItemIndex();
    const std::vector<std::uint32_t>& lines = driveList_->driveMap();
    if (line >= 0 && static_cast<std::size_t>(line) < lines.size()) {
        mtk_->SelectPosition(static_cast<int>(lines[static_cast<std::size_t>(line)]));
        mtk_->RescanSelected();
    }
    driveList_->BuildDriveList();
    cboDrives.SetItemIndex(line);
}

}  // namespace app
